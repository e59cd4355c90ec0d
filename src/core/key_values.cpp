/*
 * Keeps an ordered list of typed entries in three parallel arrays, where index i of the keys,
 * values and types arrays describes one entry. Text enters through the parser, which yields only
 * strings and nested lists, while numbers and arrays enter through the adding and setting calls.
 * Lookups scan from the front, so with repeated keys the earliest entry answers. The type id
 * stored beside a value decides how it is read, copied, printed and released, so value and type
 * must change together. Static marker pointers may stand in for owned ints and strings, and the
 * release step recognises them by address.
 */
#include "core/key_values.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/type_table.h"

const char *const MRQ_KeyValues_DEFAULT_VALUE = "on";
const char *const MRQ_KeyValues_DEFAULT_KEY = "_default_";
const char *const MRQ_KeyValues_ERROR_KEY = "_error_";
const int MRQ_KeyValues_DEFAULT_VALUE_ON_V = 1;
const int MRQ_KeyValues_DEFAULT_VALUE_OFF_V = 0;
const int *const MRQ_KeyValues_DEFAULT_VALUE_ON = &MRQ_KeyValues_DEFAULT_VALUE_ON_V;
const int *const MRQ_KeyValues_DEFAULT_VALUE_OFF = &MRQ_KeyValues_DEFAULT_VALUE_OFF_V;

namespace {

// Can't collide with a real position, because an "=" is found only at an index below the text
// length.
constexpr size_t kNoEq = SIZE_MAX;

// Compares addresses, not numbers: a heap int that holds 1 is no marker and is freed like any
// other value.
bool is_int_marker(const void *v) {
  return v == MRQ_KeyValues_DEFAULT_VALUE_ON || v == MRQ_KeyValues_DEFAULT_VALUE_OFF;
}

bool is_text_marker(const void *v) {
  return v == MRQ_KeyValues_DEFAULT_VALUE || v == MRQ_KeyValues_DEFAULT_KEY || v == MRQ_KeyValues_ERROR_KEY;
}

// The cast only fits the marker into the untyped value slot; the text behind it must not be
// written or freed.
void *marker_value() { return const_cast<char *>(MRQ_KeyValues_DEFAULT_VALUE); }

template <typename T>
void *heap_value(T v) {
  T *p = movra::allocated(static_cast<T *>(malloc(sizeof(T))));
  *p = v;
  return p;
}

// Index of the first entry whose key matches by equal(key, wanted), or -1.
template <typename Equal>
int64_t find_first(const MRQ_KeyValues *kv, const char *key, Equal equal) {
  // A null list or key counts as not found, so the lookups built on this return their default or
  // null.
  if (!kv || !key) return -1;
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i)
    if (equal(MRQ_KeyValues_get_key(kv, i), key) == 0) return static_cast<int64_t>(i);
  return -1;
}

// Releases the value and key of every entry, in entry order.
void release_entries(MRQ_KeyValues *kv) {
  // Leaves the arrays full of dangling pointers, so the caller must delete or clear them straight
  // afterwards.
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i) {
    MRQ_KeyValues_release_at(MRQ_KeyValues_get_value(kv, i), MRQ_KeyValues_get_type(kv, i));
    MRQ_KeyValues_release_at(MRQ_StrArray_get(kv->keys, i), MRQ_TYPE_STRING);
  }
}

// Replaces the value of the first entry with the key by the number v of type id,
// overwriting an owned value of that type in place.
template <typename T>
void set_number(MRQ_KeyValues *kv, const char *key, T v, int id) {
  const int64_t i = MRQ_KeyValues_find_key(kv, key);
  if (i < 0) {
    MRQ_KeyValues_add(kv, key, id, heap_value(v));
    return;
  }
  void *old = MRQ_KeyValues_get_value(kv, i);
  // A shared marker is never written through.
  if (MRQ_KeyValues_get_type(kv, i) == id && old && !is_int_marker(old)) {
    *static_cast<T *>(old) = v;
    return;
  }
  // Reached when the type differs, the value is null or it is a shared marker. Releasing uses the
  // old type id, so it has to come before set_at overwrites that id.
  MRQ_KeyValues_release_at(old, MRQ_KeyValues_get_type(kv, i));
  MRQ_KeyValues_set_at(kv, i, id, heap_value(v));
}

}  // namespace

MRQ_KeyValues *MRQ_KeyValues_new() {
  MRQ_KeyValues *kv = movra::allocated(static_cast<MRQ_KeyValues *>(malloc(sizeof(MRQ_KeyValues))));
  kv->keys = movra::allocated(MRQ_StrArray_new());
  kv->values = movra::allocated(MRQ_Array_new());
  kv->types = movra::allocated(MRQ_IntArray_new());
  return kv;
}

// Appending into an empty list, rather than writing by key, keeps the order and the repeated keys
// of the source.
MRQ_KeyValues *MRQ_KeyValues_clone(const MRQ_KeyValues *kv) {
  if (!kv) return nullptr;
  MRQ_KeyValues *copy = MRQ_KeyValues_new();
  MRQ_KeyValues_add_KeyValues(copy, kv);
  return copy;
}

MRQ_KeyValues *MRQ_KeyValues_parse(const char *s) { return MRQ_KeyValues_parse_sl(s, s ? strlen(s) : 0); }

// Splits at commas outside braces and leaves nested text whole for parse_sub. For
// a=1,b={c=2,d=3},flag (20 characters) the entries are [0,3) with "=" at 1, [4,15) with "=" at 5,
// and [16,20) with none.
MRQ_KeyValues *MRQ_KeyValues_parse_sl(const char *s, size_t n) {
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  if (!s) return kv;
  n = strnlen(s, n);
  long depth = 0;  // may go below 0 on a stray "}"; not corrected
  size_t start = 0;
  size_t eq = kNoEq;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (depth == 0 && c == '=') {
      // A later "=" in the same entry replaces an earlier one, so a=b=c gives key a=b and value c.
      eq = i;
    } else if (depth == 0 && c == ',') {
      MRQ_KeyValues_parse_sub(kv, s, start, eq, i);
      start = i + 1;
      eq = kNoEq;
    }
  }
  // The last entry has no comma after it. After a trailing comma start equals n and nothing is
  // added.
  if (start < n) MRQ_KeyValues_parse_sub(kv, s, start, eq, n);
  return kv;
}

void MRQ_KeyValues_parse_sub(MRQ_KeyValues *kv, const char *s, size_t start, size_t eq, size_t end) {
  if (start >= end) return;
  if (eq == kNoEq) {
    // This key is a temporary, since add stores its own copy; hence the free after it.
    char *key = MRQ_Str_substr(s + start, end - start);
    MRQ_KeyValues_add(kv, key, MRQ_TYPE_STRING, marker_value());
    free(key);
    return;
  }
  if (eq == start) return;  // empty key
  char *key = MRQ_Str_substr(s + start, eq - start);
  const char *text = s + eq + 1;
  const size_t len = end - eq - 1;
  if (len == 0) {
    MRQ_KeyValues_add(kv, key, MRQ_TYPE_STRING, marker_value());
  } else if (len >= 2 && text[0] == '{' && text[len - 1] == '}') {
    // Strips the outer braces and parses the rest as a list that the new entry then owns.
    // {c=2,d=3} has len 9, so 7 characters go down; {} passes 0 and gives an empty list.
    MRQ_KeyValues_add(kv, key, MRQ_TYPE_KeyValues, MRQ_KeyValues_parse_sl(text + 1, len - 2));
  } else {
    MRQ_KeyValues_add(kv, key, MRQ_TYPE_STRING, MRQ_Str_substr(text, len));
  }
  free(key);
}

void MRQ_KeyValues_delete(MRQ_KeyValues *kv) {
  if (!kv) return;
  // Must run first, as it reads all three arrays to find each value and its type.
  release_entries(kv);
  MRQ_StrArray_delete(kv->keys);
  MRQ_Array_delete(kv->values);
  MRQ_IntArray_delete(kv->types);
  free(kv);
}

void MRQ_KeyValues_delete_v(void *kv) { MRQ_KeyValues_delete(static_cast<MRQ_KeyValues *>(kv)); }

void MRQ_KeyValues_clear(MRQ_KeyValues *kv) {
  release_entries(kv);
  MRQ_StrArray_clear(kv->keys);
  MRQ_Array_clear(kv->values);
  MRQ_IntArray_clear(kv->types);
}

// Only the int and string cases test for markers, so a marker must be stored under its matching
// type id or it would be released as owned memory.
int MRQ_KeyValues_release_at(void *value, int type) {
  switch (type) {
    case MRQ_TYPE_INT:
      if (!is_int_marker(value)) free(value);
      break;
    case MRQ_TYPE_STRING:
      if (!is_text_marker(value)) free(value);
      break;
    case MRQ_TYPE_IntArray:
      MRQ_IntArray_delete(static_cast<MRQ_IntArray *>(value));
      break;
    case MRQ_TYPE_DOUBLE:
    case MRQ_TYPE_DoubleArray:
    case MRQ_TYPE_StrArray:
    case MRQ_TYPE_KeyValues:
      MRQ_Type_delete(value, type);
      break;
    default:
      MRQ_fatal("FATAL ERROR: MRQ_KeyValues_release_at(): Unsupported type specified: %s\n",
                MRQ_Type_name(type));
  }
  return 0;
}

// The length of the keys array stands for all three, which holds only while each change touches
// them together.
size_t MRQ_KeyValues_size(const MRQ_KeyValues *kv) { return MRQ_StrArray_size(kv->keys); }

const char *MRQ_KeyValues_get_key(const MRQ_KeyValues *kv, size_t i) { return MRQ_StrArray_get(kv->keys, i); }

int MRQ_KeyValues_get_type(const MRQ_KeyValues *kv, size_t i) { return MRQ_IntArray_get(kv->types, i); }

void *MRQ_KeyValues_get_value(const MRQ_KeyValues *kv, size_t i) { return MRQ_Array_get(kv->values, i); }

int64_t MRQ_KeyValues_find_key(const MRQ_KeyValues *kv, const char *key) {
  return find_first(kv, key, strcmp);
}

void *MRQ_KeyValues_get(const MRQ_KeyValues *kv, const char *key) {
  return MRQ_KeyValues_get_with_type(kv, key, -1);
}

// Takes the first match in list order and gives an exact spelling no preference: with Tol before
// tol, asking for tol returns the value of Tol. The type isn't checked.
void *MRQ_KeyValues_get_case(const MRQ_KeyValues *kv, const char *key) {
  const int64_t i = find_first(kv, key, strcasecmp);
  return i < 0 ? nullptr : MRQ_KeyValues_get_value(kv, i);
}

// Parsed text is stored as strings, so after parsing n=5 this returns dflt for n, not 5.
int MRQ_KeyValues_get_int(const MRQ_KeyValues *kv, const char *key, int dflt) {
  const void *v = MRQ_KeyValues_get_with_type(kv, key, MRQ_TYPE_INT);
  return v ? *static_cast<const int *>(v) : dflt;
}

int MRQ_KeyValues_get_int_def(const MRQ_KeyValues *kv, const char *key, int dflt) {
  return MRQ_KeyValues_get_int(kv, key, dflt);
}

double MRQ_KeyValues_get_double(const MRQ_KeyValues *kv, const char *key, double dflt) {
  const void *v = MRQ_KeyValues_get_with_type(kv, key, MRQ_TYPE_DOUBLE);
  return v ? *static_cast<const double *>(v) : dflt;
}

// The result may be the shared "on" marker, as for a key parsed without a value; the caller must
// neither free nor change it.
const char *MRQ_KeyValues_get_string(const MRQ_KeyValues *kv, const char *key) {
  return static_cast<const char *>(MRQ_KeyValues_get_with_type(kv, key, MRQ_TYPE_STRING));
}

// type -1 accepts any type (MRQ_KeyValues_get).
void *MRQ_KeyValues_get_with_type(const MRQ_KeyValues *kv, const char *key, int type) {
  const int64_t i = MRQ_KeyValues_find_key(kv, key);
  if (i < 0) return nullptr;
  if (type >= 0 && MRQ_KeyValues_get_type(kv, i) != type) return nullptr;
  return MRQ_KeyValues_get_value(kv, i);
}

void MRQ_KeyValues_add(MRQ_KeyValues *kv, const char *key, int type, void *value) {
  // The three lists stay in step: an append that cannot grow ends the process.
  movra::allocated(MRQ_StrArray_add(kv->keys, MRQ_Str_copy(key)));
  movra::allocated(MRQ_Array_add(kv->values, value));
  movra::allocated(MRQ_IntArray_add(kv->types, type));
}

void MRQ_KeyValues_put_int(MRQ_KeyValues *kv, const char *key, int v) {
  MRQ_KeyValues_add(kv, key, MRQ_TYPE_INT, heap_value(v));
}

void MRQ_KeyValues_put_double(MRQ_KeyValues *kv, const char *key, double v) {
  MRQ_KeyValues_add(kv, key, MRQ_TYPE_DOUBLE, heap_value(v));
}

void MRQ_KeyValues_add_string(MRQ_KeyValues *kv, const char *key, const char *s) {
  MRQ_KeyValues_add(kv, key, MRQ_TYPE_STRING, MRQ_Str_copy(s));
}

void MRQ_KeyValues_put_DoubleArray(MRQ_KeyValues *kv, const char *key, MRQ_DoubleArray *a) {
  MRQ_KeyValues_add(kv, key, MRQ_TYPE_DoubleArray, a);
}

void MRQ_KeyValues_put_as_string(MRQ_KeyValues *kv, const char *key, int type, const char *text) {
  MRQ_KeyValues_add(kv, key, type, MRQ_Type_from_str(type, text, nullptr));
}

// Releases nothing, so callers that replace an owned value release it first, as set_number and
// write do.
void MRQ_KeyValues_set_at(MRQ_KeyValues *kv, size_t i, int type, void *value) {
  MRQ_Array_set(kv->values, i, value);
  kv->types->data[i] = type;
}

void MRQ_KeyValues_set_int(MRQ_KeyValues *kv, const char *key, int v) {
  set_number(kv, key, v, MRQ_TYPE_INT);
}

void MRQ_KeyValues_set_double(MRQ_KeyValues *kv, const char *key, double v) {
  set_number(kv, key, v, MRQ_TYPE_DOUBLE);
}

void MRQ_KeyValues_write(MRQ_KeyValues *kv, const char *key, int type, void *value) {
  const int64_t i = MRQ_KeyValues_find_key(kv, key);
  if (i < 0) {
    MRQ_KeyValues_add(kv, key, type, value);
    return;
  }
  // The old value is gone before the new one is stored, so value must not be the pointer this
  // entry already holds.
  MRQ_KeyValues_release_at(MRQ_KeyValues_get_value(kv, i), MRQ_KeyValues_get_type(kv, i));
  MRQ_KeyValues_set_at(kv, i, type, value);
}

void MRQ_KeyValues_add_KeyValues(MRQ_KeyValues *kv, const MRQ_KeyValues *kv2) {
  const size_t n = MRQ_KeyValues_size(kv2);  // kv2 may be kv: only its entries at the start
  // Testing the live size here would never end when kv2 is kv, because each pass appends an entry.
  for (size_t i = 0; i < n; ++i) {
    const int type = MRQ_KeyValues_get_type(kv2, i);
    MRQ_KeyValues_add(kv, MRQ_KeyValues_get_key(kv2, i), type,
                      MRQ_Type_duplicate(MRQ_KeyValues_get_value(kv2, i), type));
  }
}

void MRQ_KeyValues_add_KeyValues_nr(MRQ_KeyValues *kv, const MRQ_KeyValues *kv2) {
  // kv2 may be kv: each value is copied before write releases the one it replaces.
  const size_t n = MRQ_KeyValues_size(kv2);
  // Merging a=2,a=3,b=4 into a=1 gives a=3,b=4: the first two writes hit the same entry and the
  // third appends.
  for (size_t i = 0; i < n; ++i) {
    const int type = MRQ_KeyValues_get_type(kv2, i);
    void *copy = MRQ_Type_duplicate(MRQ_KeyValues_get_value(kv2, i), type);
    MRQ_KeyValues_write(kv, MRQ_KeyValues_get_key(kv2, i), type, copy);
  }
}

// Later entries with the same key stay and become visible: removing a from a=1,a=2 leaves a=2 for
// the next lookup.
void MRQ_KeyValues_remove(MRQ_KeyValues *kv, const char *key) {
  const int64_t i = MRQ_KeyValues_find_key(kv, key);
  if (i < 0) return;
  MRQ_KeyValues_release_at(MRQ_KeyValues_get_value(kv, i), MRQ_KeyValues_get_type(kv, i));
  MRQ_KeyValues_release_at(MRQ_StrArray_get(kv->keys, i), MRQ_TYPE_STRING);
  // The same index leaves all three arrays; skipping one would pair later keys with the wrong
  // values or types.
  MRQ_StrArray_remove(kv->keys, i);
  MRQ_Array_remove(kv->values, i);
  MRQ_IntArray_remove(kv->types, i);
}

void MRQ_KeyValues_print(const MRQ_KeyValues *kv, FILE *fp) {
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i) {
    if (i > 0) fputc(',', fp);
    fprintf(fp, "%s=", MRQ_KeyValues_get_key(kv, i));
    const int type = MRQ_KeyValues_get_type(kv, i);
    // The braces are added here because printing a list writes none around itself; the parser
    // needs them to keep inner commas from splitting the outer entry.
    if (type == MRQ_TYPE_KeyValues) fputc('{', fp);
    MRQ_Type_fprint_value(MRQ_KeyValues_get_value(kv, i), type, fp);
    if (type == MRQ_TYPE_KeyValues) fputc('}', fp);
  }
}

void MRQ_KeyValues_print_v(const void *kv, FILE *fp) {
  MRQ_KeyValues_print(static_cast<const MRQ_KeyValues *>(kv), fp);
}
