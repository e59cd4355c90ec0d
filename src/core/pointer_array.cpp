/*
 * Keeps a growable buffer of pointers and builds the string functions on the same record and
 * helpers. Appends and inserts first ask the growth helper for a free slot and read the buffer
 * pointer only afterwards, since growing may move it. Teardown runs from the inside out: elements
 * through a callback, then the buffer, then the record. Records in a block share one allocation,
 * so each is released in place and the block is freed once.
 */
#include "core/pointer_array.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/array_growth.h"
#include "core/numeric_arrays.h"
#include "core/strings.h"

namespace {

namespace growth = movra::growth;

// Leaves size and the slots as they were, so the pointers dangle once fn has freed them; the
// caller must reset size or free the buffer straight afterwards.
void free_elements(MRQ_Array *a, void (*fn)(void *)) {
  for (size_t i = 0; i < a->size; ++i) fn(a->data[i]);
}

void free_element(void *p) { free(p); }

// Appends heap copies of the strings of src to dst, in order.
void append_copies(MRQ_StrArray *dst, const MRQ_StrArray *src) {
  // src->size is read again on each pass, so dst must be a different array: appending to src
  // itself would keep moving the end away.
  for (size_t i = 0; i < src->size; ++i) MRQ_StrArray_add_copy(dst, MRQ_StrArray_get(src, i));
}

}  // namespace

// ---- MRQ_Array ----

MRQ_Array *MRQ_Array_new() { return static_cast<MRQ_Array *>(calloc(1, sizeof(MRQ_Array))); }

MRQ_Array *MRQ_Array_news(size_t n) {
  MRQ_Array *a = MRQ_Array_new();
  if (!a) return nullptr;
  if (n > 0 && !growth::reallocate(a, n)) {
    free(a);
    return nullptr;
  }
  return a;
}

void MRQ_Array_init(MRQ_Array *a, size_t n) {
  a->data = nullptr;
  a->size = 0;
  a->capacity = 0;
  if (n > 0) growth::reallocate(a, n);
}

void MRQ_Array_release(MRQ_Array *a) {
  if (!a) return;
  free(a->data);
  a->data = nullptr;
  a->size = 0;
  a->capacity = 0;
}

void MRQ_Array_delete(MRQ_Array *a) {
  if (!a) return;
  free(a->data);
  free(a);
}

void MRQ_Array_delete_all(MRQ_Array *a) { MRQ_Array_delete_allf(a, free_element); }

void MRQ_Array_delete_allf(MRQ_Array *a, void (*fn)(void *)) {
  if (!a) return;
  free_elements(a, fn);
  MRQ_Array_delete(a);
}

MRQ_Array *MRQ_Array_new_ar(size_t n, size_t cap) {
  // calloc of zero records may return NULL, which a caller could not tell from running out of
  // memory, so n = 0 still allocates one record.
  MRQ_Array *block = static_cast<MRQ_Array *>(calloc(n > 0 ? n : 1, sizeof(MRQ_Array)));
  if (!block) return nullptr;
  for (size_t i = 0; i < n; ++i) MRQ_Array_init(&block[i], cap);
  return block;
}

void MRQ_Array_delete_ar(MRQ_Array *block, size_t n) {
  if (!block) return;
  for (size_t i = 0; i < n; ++i) MRQ_Array_release(&block[i]);
  free(block);
}

MRQ_Array *MRQ_Array_expand(MRQ_Array *a, size_t n) { return growth::expand(a, n) ? a : nullptr; }

void MRQ_Array_clear(MRQ_Array *a) { a->size = 0; }

void MRQ_Array_clear_all(MRQ_Array *a) { MRQ_Array_clear_allf(a, free_element); }

void MRQ_Array_clear_allf(MRQ_Array *a, void (*fn)(void *)) {
  if (!a) return;
  free_elements(a, fn);
  a->size = 0;
}

MRQ_Array *MRQ_Array_add(MRQ_Array *a, void *p) {
  if (!growth::make_room_for_append(a)) return nullptr;
  a->data[a->size++] = p;
  return a;
}

void MRQ_Array_add_array(MRQ_Array *a, const MRQ_Array *b) {
  // b may be a itself: take its length first and read its slots afresh after
  // every append, since an append may move the buffer.
  const size_t n = b->size;
  for (size_t i = 0; i < n; ++i) MRQ_Array_add(a, b->data[i]);
}

void *MRQ_Array_get(const MRQ_Array *a, size_t i) { return a->data[i]; }

// The size drops first, so it then indexes the last slot in use; on an empty array the unsigned
// size would wrap to a huge index.
void *MRQ_Array_pop(MRQ_Array *a) { return a->data[--a->size]; }

void MRQ_Array_set(MRQ_Array *a, size_t i, void *p) { a->data[i] = p; }

MRQ_Array *MRQ_Array_insert(MRQ_Array *a, size_t i, void *p) {
  if (!growth::make_room_for_append(a)) return nullptr;
  // For size 4 and i = 1, the 3 slots 1..3 move to 2..4; for i = size nothing moves. The two
  // ranges can overlap, which memmove allows and memcpy does not.
  memmove(&a->data[i + 1], &a->data[i], (a->size - i) * sizeof(void *));
  a->data[i] = p;
  ++a->size;
  return a;
}

void *MRQ_Array_remove(MRQ_Array *a, size_t i) {
  void *p = a->data[i];
  // For size 5 and i = 1, the 3 slots 2..4 move down to 1..3. With i >= size the unsigned count
  // would wrap, so i must name a slot in use.
  memmove(&a->data[i], &a->data[i + 1], (a->size - i - 1) * sizeof(void *));
  --a->size;
  return p;
}

size_t MRQ_Array_size(const MRQ_Array *a) { return a->size; }

int64_t MRQ_Array_find(const MRQ_Array *a, const void *p) {
  for (size_t i = 0; i < a->size; ++i)
    if (a->data[i] == p) return static_cast<int64_t>(i);
  return -1;
}

void MRQ_Array_sort(MRQ_Array *a, int (*cmp)(const void *, const void *)) {
  // An empty array may have a NULL buffer, and this test keeps it away from qsort.
  if (a->size > 1) qsort(a->data, a->size, sizeof(void *), cmp);
}

void MRQ_Array_fprint_v(const void *a, FILE *fp) {
  fprintf(fp, "(Array elm=%zu)", static_cast<const MRQ_Array *>(a)->size);
}

// ---- MRQ_StrArray ----

MRQ_StrArray *MRQ_StrArray_new() { return MRQ_Array_new(); }

MRQ_StrArray *MRQ_StrArray_news(size_t n) { return MRQ_Array_news(n); }

void MRQ_StrArray_delete(MRQ_StrArray *a) { MRQ_Array_delete(a); }

void MRQ_StrArray_delete_all(MRQ_StrArray *a) { MRQ_Array_delete_all(a); }

void MRQ_StrArray_delete_v(void *a) { MRQ_Array_delete_all(static_cast<MRQ_StrArray *>(a)); }

void MRQ_StrArray_clear(MRQ_StrArray *a) { MRQ_Array_clear(a); }

void MRQ_StrArray_clear_all(MRQ_StrArray *a) { MRQ_Array_clear_all(a); }

MRQ_StrArray *MRQ_StrArray_new_ar(size_t n) { return MRQ_Array_new_ar(n, 1); }

void MRQ_StrArray_delete_ar(MRQ_StrArray *block, size_t n) { MRQ_Array_delete_ar(block, n); }

void MRQ_StrArray_delete_ar_all(MRQ_StrArray *block, size_t n) {
  if (!block) return;
  // The strings must go first: releasing a record frees the buffer that holds their addresses.
  for (size_t i = 0; i < n; ++i) MRQ_Array_clear_all(&block[i]);
  MRQ_Array_delete_ar(block, n);
}

MRQ_StrArray *MRQ_StrArray_clone(const MRQ_StrArray *a) {
  MRQ_StrArray *copy = MRQ_Array_news(a->size);
  if (copy) append_copies(copy, a);
  return copy;
}

MRQ_StrArray *MRQ_StrArray_clone_ar(const MRQ_StrArray *block, size_t n) {
  MRQ_StrArray *copy = MRQ_StrArray_new_ar(n);
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) append_copies(&copy[i], &block[i]);
  return copy;
}

MRQ_StrArray *MRQ_StrArray_add(MRQ_StrArray *a, char *s) { return MRQ_Array_add(a, s); }

void MRQ_StrArray_add_nr(MRQ_StrArray *a, char *s) {
  if (MRQ_StrArray_find(a, s) < 0) MRQ_Array_add(a, s);
}

MRQ_StrArray *MRQ_StrArray_add_copy(MRQ_StrArray *a, const char *s) {
  char *copy = MRQ_Str_copy(s);
  if (MRQ_Array_add(a, copy)) return a;
  free(copy);
  return nullptr;
}

char *MRQ_StrArray_get(const MRQ_StrArray *a, size_t i) { return static_cast<char *>(a->data[i]); }

void MRQ_StrArray_set(MRQ_StrArray *a, size_t i, char *s) { MRQ_Array_set(a, i, s); }

void MRQ_StrArray_remove(MRQ_StrArray *a, size_t i) { MRQ_Array_remove(a, i); }

// The slot is closed before its string is freed, so the array does not hold the freed pointer.
void MRQ_StrArray_remove_elm(MRQ_StrArray *a, size_t i) { free(MRQ_Array_remove(a, i)); }

size_t MRQ_StrArray_size(const MRQ_StrArray *a) { return a->size; }

void MRQ_StrArray_copy_all(const MRQ_StrArray *src, MRQ_StrArray *dst) {
  // Clearing dst first would free the very strings about to be copied.
  if (src == dst) return;
  // Expanding adds to the capacity, so only the shortfall is asked for: capacity 2 and 5 source
  // strings ask for 3. Without the test the unsigned difference could wrap.
  if (dst->capacity < src->size) MRQ_Array_expand(dst, src->size - dst->capacity);
  MRQ_Array_clear_all(dst);
  append_copies(dst, src);
}

int64_t MRQ_StrArray_find(const MRQ_StrArray *a, const char *s) {
  for (size_t i = 0; i < a->size; ++i)
    if (strcmp(MRQ_StrArray_get(a, i), s) == 0) return static_cast<int64_t>(i);
  return -1;
}

int64_t MRQ_StrArray_find_case(const MRQ_StrArray *a, const char *s) {
  for (size_t i = 0; i < a->size; ++i)
    if (strcasecmp(MRQ_StrArray_get(a, i), s) == 0) return static_cast<int64_t>(i);
  return -1;
}

// No match gives an empty array, not NULL. Searching the strings a, b, a for a gives the indexes 0
// and 2.
MRQ_IntArray *MRQ_StrArray_collect_indexes(const MRQ_StrArray *a, const char *s) {
  MRQ_IntArray *indexes = MRQ_IntArray_new();
  if (!indexes) return nullptr;
  for (size_t i = 0; i < a->size; ++i)
    if (strcmp(MRQ_StrArray_get(a, i), s) == 0) MRQ_IntArray_add(indexes, static_cast<int>(i));
  return indexes;
}

void MRQ_StrArray_fprint_v(const void *a, FILE *fp) {
  const MRQ_StrArray *strings = static_cast<const MRQ_StrArray *>(a);
  for (size_t i = 0; i < strings->size; ++i) fprintf(fp, i == 0 ? "%s" : ":%s", MRQ_StrArray_get(strings, i));
}
