// Test helper: the text a printing function writes to a stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class Print>
std::string printed(Print print) {
  char *text = nullptr;
  size_t length = 0;
  FILE *fp = open_memstream(&text, &length);
  print(fp);
  fclose(fp);
  std::string result(text, length);
  free(text);
  return result;
}
