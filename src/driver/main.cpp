#include <cstdio>

// The run driver is not built yet: refuse to run rather than pretend to succeed.
int main() {
  fprintf(stderr, "ERROR: movral1: the run driver is not built yet.\n");
  return 1;
}
