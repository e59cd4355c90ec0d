/*
 * Keeps an ordered property list as two parallel arrays, one of key copies and one of boxed
 * values, where the same index in both makes one entry. Appends of ints, doubles, strings, parsed
 * text and whole lists all end in KeyObjects_add, which extends both arrays. Lookups by key turn
 * the key into an index in the key array and then read the box at that index. Copying a list is
 * appending to a new one, so the copy shares no box with its source.
 */
#include "core/key_objects.h"

#include <cstdlib>
#include <cstring>

#include "core/key_values.h"
#include "core/log.h"
#include "core/object.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/type_table.h"

KeyObjects *KeyObjects_new() {
  // Each of the three allocations passes through movra::allocated, so callers use the result
  // without a NULL test.
  KeyObjects *ko = movra::allocated(static_cast<KeyObjects *>(malloc(sizeof(KeyObjects))));
  ko->keys = movra::allocated(MRQ_StrArray_new());
  ko->objects = movra::allocated(ObjArray_new());
  return ko;
}

KeyObjects *KeyObjects_new_KeyValues(const MRQ_KeyValues *kv) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_append_KeyValues(ko, kv);
  return ko;
}

void KeyObjects_delete(KeyObjects *ko) {
  if (!ko) return;
  MRQ_StrArray_delete_all(ko->keys);
  ObjArray_delete_all(ko->objects);
  free(ko);
}

void KeyObjects_delete_v(void *ko) { KeyObjects_delete(static_cast<KeyObjects *>(ko)); }

KeyObjects *KeyObjects_clone(const KeyObjects *ko) {
  if (!ko) return nullptr;
  KeyObjects *copy = KeyObjects_new();
  KeyObjects_append_KeyObjects(copy, ko);
  return copy;
}

void KeyObjects_clear(KeyObjects *ko) {
  // Both arrays must be emptied together: the size is read from the keys alone, so leftover boxes
  // would pair with the wrong keys after the next append.
  MRQ_StrArray_clear_all(ko->keys);
  ObjArray_clear_all(ko->objects);
}

size_t KeyObjects_size(const KeyObjects *ko) { return MRQ_StrArray_size(ko->keys); }

int KeyObjects_find(const KeyObjects *ko, const char *key) {
  return static_cast<int>(MRQ_StrArray_find(ko->keys, key));
}

MRQ_Object *KeyObjects_get(const KeyObjects *ko, const char *key) {
  const int i = KeyObjects_find(ko, key);
  // The sign is tested before the cast, since -1 as size_t would become a huge index.
  return i < 0 ? nullptr : ObjArray_get(ko->objects, static_cast<size_t>(i));
}

const MRQ_Object *KeyObjects_get_const(const KeyObjects *ko, const char *key) {
  return KeyObjects_get(ko, key);
}

MRQ_Object *KeyObjects_get_value(const KeyObjects *ko, size_t i) { return ObjArray_get(ko->objects, i); }

const MRQ_Object *KeyObjects_get_const_value(const KeyObjects *ko, size_t i) {
  return ObjArray_get(ko->objects, i);
}

const char *KeyObjects_get_key(const KeyObjects *ko, size_t i) { return MRQ_StrArray_get(ko->keys, i); }

int KeyObjects_get_type(const KeyObjects *ko, size_t i) {
  return MRQ_Object_type(ObjArray_get(ko->objects, i));
}

int KeyObjects_get_int(const KeyObjects *ko, const char *key, int dflt) {
  const MRQ_Object *o = KeyObjects_get(ko, key);
  // The type test guards the cast below. A box holding the string "12" gives dflt here, while
  // KeyObjects_get_int_at gives 12.
  if (!o || MRQ_Object_type(o) != MRQ_TYPE_INT) return dflt;
  return *static_cast<const int *>(MRQ_Object_ptr(o));
}

int KeyObjects_get_int_at(const KeyObjects *ko, size_t i, int dflt) {
  const MRQ_Object *o = ObjArray_get(ko->objects, i);
  return o ? MRQ_Object_int_value(o, dflt) : dflt;
}

void KeyObjects_add(KeyObjects *ko, const char *key, MRQ_Object *o) {
  // The keys and the boxes stay in step: an append that cannot grow ends the process.
  movra::allocated(MRQ_StrArray_add(ko->keys, MRQ_Str_copy(key)));
  movra::allocated(ObjArray_add(ko->objects, o));
}

void KeyObjects_add_type(KeyObjects *ko, const char *key, void *value, int type) {
  KeyObjects_add(ko, key, MRQ_Object_new_value(value, type));
}

void KeyObjects_add_int(KeyObjects *ko, const char *key, int v) {
  KeyObjects_add(ko, key, MRQ_Object_new_int(v));
}

void KeyObjects_add_double(KeyObjects *ko, const char *key, double v) {
  KeyObjects_add(ko, key, MRQ_Object_new_double(v));
}

void KeyObjects_add_string(KeyObjects *ko, const char *key, const char *s) {
  KeyObjects_add(ko, key, MRQ_Object_new_string(s));
}

void KeyObjects_add_by_string(KeyObjects *ko, const char *key, const char *text, int type) {
  // The same type id selects the parser and labels the box, so the label matches the value built.
  KeyObjects_add_type(ko, key, MRQ_Type_new_str(text, type), type);
}

namespace {

// Sets the first entry with key to a value of type T (type id `id`) in place,
// replacing a box of another type; appends when there is no such entry.
template <class T>
void set_scalar(KeyObjects *ko, const char *key, T v, int id, void *(*clone)(const void *)) {
  // Only the first match is changed; later entries with the same key keep their values.
  MRQ_Object *o = KeyObjects_get(ko, key);
  if (!o) {
    // The box adopts its value, so it needs a heap clone; the address of the local v would dangle
    // after return.
    KeyObjects_add_type(ko, key, clone(&v), id);
  } else if (MRQ_Object_type(o) == id) {
    *static_cast<T *>(MRQ_Object_ptr(o)) = v;
  } else {
    // The box itself stays in the list, so the entry keeps its position and key.
    MRQ_Object_set(o, clone(&v), id);
  }
}

}  // namespace

void KeyObjects_set_int(KeyObjects *ko, const char *key, int v) {
  set_scalar(ko, key, v, MRQ_TYPE_INT, MRQ_Type_int_clone);
}

void KeyObjects_set_double(KeyObjects *ko, const char *key, double v) {
  set_scalar(ko, key, v, MRQ_TYPE_DOUBLE, MRQ_Type_double_clone);
}

void KeyObjects_append_KeyObjects(KeyObjects *ko, const KeyObjects *ko2) {
  // With ko2 equal to ko and 2 entries, n stays 2 while the list grows to 4; testing the live size
  // would never end the loop.
  const size_t n = KeyObjects_size(ko2);  // fixed first: ko2 may be ko
  for (size_t i = 0; i < n; i++)
    KeyObjects_add(ko, KeyObjects_get_key(ko2, i), MRQ_Object_clone(KeyObjects_get_value(ko2, i)));
}

void KeyObjects_append_KeyValues(KeyObjects *ko, const MRQ_KeyValues *kv) {
  const size_t n = MRQ_KeyValues_size(kv);
  for (size_t i = 0; i < n; i++) {
    const int type = MRQ_KeyValues_get_type(kv, i);
    // The value is duplicated because the new box adopts it while kv keeps its own.
    KeyObjects_add_type(ko, MRQ_KeyValues_get_key(kv, i),
                        MRQ_Type_duplicate(MRQ_KeyValues_get_value(kv, i), type), type);
  }
}

void KeyObjects_fprint(const KeyObjects *ko, FILE *fp) {
  const size_t n = KeyObjects_size(ko);
  for (size_t i = 0; i < n; i++) {
    if (i > 0) fputs(", ", fp);
    fprintf(fp, "%s=", KeyObjects_get_key(ko, i));
    MRQ_Object_fprint(KeyObjects_get_value(ko, i), fp);
  }
}

void KeyObjects_check_validity(const KeyObjects *ko) {
  const size_t n = KeyObjects_size(ko);
  for (size_t i = 0; i < n; i++) {
    const int type = KeyObjects_get_type(ko, i);
    // Printed before the type test, so on an abort the last key shown belongs to the failing
    // entry.
    fprintf(MOVRA_ERR, "[%d] key=%s\n", static_cast<int>(i), KeyObjects_get_key(ko, i));
    if (type > MRQ_TYPE_ERROR) {
      MRQ_print_fatal("FATAL ERROR: KeyObjects_check_validity(): Check Failed.\n");
      abort();
    }
    fprintf(MOVRA_ERR, "[%d] type=%d\n", static_cast<int>(i), type);
  }
}
