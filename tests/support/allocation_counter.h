// Counts heap allocations for tests that prove a hot path allocates nothing. Include it in
// exactly one source file of a test program linked with
// -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc: every malloc, calloc and realloc
// of the program then passes through the wrappers below, and is counted while `counting`
// is set.
#pragma once

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void note_allocation() {
  if (counting) ++allocations;
}
}  // namespace

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
void *__wrap_malloc(size_t size) {
  note_allocation();
  return __real_malloc(size);
}
void *__wrap_calloc(size_t count, size_t size) {
  note_allocation();
  return __real_calloc(count, size);
}
void *__wrap_realloc(void *p, size_t size) {
  note_allocation();
  return __real_realloc(p, size);
}
}
