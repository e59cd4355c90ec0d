// Growable arrays of ints, doubles and floats.
//
// Each array is a plain heap record {data, size, capacity}. A new array is
// {NULL, 0, 0}; the buffer only grows (by reallocation) and clearing keeps it.
// Whoever creates an array deletes it; `_delete` frees the buffer and the record
// (both malloc family, so any owner may free them the same way). A block made by
// `_new_ar` is one allocation of n records side by side, each with its own
// buffer, and is freed only as a whole by `_delete_ar`.
//
// Indexes are trusted: `_get`, `_inc`, `_remove`, `_insert`, `_pop`,
// `_copy_remove` and `MRQ_DoubleArray_read` do not check them. Functions that
// return "a or NULL" return NULL when the growth fails and leave the array as it
// was. Functions that grow but have no result to report a failure with end the
// process with a FATAL ERROR line when memory runs out, so a caller never goes on
// with fewer elements than it asked for. Nothing else prints.
//
// No array holds a lock: callers that share one between threads serialise its
// changes; concurrent reads of an unchanged array are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MRQ_IntArray {
  int *data;
  size_t size;
  size_t capacity;
};

struct MRQ_DoubleArray {
  double *data;
  size_t size;
  size_t capacity;
};

struct FloatArray {
  float *data;
  size_t size;
  size_t capacity;
};

// ---- MRQ_IntArray ---------------------------------------------------------

// New empty array {NULL, 0, 0}; NULL when the record cannot be allocated.
MRQ_IntArray *MRQ_IntArray_new();
// New empty array with capacity exactly n (no buffer for n = 0). When the buffer
// cannot be allocated the empty array is still returned; NULL only when the
// record cannot be allocated.
MRQ_IntArray *MRQ_IntArray_news(size_t n);
// Gives a record that has no buffer yet (a block member) a buffer of n elements,
// size 0, capacity n.
void MRQ_IntArray_init(MRQ_IntArray *a, size_t n);
// Frees the buffer and the record.
void MRQ_IntArray_delete(MRQ_IntArray *a);
// Block of n records, each with a buffer of cap elements; NULL on failure.
MRQ_IntArray *MRQ_IntArray_new_ar(size_t n, size_t cap);
// Frees the buffers of the n records, then the block.
void MRQ_IntArray_delete_ar(MRQ_IntArray *block, size_t n);
// New array holding a copy of a's elements, capacity = size; NULL on failure.
MRQ_IntArray *MRQ_IntArray_clone(const MRQ_IntArray *a);

// Capacity grows by max(n, 1), needed or not.
MRQ_IntArray *MRQ_IntArray_expand(MRQ_IntArray *a, size_t n);
// Appends v; when full the capacity grows by max(size, 1).
MRQ_IntArray *MRQ_IntArray_add(MRQ_IntArray *a, int v);
// The same as MRQ_IntArray_add.
MRQ_IntArray *MRQ_IntArray_push(MRQ_IntArray *a, int v);
// Appends the n ints of src, growing to exactly size + n when short.
MRQ_IntArray *MRQ_IntArray_add_ar(MRQ_IntArray *a, const int *src, size_t n);
// Appends v only when no element equals it; a when it was present.
MRQ_IntArray *MRQ_IntArray_add_nr(MRQ_IntArray *a, int v);
// Appends all elements of b.
MRQ_IntArray *MRQ_IntArray_add_IntArray(MRQ_IntArray *a, const MRQ_IntArray *b);
// Appends each element of b, in order, that a does not hold yet.
void MRQ_IntArray_add_IntArray_nr(MRQ_IntArray *a, const MRQ_IntArray *b);

size_t MRQ_IntArray_size(const MRQ_IntArray *a);
int MRQ_IntArray_get(const MRQ_IntArray *a, size_t i);
// Removes and returns the last element; a must not be empty.
int MRQ_IntArray_pop(MRQ_IntArray *a);
// First index holding v, or -1.
int64_t MRQ_IntArray_find(const MRQ_IntArray *a, int v);
// Stores v at i; while capacity <= i the capacity doubles (from 1), one
// reallocation per step; size becomes max(size, i + 1). Elements between the old
// size and i are left unwritten.
MRQ_IntArray *MRQ_IntArray_set(MRQ_IntArray *a, size_t i, int v);
void MRQ_IntArray_inc(MRQ_IntArray *a, size_t i);
// Largest element; -2147483647 for an empty array.
int MRQ_IntArray_max(const MRQ_IntArray *a);
// Stores v at i (i <= size), moving elements i .. size - 1 up one place.
MRQ_IntArray *MRQ_IntArray_insert(MRQ_IntArray *a, size_t i, int v);
// Removes element i, keeping the order of the rest.
void MRQ_IntArray_remove(MRQ_IntArray *a, size_t i);
// Removes the first element equal to v, if any.
void MRQ_IntArray_remove_value(MRQ_IntArray *a, int v);
// Capacity becomes exactly n when it is below n.
MRQ_IntArray *MRQ_IntArray_reserve(MRQ_IntArray *a, size_t n);
// size = 0; buffer and capacity kept.
void MRQ_IntArray_clear(MRQ_IntArray *a);
// Grows to exactly n when short, then size = n; new elements are not initialised.
void MRQ_IntArray_set_size(MRQ_IntArray *a, size_t n);
// dst becomes a copy of src (dst grown to exactly src's size when short).
void MRQ_IntArray_copy(const MRQ_IntArray *src, MRQ_IntArray *dst);
// dst becomes src followed by v.
void MRQ_IntArray_copy_add(const MRQ_IntArray *src, MRQ_IntArray *dst, int v);
// dst becomes src without its element i, order kept.
void MRQ_IntArray_copy_remove(const MRQ_IntArray *src, MRQ_IntArray *dst, int i);
int *MRQ_IntArray_ptr(MRQ_IntArray *a);
// Exchanges buffer, size and capacity of a and b.
void MRQ_IntArray_swap(MRQ_IntArray *a, MRQ_IntArray *b);
// Sets the elements in use to 0.
void MRQ_IntArray_fill_zero(MRQ_IntArray *a);
// qsort comparator for ascending ints.
int MRQ_IntArray_cmp(const void *p, const void *q);
// Sorts the elements in use ascending.
void MRQ_IntArray_sort(MRQ_IntArray *a);
// 1 when a and b hold the same elements in the same order, else 0.
int MRQ_IntArray_equal(const MRQ_IntArray *a, const MRQ_IntArray *b);
// 1 when a holds exactly the n ints of ar in order, else 0.
int MRQ_IntArray_equal_ar(const MRQ_IntArray *a, const int *ar, size_t n);
// Prints the elements as "1, 2, 3"; nothing for an empty array; no newline.
void MRQ_IntArray_fprint(const MRQ_IntArray *a, FILE *fp);
// New malloc'd buffer holding a copy of the elements; the caller frees it.
int *MRQ_IntArray_gen_array(const MRQ_IntArray *a);

// ---- MRQ_DoubleArray --------------------------------------------------------
// Each member behaves as the MRQ_IntArray member of the same name.

MRQ_DoubleArray *MRQ_DoubleArray_new();
MRQ_DoubleArray *MRQ_DoubleArray_news(size_t n);
void MRQ_DoubleArray_init(MRQ_DoubleArray *a, size_t n);
void MRQ_DoubleArray_delete(MRQ_DoubleArray *a);
// MRQ_DoubleArray_delete with an untyped argument (a type-table delete entry).
void MRQ_DoubleArray_delete_v(void *a);
MRQ_DoubleArray *MRQ_DoubleArray_new_ar(size_t n, size_t cap);
void MRQ_DoubleArray_delete_ar(MRQ_DoubleArray *block, size_t n);
MRQ_DoubleArray *MRQ_DoubleArray_expand(MRQ_DoubleArray *a, size_t n);
void MRQ_DoubleArray_clear(MRQ_DoubleArray *a);
MRQ_DoubleArray *MRQ_DoubleArray_add(MRQ_DoubleArray *a, double v);
MRQ_DoubleArray *MRQ_DoubleArray_set(MRQ_DoubleArray *a, size_t i, double v);
size_t MRQ_DoubleArray_size(const MRQ_DoubleArray *a);
double MRQ_DoubleArray_get(const MRQ_DoubleArray *a, size_t i);
double *MRQ_DoubleArray_ptr(MRQ_DoubleArray *a);
// New array holding a copy of a's elements, capacity = size; NULL on failure.
MRQ_DoubleArray *MRQ_DoubleArray_copy(const MRQ_DoubleArray *a);
// First element comparing equal to v, or -1 (a NaN is never found).
int64_t MRQ_DoubleArray_find(const MRQ_DoubleArray *a, double v);
// Smallest element; 0.0 for an empty array.
double MRQ_DoubleArray_get_min(const MRQ_DoubleArray *a);
// Copies the 8 bytes of element i to dst; returns dst + 8.
void *MRQ_DoubleArray_read(const MRQ_DoubleArray *a, size_t i, void *dst);
// Prints each element with "%f", ", " between two; no newline.
void MRQ_DoubleArray_fprint(const MRQ_DoubleArray *a, FILE *fp);
// Prints each element with "%f", ":" between two (the text form of a value);
// untyped argument (a type-table print entry).
void MRQ_DoubleArray_fprint_v(void *a, FILE *fp);
// New array from a ":"-separated list of numbers; NULL when a piece does not
// start with a number (so also for an empty text or an empty piece). Text after
// a piece's number up to its ":" is ignored.
MRQ_DoubleArray *MRQ_DoubleArray_new_str(const char *s);
// Refills a from a ":"-separated list as MRQ_DoubleArray_new_str reads it; a bad
// list leaves a empty.
void MRQ_DoubleArray_set_str(MRQ_DoubleArray *a, const char *s);

// ---- FloatArray -------------------------------------------------------------
// Growth differs from the other two: an append to a full array doubles the
// capacity (0 becomes 5); a store at i beyond the capacity reallocates once to the
// first doubling of the capacity (from 1) above i; expand adds n (0 + 0 gives 5).

FloatArray *FloatArray_new();
void FloatArray_delete(FloatArray *a);
FloatArray *FloatArray_expand(FloatArray *a, size_t n);
FloatArray *FloatArray_add(FloatArray *a, float v);
float FloatArray_get(const FloatArray *a, size_t i);
FloatArray *FloatArray_set(FloatArray *a, size_t i, float v);
void FloatArray_clear(FloatArray *a);
// Grows to exactly n when short, then size = n.
void FloatArray_set_size(FloatArray *a, size_t n);
float *FloatArray_ptr(FloatArray *a);
// Copies the n first floats of src into a from index offset, first raising a's
// size to offset + n when it is smaller.
void FloatArray_set_ar(FloatArray *a, size_t offset, const FloatArray *src, size_t n);
