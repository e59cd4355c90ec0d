// MRQ_KeyValues: an ordered list of (key, type id, value) entries, repeated keys
// allowed, looked up by the first matching key; parsed from and printed as the
// compact text form a=1,b={c=2,d=3},flag.
//
// Ownership: the list owns a heap copy of every key and the values it holds,
// which it releases by type (MRQ_KeyValues_release_at), except the marker
// pointers below, which are static and never freed. Values handed in are adopted
// unless a function says it copies; values handed out stay the list's. Lists
// are malloc'd records. Unsupported value types end the process with a
// "FATAL ERROR: ..." line (exit 1, or abort through MRQ_Type_duplicate and
// MRQ_Type_from_str). No lock: a list is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

struct MRQ_KeyValues {
  MRQ_StrArray *keys;   // heap copies
  MRQ_Array *values;    // released by type
  MRQ_IntArray *types;  // type id of each value
};

// Markers, recognised by pointer identity and never freed by a list.
extern const char *const MRQ_KeyValues_DEFAULT_VALUE;  // "on": a key given without value
extern const char *const MRQ_KeyValues_DEFAULT_KEY;    // "_default_": positional arguments
extern const char *const MRQ_KeyValues_ERROR_KEY;      // "_error_": an option table's catch-all
extern const int MRQ_KeyValues_DEFAULT_VALUE_ON_V;     // 1
extern const int MRQ_KeyValues_DEFAULT_VALUE_OFF_V;    // 0
extern const int *const MRQ_KeyValues_DEFAULT_VALUE_ON;
extern const int *const MRQ_KeyValues_DEFAULT_VALUE_OFF;

// ---- Creation, copy, release ----

MRQ_KeyValues *MRQ_KeyValues_new();
// Deep copy (keys copied, values by MRQ_Type_duplicate); NULL for NULL.
MRQ_KeyValues *MRQ_KeyValues_clone(const MRQ_KeyValues *kv);
// New list parsed from the whole text; an empty list for NULL.
MRQ_KeyValues *MRQ_KeyValues_parse(const char *s);
// New list parsed from the first n characters of s (at most strlen(s)).
MRQ_KeyValues *MRQ_KeyValues_parse_sl(const char *s, size_t n);
// Adds the one entry held by s[start, end) with its separating "=" at eq
// (eq = SIZE_MAX when there is none) to kv.
void MRQ_KeyValues_parse_sub(MRQ_KeyValues *kv, const char *s, size_t start, size_t eq, size_t end);
// Releases every value and key in entry order, then the list. NULL allowed.
void MRQ_KeyValues_delete(MRQ_KeyValues *kv);
void MRQ_KeyValues_delete_v(void *kv);
// Releases every value and key; the list stays, empty.
void MRQ_KeyValues_clear(MRQ_KeyValues *kv);
// Releases one value of the given type (markers excepted); types other than
// 1, 4, 5, 9, 10, 11, 12 are fatal. Returns 0.
int MRQ_KeyValues_release_at(void *value, int type);

// ---- Reading (indexes must be below the size) ----

size_t MRQ_KeyValues_size(const MRQ_KeyValues *kv);
const char *MRQ_KeyValues_get_key(const MRQ_KeyValues *kv, size_t i);
int MRQ_KeyValues_get_type(const MRQ_KeyValues *kv, size_t i);
void *MRQ_KeyValues_get_value(const MRQ_KeyValues *kv, size_t i);
// Index of the first entry with the key; -1 when none or kv is NULL.
int64_t MRQ_KeyValues_find_key(const MRQ_KeyValues *kv, const char *key);
void *MRQ_KeyValues_get(const MRQ_KeyValues *kv, const char *key);
void *MRQ_KeyValues_get_case(const MRQ_KeyValues *kv, const char *key);
// The typed getters look only at the first entry with the key and never convert:
// another type there gives the default (NULL for the pointer getters).
int MRQ_KeyValues_get_int(const MRQ_KeyValues *kv, const char *key, int dflt);
int MRQ_KeyValues_get_int_def(const MRQ_KeyValues *kv, const char *key, int dflt);
double MRQ_KeyValues_get_double(const MRQ_KeyValues *kv, const char *key, double dflt);
const char *MRQ_KeyValues_get_string(const MRQ_KeyValues *kv, const char *key);
void *MRQ_KeyValues_get_with_type(const MRQ_KeyValues *kv, const char *key, int type);

// ---- Writing (keys copied; values adopted unless said) ----

void MRQ_KeyValues_add(MRQ_KeyValues *kv, const char *key, int type, void *value);
void MRQ_KeyValues_put_int(MRQ_KeyValues *kv, const char *key, int v);
void MRQ_KeyValues_put_double(MRQ_KeyValues *kv, const char *key, double v);
// Appends a heap copy of s.
void MRQ_KeyValues_add_string(MRQ_KeyValues *kv, const char *key, const char *s);
void MRQ_KeyValues_put_DoubleArray(MRQ_KeyValues *kv, const char *key, MRQ_DoubleArray *a);
// Appends MRQ_Type_from_str(type, text): types 1, 4, 5 and 10.
void MRQ_KeyValues_put_as_string(MRQ_KeyValues *kv, const char *key, int type, const char *text);
// Entry i gets the new type and value; the old value stays the caller's.
void MRQ_KeyValues_set_at(MRQ_KeyValues *kv, size_t i, int type, void *value);
// First entry with the key: an int is overwritten in place, another value is
// released and replaced by a new heap int; no such entry: MRQ_KeyValues_put_int.
void MRQ_KeyValues_set_int(MRQ_KeyValues *kv, const char *key, int v);
void MRQ_KeyValues_set_double(MRQ_KeyValues *kv, const char *key, double v);
// First entry with the key: old value released, (type, value) stored; else added.
void MRQ_KeyValues_write(MRQ_KeyValues *kv, const char *key, int type, void *value);
// Appends copies of the entries kv2 holds when the call begins (kv2 may be kv).
void MRQ_KeyValues_add_KeyValues(MRQ_KeyValues *kv, const MRQ_KeyValues *kv2);
// MRQ_KeyValues_write of a copy of each entry of kv2, in order (later ones win).
void MRQ_KeyValues_add_KeyValues_nr(MRQ_KeyValues *kv, const MRQ_KeyValues *kv2);
// Removes the first entry with the key, releasing key and value. NULL kv allowed.
void MRQ_KeyValues_remove(MRQ_KeyValues *kv, const char *key);

// ---- Output ----

// Entries as key=value joined by ","; nested lists in braces; no newline.
void MRQ_KeyValues_print(const MRQ_KeyValues *kv, FILE *fp);
void MRQ_KeyValues_print_v(const void *kv, FILE *fp);
