/*
 * Implements growable arrays of int, double and float over plain records that hold a buffer, a
 * size and a capacity. The work sits in templates shared by the element types, and many public
 * functions just bind a type to one of them. New capacities come from the growth helpers, except
 * that FloatArray picks its own steps. Running out of memory either comes back as NULL or ends the
 * process, the latter mainly where the result could not report it. Indexes are not checked, and a
 * pointer to the elements may be stale after a growth.
 */
#include "core/numeric_arrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/array_growth.h"
#include "core/log.h"

namespace {

using movra::growth::Elem;

template <class Rec>
Rec *new_record() {
  // Zeroed memory is the valid empty array: no buffer, size 0, capacity 0.
  return static_cast<Rec *>(calloc(1, sizeof(Rec)));
}

// A growth that the caller cannot be told about must not leave it writing past
// the buffer it believes it has.
[[noreturn]] void out_of_memory(const char *function) {
  MRQ_fatal("FATAL ERROR: %s: out of memory.\n", function);
}

template <class Rec>
Rec *new_with_capacity(size_t n) {
  // A non-null result does not promise the capacity, because a record whose buffer could not be
  // had is returned empty. clone_record tests for this; appending callers grow the array later.
  Rec *a = new_record<Rec>();
  if (a && n > 0) movra::growth::reallocate(a, n);  // on failure the empty array stands
  return a;
}

// Overwrites the record without freeing a buffer it may hold, so it is meant for fresh storage.
template <class Rec>
void init_record(Rec *a, size_t n, const char *function) {
  *a = Rec{};
  if (n > 0 && !movra::growth::reallocate(a, n)) out_of_memory(function);
}

// Frees the record itself too, so it must be a heap allocation of its own, not a local variable or
// one element of a block.
template <class Rec>
void delete_record(Rec *a) {
  if (!a) return;
  free(a->data);
  free(a);
}

// For records allocated together by new_block; n must be the count given there, since it decides
// how many buffers are freed.
template <class Rec>
void delete_block(Rec *block, size_t n) {
  if (!block) return;
  for (size_t k = 0; k < n; ++k) free(block[k].data);
  free(block);
}

template <class Rec>
Rec *new_block(size_t n, size_t cap) {
  // Asks for at least one record, so that NULL means out of memory even for n = 0. The zeroing
  // also gives later records null buffers, which is why delete_block can run over all n when a
  // growth fails half way.
  Rec *block = static_cast<Rec *>(calloc(n > 0 ? n : 1, sizeof(Rec)));
  if (!block) return nullptr;
  for (size_t k = 0; k < n && cap > 0; ++k) {
    if (!movra::growth::reallocate(&block[k], cap)) {
      delete_block(block, n);
      return nullptr;
    }
  }
  return block;
}

// Copies n elements; n may be 0 with NULL pointers.
template <class T>
void copy_elements(T *dst, const T *src, size_t n) {
  // memmove allows overlap, which insert and remove need to shift elements within one buffer.
  if (n > 0) memmove(dst, src, n * sizeof(T));
}

template <class Rec>
Rec *clone_record(const Rec *a) {
  Rec *c = new_with_capacity<Rec>(a->size);
  if (!c) return nullptr;
  // Detects the buffer that new_with_capacity could not get, before anything is copied into it.
  if (c->capacity < a->size) {
    delete_record(c);
    return nullptr;
  }
  copy_elements(c->data, a->data, a->size);
  c->size = a->size;
  return c;
}

// v is a copy, so appending an element of the same array works even if the growth moves the
// buffer.
template <class Rec>
Rec *append(Rec *a, Elem<Rec> v) {
  if (!movra::growth::make_room_for_append(a)) return nullptr;
  a->data[a->size++] = v;
  return a;
}

// src must not point into a's own buffer when growth is needed, because the growth may move it.
template <class Rec>
Rec *append_all(Rec *a, const Elem<Rec> *src, size_t n) {
  if (!movra::growth::reserve_more(a, n)) return nullptr;
  copy_elements(a->data + a->size, src, n);
  a->size += n;
  return a;
}

// The size changes after the room is there, so a failure does not raise it. Writing index 5 of a
// 3-element array makes the size 6; elements 3 and 4 are not assigned here.
template <class Rec>
Rec *store_at(Rec *a, size_t i, Elem<Rec> v) {
  if (!movra::growth::make_room_for_index(a, i)) return nullptr;
  if (a->size <= i) a->size = i + 1;
  a->data[i] = v;
  return a;
}

template <class Rec>
Rec *expand_record(Rec *a, size_t n) {
  return movra::growth::expand(a, n) ? a : nullptr;
}

template <class Rec>
void reserve_or_die(Rec *a, size_t n, const char *function) {
  if (!movra::growth::reserve_exact(a, n)) out_of_memory(function);
}

// Does not itself assign the elements that a larger size adds.
template <class Rec>
void set_size(Rec *a, size_t n, const char *function) {
  reserve_or_die(a, n, function);
  a->size = n;
}

// First index holding v by ==, or -1.
template <class Rec>
int64_t find_value(const Rec *a, Elem<Rec> v) {
  // For doubles, == means that NaN is never found and that 0.0 also finds -0.0.
  for (size_t k = 0; k < a->size; ++k) {
    if (a->data[k] == v) return static_cast<int64_t>(k);
  }
  return -1;
}

// The element type picks the overload. %f keeps six decimals, so 0.0000001 prints as 0.000000.
void print_value(FILE *fp, int v) { fprintf(fp, "%d", v); }
void print_value(FILE *fp, double v) { fprintf(fp, "%f", v); }

template <class Rec>
void print_joined(const Rec *a, FILE *fp, const char *separator) {
  for (size_t k = 0; k < a->size; ++k) {
    if (k > 0) fputs(separator, fp);
    print_value(fp, a->data[k]);
  }
}

// Appends the numbers of a ":"-separated list to a; false at the first piece
// that does not start with a number.
bool append_colon_list(MRQ_DoubleArray *a, const char *s, const char *function) {
  // Text after a number is skipped up to the next colon, so "1.5:2x:3" gives 1.5, 2 and 3. An
  // empty piece stops the parse: "1::2" appends 1 and returns false, as does "1:". Numbers read
  // before the bad piece stay in a, and the callers discard them.
  const char *piece = s;
  while (true) {
    char *end = nullptr;
    double v = strtod(piece, &end);
    if (end == piece) return false;
    if (!append(a, v)) out_of_memory(function);
    const char *colon = strchr(piece, ':');
    if (!colon) return true;
    piece = colon + 1;
  }
}

}  // namespace

// ---- MRQ_IntArray ---------------------------------------------------------

MRQ_IntArray *MRQ_IntArray_new() { return new_record<MRQ_IntArray>(); }
MRQ_IntArray *MRQ_IntArray_news(size_t n) { return new_with_capacity<MRQ_IntArray>(n); }
void MRQ_IntArray_init(MRQ_IntArray *a, size_t n) { init_record(a, n, "MRQ_IntArray_init"); }
void MRQ_IntArray_delete(MRQ_IntArray *a) { delete_record(a); }
MRQ_IntArray *MRQ_IntArray_new_ar(size_t n, size_t cap) { return new_block<MRQ_IntArray>(n, cap); }
void MRQ_IntArray_delete_ar(MRQ_IntArray *block, size_t n) { delete_block(block, n); }
MRQ_IntArray *MRQ_IntArray_clone(const MRQ_IntArray *a) { return clone_record(a); }

MRQ_IntArray *MRQ_IntArray_expand(MRQ_IntArray *a, size_t n) { return expand_record(a, n); }
MRQ_IntArray *MRQ_IntArray_add(MRQ_IntArray *a, int v) { return append(a, v); }
MRQ_IntArray *MRQ_IntArray_push(MRQ_IntArray *a, int v) { return append(a, v); }
MRQ_IntArray *MRQ_IntArray_add_ar(MRQ_IntArray *a, const int *src, size_t n) { return append_all(a, src, n); }

MRQ_IntArray *MRQ_IntArray_add_nr(MRQ_IntArray *a, int v) {
  // A value already present also returns a, so NULL means that memory ran out. The search is
  // linear, which makes building a large array this way quadratic.
  if (find_value(a, v) >= 0) return a;
  return append(a, v);
}

MRQ_IntArray *MRQ_IntArray_add_IntArray(MRQ_IntArray *a, const MRQ_IntArray *b) {
  return append_all(a, b->data, b->size);
}

// Values added from b are searched too, so duplicates within b go in once: {1} with {2, 2, 1}
// becomes {1, 2}.
void MRQ_IntArray_add_IntArray_nr(MRQ_IntArray *a, const MRQ_IntArray *b) {
  for (size_t k = 0; k < b->size; ++k) {
    if (!MRQ_IntArray_add_nr(a, b->data[k])) out_of_memory("MRQ_IntArray_add_IntArray_nr");
  }
}

size_t MRQ_IntArray_size(const MRQ_IntArray *a) { return a->size; }
int MRQ_IntArray_get(const MRQ_IntArray *a, size_t i) { return a->data[i]; }
// The array must not be empty: the size is unsigned and would wrap below 0.
int MRQ_IntArray_pop(MRQ_IntArray *a) { return a->data[--a->size]; }
int64_t MRQ_IntArray_find(const MRQ_IntArray *a, int v) { return find_value(a, v); }
MRQ_IntArray *MRQ_IntArray_set(MRQ_IntArray *a, size_t i, int v) { return store_at(a, i, v); }
void MRQ_IntArray_inc(MRQ_IntArray *a, size_t i) { ++a->data[i]; }

int MRQ_IntArray_max(const MRQ_IntArray *a) {
  // An empty array returns this start value, which is INT_MIN + 1 for a 32-bit int.
  int largest = -2147483647;
  for (size_t k = 0; k < a->size; ++k) largest = std::max(largest, a->data[k]);
  return largest;
}

// i may equal the size, which appends; a larger i would wrap the unsigned count of elements to
// shift. Room is made first because the growth may move the buffer. Inserting 3 at index 2 of {1,
// 2, 4} shifts one element.
MRQ_IntArray *MRQ_IntArray_insert(MRQ_IntArray *a, size_t i, int v) {
  if (!movra::growth::make_room_for_append(a)) return nullptr;
  copy_elements(a->data + i + 1, a->data + i, a->size - i);
  a->data[i] = v;
  ++a->size;
  return a;
}

// Keeps the order by closing the gap: removing index 0 of {5, 6, 7} moves two elements and leaves
// {6, 7}. i must be below the size.
void MRQ_IntArray_remove(MRQ_IntArray *a, size_t i) {
  copy_elements(a->data + i, a->data + i + 1, a->size - i - 1);
  --a->size;
}

// Removes the first occurrence and leaves later ones; an absent value changes nothing.
void MRQ_IntArray_remove_value(MRQ_IntArray *a, int v) {
  int64_t k = find_value(a, v);
  if (k >= 0) MRQ_IntArray_remove(a, static_cast<size_t>(k));
}

MRQ_IntArray *MRQ_IntArray_reserve(MRQ_IntArray *a, size_t n) {
  return movra::growth::reserve_exact(a, n) ? a : nullptr;
}

// The buffer and capacity stay, so refilling up to the old capacity needs no allocation.
void MRQ_IntArray_clear(MRQ_IntArray *a) { a->size = 0; }
void MRQ_IntArray_set_size(MRQ_IntArray *a, size_t n) { set_size(a, n, "MRQ_IntArray_set_size"); }

void MRQ_IntArray_copy(const MRQ_IntArray *src, MRQ_IntArray *dst) {
  reserve_or_die(dst, src->size, "MRQ_IntArray_copy");
  copy_elements(dst->data, src->data, src->size);
  dst->size = src->size;
}

void MRQ_IntArray_copy_add(const MRQ_IntArray *src, MRQ_IntArray *dst, int v) {
  size_t n = src->size;
  reserve_or_die(dst, n + 1, "MRQ_IntArray_copy_add");
  copy_elements(dst->data, src->data, n);
  dst->data[n] = v;
  dst->size = n + 1;
}

// src must hold at least one element and i must be one of its indexes, or the unsigned counts
// wrap. The two copies skip element i: for {4, 5, 6} and i = 1, one element is copied before it
// and n - at - 1 = 1 after it, giving {4, 6}.
void MRQ_IntArray_copy_remove(const MRQ_IntArray *src, MRQ_IntArray *dst, int i) {
  size_t n = src->size;
  size_t at = static_cast<size_t>(i);
  reserve_or_die(dst, n - 1, "MRQ_IntArray_copy_remove");
  if (i > 0) copy_elements(dst->data, src->data, at);
  copy_elements(dst->data + at, src->data + at + 1, n - at - 1);
  dst->size = n - 1;
}

int *MRQ_IntArray_ptr(MRQ_IntArray *a) { return a->data; }

// Exchanges the records, not the elements, so a pointer taken earlier from a now refers to b's
// elements.
void MRQ_IntArray_swap(MRQ_IntArray *a, MRQ_IntArray *b) { std::swap(*a, *b); }

void MRQ_IntArray_fill_zero(MRQ_IntArray *a) { std::fill_n(a->data, a->size, 0); }

int MRQ_IntArray_cmp(const void *p, const void *q) {
  int x = *static_cast<const int *>(p);
  int y = *static_cast<const int *>(q);
  // Comparing avoids the overflow of x - y, for example with INT_MIN and 1, which would break the
  // sort order.
  return (x > y) - (x < y);
}

void MRQ_IntArray_sort(MRQ_IntArray *a) {
  // The size test also keeps the null buffer of an empty array away from qsort.
  if (a->size > 1) qsort(a->data, a->size, sizeof(int), MRQ_IntArray_cmp);
}

int MRQ_IntArray_equal_ar(const MRQ_IntArray *a, const int *ar, size_t n) {
  // Sizes are compared first, so std::equal reads no further than either array reaches.
  return a->size == n && std::equal(a->data, a->data + n, ar);
}

int MRQ_IntArray_equal(const MRQ_IntArray *a, const MRQ_IntArray *b) {
  return MRQ_IntArray_equal_ar(a, b->data, b->size);
}

void MRQ_IntArray_fprint(const MRQ_IntArray *a, FILE *fp) { print_joined(a, fp, ", "); }

int *MRQ_IntArray_gen_array(const MRQ_IntArray *a) {
  // Asks for at least one byte, so that an empty array still gives a pointer and NULL means out of
  // memory. The caller frees the copy.
  int *copy = static_cast<int *>(malloc(a->size > 0 ? a->size * sizeof(int) : 1));
  if (copy) copy_elements(copy, a->data, a->size);
  return copy;
}

// ---- MRQ_DoubleArray --------------------------------------------------------

MRQ_DoubleArray *MRQ_DoubleArray_new() { return new_record<MRQ_DoubleArray>(); }
MRQ_DoubleArray *MRQ_DoubleArray_news(size_t n) { return new_with_capacity<MRQ_DoubleArray>(n); }
void MRQ_DoubleArray_init(MRQ_DoubleArray *a, size_t n) { init_record(a, n, "MRQ_DoubleArray_init"); }
void MRQ_DoubleArray_delete(MRQ_DoubleArray *a) { delete_record(a); }
// The void pointer hides the type from the compiler, so a must really be an MRQ_DoubleArray.
void MRQ_DoubleArray_delete_v(void *a) { delete_record(static_cast<MRQ_DoubleArray *>(a)); }
MRQ_DoubleArray *MRQ_DoubleArray_new_ar(size_t n, size_t cap) { return new_block<MRQ_DoubleArray>(n, cap); }
void MRQ_DoubleArray_delete_ar(MRQ_DoubleArray *block, size_t n) { delete_block(block, n); }
MRQ_DoubleArray *MRQ_DoubleArray_expand(MRQ_DoubleArray *a, size_t n) { return expand_record(a, n); }
void MRQ_DoubleArray_clear(MRQ_DoubleArray *a) { a->size = 0; }
MRQ_DoubleArray *MRQ_DoubleArray_add(MRQ_DoubleArray *a, double v) { return append(a, v); }
MRQ_DoubleArray *MRQ_DoubleArray_set(MRQ_DoubleArray *a, size_t i, double v) { return store_at(a, i, v); }
size_t MRQ_DoubleArray_size(const MRQ_DoubleArray *a) { return a->size; }
double MRQ_DoubleArray_get(const MRQ_DoubleArray *a, size_t i) { return a->data[i]; }
double *MRQ_DoubleArray_ptr(MRQ_DoubleArray *a) { return a->data; }
MRQ_DoubleArray *MRQ_DoubleArray_copy(const MRQ_DoubleArray *a) { return clone_record(a); }
int64_t MRQ_DoubleArray_find(const MRQ_DoubleArray *a, double v) { return find_value(a, v); }

double MRQ_DoubleArray_get_min(const MRQ_DoubleArray *a) {
  // The 0.0 for an empty array looks the same as a real minimum of 0. A NaN in first place stays
  // the result because comparisons with it are false; a later NaN is passed over.
  if (a->size == 0) return 0.0;
  double smallest = a->data[0];
  for (size_t k = 1; k < a->size; ++k) {
    if (a->data[k] < smallest) smallest = a->data[k];
  }
  return smallest;
}

// Returns the position just after the copied double, so calls can be chained to pack values one
// after another. memcpy lets dst be unaligned.
void *MRQ_DoubleArray_read(const MRQ_DoubleArray *a, size_t i, void *dst) {
  memcpy(dst, &a->data[i], sizeof(double));
  return static_cast<char *>(dst) + sizeof(double);
}

void MRQ_DoubleArray_fprint(const MRQ_DoubleArray *a, FILE *fp) { print_joined(a, fp, ", "); }

// The colon is the separator that MRQ_DoubleArray_new_str parses, so finite values can be read
// back to six decimals. An empty array prints nothing, and that text is rejected there.
void MRQ_DoubleArray_fprint_v(void *a, FILE *fp) {
  print_joined(static_cast<const MRQ_DoubleArray *>(a), fp, ":");
}

MRQ_DoubleArray *MRQ_DoubleArray_new_str(const char *s) {
  // There is one more piece than colons: "1:2:3" has two colons and three numbers.
  size_t colons = static_cast<size_t>(std::count(s, s + strlen(s), ':'));
  MRQ_DoubleArray *a = MRQ_DoubleArray_news(colons + 1);
  if (!a) return nullptr;
  if (!append_colon_list(a, s, "MRQ_DoubleArray_new_str")) {
    MRQ_DoubleArray_delete(a);
    return nullptr;
  }
  return a;
}

void MRQ_DoubleArray_set_str(MRQ_DoubleArray *a, const char *s) {
  a->size = 0;
  // Bad text leaves the array empty, not holding the numbers before the error.
  if (!append_colon_list(a, s, "MRQ_DoubleArray_set_str")) a->size = 0;
}

// ---- FloatArray -------------------------------------------------------------

FloatArray *FloatArray_new() { return new_record<FloatArray>(); }
void FloatArray_delete(FloatArray *a) { delete_record(a); }

FloatArray *FloatArray_expand(FloatArray *a, size_t n) {
  // Subtracting from the limit avoids the overflow that capacity + n could have. n adds to the
  // capacity, not the size: capacity 8 and n = 4 give 12.
  if (n > movra::growth::max_elements<FloatArray>() - a->capacity) return nullptr;
  size_t cap = a->capacity + n;
  return movra::growth::reallocate(a, cap > 0 ? cap : 5) ? a : nullptr;
}

FloatArray *FloatArray_add(FloatArray *a, float v) {
  if (a->size == a->capacity) {
    size_t cap = a->capacity;
    // Tested before doubling, so 2 * cap stays within the limit. Growing from empty by appends
    // gives capacities 5, 10, 20.
    if (cap > movra::growth::max_elements<FloatArray>() / 2) return nullptr;
    if (!movra::growth::reallocate(a, cap > 0 ? 2 * cap : 5)) return nullptr;
  }
  a->data[a->size++] = v;
  return a;
}

float FloatArray_get(const FloatArray *a, size_t i) { return a->data[i]; }

FloatArray *FloatArray_set(FloatArray *a, size_t i, float v) {
  if (a->capacity <= i) {
    size_t limit = movra::growth::max_elements<FloatArray>();
    // Doubles until index i fits: capacity 5 and i = 23 go through 10 and 20 to 40. The loop stops
    // once another doubling would pass the limit, and the test after it then returns NULL if i is
    // still out of reach.
    size_t target = a->capacity > 0 ? 2 * a->capacity : 1;
    while (target <= i && target <= limit / 2) target *= 2;
    if (target <= i || !movra::growth::reallocate(a, target)) return nullptr;
  }
  if (a->size <= i) a->size = i + 1;
  a->data[i] = v;
  return a;
}

void FloatArray_clear(FloatArray *a) { a->size = 0; }
void FloatArray_set_size(FloatArray *a, size_t n) { set_size(a, n, "FloatArray_set_size"); }
float *FloatArray_ptr(FloatArray *a) { return a->data; }

void FloatArray_set_ar(FloatArray *a, size_t offset, const FloatArray *src, size_t n) {
  // Grows the array when the range ends past it but never shrinks it. src->data is read after the
  // resize, so src may be a itself; it must hold at least n elements.
  if (a->size < offset + n) FloatArray_set_size(a, offset + n);
  copy_elements(a->data + offset, src->data, n);
}
