// Growable arrays of untyped pointers, and their string and boxed-value faces.
//
// MRQ_Array is one record; MRQ_StrArray (elements are NUL-terminated heap strings)
// and ObjArray (elements are MRQ_Object boxes) are the same record under other
// names, and their functions are thin typed faces over the MRQ_Array functions.
//
// Ownership: an array owns its record and its slot buffer (both from malloc/calloc,
// freed with free). It owns its elements only as each call says: _delete, _clear
// and _remove leave the elements alone; _delete_all and _clear_all free each
// element with free; _delete_allf and _clear_allf call the caller's release
// function on each. Indexes are trusted (no bounds test). Functions that grow an
// array return it, or NULL when memory runs out, leaving it unchanged.
//
// Threads: no array holds a lock; callers serialise changes of a shared array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MRQ_IntArray;
struct MRQ_Object;

struct MRQ_Array {
  void **data;      // capacity slots; NULL while capacity is 0
  size_t size;      // slots in use
  size_t capacity;  // slots allocated
};

typedef MRQ_Array MRQ_StrArray;
typedef MRQ_Array ObjArray;

// ---- MRQ_Array ----

// A new empty array {NULL, 0, 0}; NULL when the record cannot be allocated.
MRQ_Array *MRQ_Array_new();
// An empty array with capacity exactly n; NULL (nothing left allocated) when the
// record or the slot buffer cannot be allocated.
MRQ_Array *MRQ_Array_news(size_t n);
// Gives a record without a buffer (a block member) a fresh buffer of n slots, size 0.
// When the buffer cannot be allocated the record is left empty {NULL, 0, 0}.
void MRQ_Array_init(MRQ_Array *a, size_t n);
// Frees the slot buffer and empties the record, which itself stays. NULL allowed.
void MRQ_Array_release(MRQ_Array *a);
// Frees buffer and record, not the elements. NULL allowed.
void MRQ_Array_delete(MRQ_Array *a);
// Frees every element with free (index order), then buffer and record. NULL allowed.
void MRQ_Array_delete_all(MRQ_Array *a);
// Calls fn on every element (index order), then frees buffer and record. NULL allowed.
void MRQ_Array_delete_allf(MRQ_Array *a, void (*fn)(void *));
// A block of n records side by side, each with a buffer of cap slots; freed only
// with MRQ_Array_delete_ar. NULL when the block cannot be allocated; a record whose
// buffer cannot be allocated is left empty.
MRQ_Array *MRQ_Array_new_ar(size_t n, size_t cap);
// Releases each of the n records of a block, then frees the block once.
void MRQ_Array_delete_ar(MRQ_Array *block, size_t n);
// Capacity grows by max(n, 1), needed or not.
MRQ_Array *MRQ_Array_expand(MRQ_Array *a, size_t n);
// size = 0; elements are not freed; buffer kept.
void MRQ_Array_clear(MRQ_Array *a);
// Frees every element with free, then size = 0. a must not be NULL.
void MRQ_Array_clear_all(MRQ_Array *a);
// Calls fn on every element in index order, then size = 0. NULL allowed.
void MRQ_Array_clear_allf(MRQ_Array *a, void (*fn)(void *));
// Appends p; a full array grows by max(size, 1) slots (capacities 0, 1, 2, 4 ...).
MRQ_Array *MRQ_Array_add(MRQ_Array *a, void *p);
// Appends the elements b holds when the call begins (pointers, not copies); b may be a.
void MRQ_Array_add_array(MRQ_Array *a, const MRQ_Array *b);
void *MRQ_Array_get(const MRQ_Array *a, size_t i);
// Removes and returns the last element; a must not be empty.
void *MRQ_Array_pop(MRQ_Array *a);
// Replaces in-use element i (i < size); the old element is not freed.
void MRQ_Array_set(MRQ_Array *a, size_t i, void *p);
// Stores p at i (i <= size), moving slots i .. size - 1 up one place.
MRQ_Array *MRQ_Array_insert(MRQ_Array *a, size_t i, void *p);
// Removes slot i keeping the order and returns its element (not freed).
void *MRQ_Array_remove(MRQ_Array *a, size_t i);
size_t MRQ_Array_size(const MRQ_Array *a);
// First index whose element is the very pointer p, or -1.
int64_t MRQ_Array_find(const MRQ_Array *a, const void *p);
// Sorts the slots in use with qsort; cmp receives pointers to two slots.
void MRQ_Array_sort(MRQ_Array *a, int (*cmp)(const void *, const void *));
// Prints "(Array elm=%zu)" with the size.
void MRQ_Array_fprint_v(const void *a, FILE *fp);

// ---- MRQ_StrArray ----
// add, add_nr (when it adds) and set adopt the caller's heap string; add_copy,
// clone, clone_ar and copy_all store heap copies; get hands out strings the array
// still owns.

MRQ_StrArray *MRQ_StrArray_new();
MRQ_StrArray *MRQ_StrArray_news(size_t n);
// The strings stay.
void MRQ_StrArray_delete(MRQ_StrArray *a);
// Strings, buffer and record freed.
void MRQ_StrArray_delete_all(MRQ_StrArray *a);
// MRQ_StrArray_delete_all with an untyped argument (type table delete entry).
void MRQ_StrArray_delete_v(void *a);
void MRQ_StrArray_clear(MRQ_StrArray *a);
void MRQ_StrArray_clear_all(MRQ_StrArray *a);
// A block of n records, each with a buffer of 1 slot.
MRQ_StrArray *MRQ_StrArray_new_ar(size_t n);
// Releases each record (strings stay), then frees the block.
void MRQ_StrArray_delete_ar(MRQ_StrArray *block, size_t n);
// Frees every string of every record, releases each record, then frees the block.
void MRQ_StrArray_delete_ar_all(MRQ_StrArray *block, size_t n);
// Deep copy with capacity = size (an empty array gives one without a buffer).
MRQ_StrArray *MRQ_StrArray_clone(const MRQ_StrArray *a);
// Deep copy of a block of n records, each record started with capacity 1.
MRQ_StrArray *MRQ_StrArray_clone_ar(const MRQ_StrArray *block, size_t n);
MRQ_StrArray *MRQ_StrArray_add(MRQ_StrArray *a, char *s);
// Adopts s only when no element equals it (strcmp); otherwise s stays the caller's.
void MRQ_StrArray_add_nr(MRQ_StrArray *a, char *s);
// Appends a heap copy of s; on failure the copy is freed and NULL returned.
MRQ_StrArray *MRQ_StrArray_add_copy(MRQ_StrArray *a, const char *s);
char *MRQ_StrArray_get(const MRQ_StrArray *a, size_t i);
// Adopts s at in-use index i; the old string is not freed.
void MRQ_StrArray_set(MRQ_StrArray *a, size_t i, char *s);
// Removes slot i; the string is neither freed nor returned.
void MRQ_StrArray_remove(MRQ_StrArray *a, size_t i);
// Frees string i, then removes its slot.
void MRQ_StrArray_remove_elm(MRQ_StrArray *a, size_t i);
size_t MRQ_StrArray_size(const MRQ_StrArray *a);
// Makes dst a deep copy of src (dst's own strings freed first). Copying an array
// onto itself leaves it as it is.
void MRQ_StrArray_copy_all(const MRQ_StrArray *src, MRQ_StrArray *dst);
// First index whose string equals s by strcmp (find_case: strcasecmp), or -1.
int64_t MRQ_StrArray_find(const MRQ_StrArray *a, const char *s);
int64_t MRQ_StrArray_find_case(const MRQ_StrArray *a, const char *s);
// New int array (caller owns) of every index whose string equals s, ascending.
MRQ_IntArray *MRQ_StrArray_collect_indexes(const MRQ_StrArray *a, const char *s);
// Prints the strings joined by ":" (a:b:c); nothing for an empty array; no newline.
void MRQ_StrArray_fprint_v(const void *a, FILE *fp);

// ---- ObjArray (elements are MRQ_Object boxes; see core/object.h) ----

ObjArray *ObjArray_new();
ObjArray *ObjArray_news(size_t n);
// Frees the array only; the boxes are untouched.
void ObjArray_delete(ObjArray *a);
// Deletes every box with its value, in order, then the array.
void ObjArray_delete_all(ObjArray *a);
// Releases the value of every box through the type table, in order; boxes and
// array stay allocated and must not be used for their values afterwards.
void ObjArray_delete_ref(ObjArray *a);
// New array (capacity = size) of MRQ_Object_clone of each box.
ObjArray *ObjArray_clone(const ObjArray *a);
void ObjArray_clear(ObjArray *a);
// Deletes every box with its value; size 0, array kept.
void ObjArray_clear_all(ObjArray *a);
size_t ObjArray_size(const ObjArray *a);
MRQ_Object *ObjArray_get(const ObjArray *a, size_t i);
// Appends the box o (adopted).
ObjArray *ObjArray_add(ObjArray *a, MRQ_Object *o);
// Appends MRQ_Object_clone(o).
ObjArray *ObjArray_add_copy(ObjArray *a, const MRQ_Object *o);
// Appends a new box holding v (adopted) with that type.
ObjArray *ObjArray_add_type(ObjArray *a, void *v, int type);
// Sorts the box pointers with qsort; cmp receives pointers to two slots.
void ObjArray_sort(ObjArray *a, int (*cmp)(const void *, const void *));
