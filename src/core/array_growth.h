// The growth core shared by every growable array record of the core library.
//
// A growable array record is any struct with the fields `data` (pointer to the
// element type), `size` and `capacity` (size_t). These templates implement the
// growth rules once; the named array functions are thin wrappers over them.
// Invariant kept by every function: `capacity` is the length of the buffer
// actually allocated (malloc family), `size` <= `capacity`. A failed growth
// returns false and leaves the record exactly as it was. Local and not
// thread-safe: one thread changes a record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace movra::growth {

template <class Rec>
using Elem = std::remove_pointer_t<decltype(Rec::data)>;

// The most elements a buffer may hold: its byte count must stay below PTRDIFF_MAX,
// which also keeps every element-count product free of overflow.
template <class Rec>
constexpr size_t max_elements() {
  return PTRDIFF_MAX / sizeof(Elem<Rec>);
}

// One reallocation of the buffer to exactly cap elements (cap > 0).
template <class Rec>
bool reallocate(Rec *a, size_t cap) {
  if (cap > max_elements<Rec>()) return false;
  void *grown = realloc(a->data, cap * sizeof(Elem<Rec>));
  if (!grown) return false;
  a->data = static_cast<Elem<Rec> *>(grown);
  a->capacity = cap;
  return true;
}

// Capacity grows by step (> 0) in one reallocation.
template <class Rec>
bool grow_by(Rec *a, size_t step) {
  if (step > max_elements<Rec>() - a->capacity) return false;
  return reallocate(a, a->capacity + step);
}

// Room for one append: only when full, the capacity grows by max(size, 1),
// so capacities run 0, 1, 2, 4, 8, ...
template <class Rec>
bool make_room_for_append(Rec *a) {
  if (a->size < a->capacity) return true;
  return grow_by(a, a->size > 0 ? a->size : 1);
}

// Room for a store at index i: while capacity <= i the capacity grows by
// max(capacity, 1), one reallocation per step; a failed step keeps the capacity
// of the steps before it.
template <class Rec>
bool make_room_for_index(Rec *a, size_t i) {
  while (a->capacity <= i) {
    if (!grow_by(a, a->capacity > 0 ? a->capacity : 1)) return false;
  }
  return true;
}

// Exact growth: when capacity < need, the capacity becomes exactly need.
template <class Rec>
bool reserve_exact(Rec *a, size_t need) {
  return a->capacity >= need || reallocate(a, need);
}

// Room for n more elements behind the current ones, grown exactly.
template <class Rec>
bool reserve_more(Rec *a, size_t n) {
  if (n > max_elements<Rec>() - a->size) return false;
  return reserve_exact(a, a->size + n);
}

// The capacity grows by max(n, 1) whether or not it was needed.
template <class Rec>
bool expand(Rec *a, size_t n) {
  return grow_by(a, n > 0 ? n : 1);
}

}  // namespace movra::growth
