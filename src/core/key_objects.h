// KeyObjects: an ordered list of (key, boxed value) entries, the property store
// of drawing objects. A key may repeat; lookups compare whole keys with strcmp and
// take the first entry.
//
// Ownership: the list owns a heap copy of every key and every box with its value;
// boxes and values handed in are adopted, boxes handed out stay the list's.
// Deleting or clearing releases every value through the type table. Failures are
// those of the type-table dispatch (a type without the needed operation ends the
// process). Lists are malloc'd records. No lock: one thread uses a list at a time.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/pointer_array.h"

struct MRQ_KeyValues;
struct MRQ_Object;

struct KeyObjects {
  MRQ_StrArray *keys;  // heap copies, entry i at index i
  ObjArray *objects;   // owned boxes, entry i at index i
};

// ---- Creation and release ----

KeyObjects *KeyObjects_new();
// One entry per entry of kv, in order: the key and a box of MRQ_Type_duplicate of
// the value (ids 1, 4, 5, 10, 12; any other aborts).
KeyObjects *KeyObjects_new_KeyValues(const MRQ_KeyValues *kv);
void KeyObjects_delete(KeyObjects *ko);
void KeyObjects_delete_v(void *ko);
// Copies of the keys and MRQ_Object_clone of every box (ids 1, 4, 5; any other
// ends the process); NULL for NULL. The caller owns the copy.
KeyObjects *KeyObjects_clone(const KeyObjects *ko);
// Frees every key and box; the record stays, empty.
void KeyObjects_clear(KeyObjects *ko);

// ---- Reading (an index must be below the size; not tested) ----

size_t KeyObjects_size(const KeyObjects *ko);
// Index of the first entry with key, -1 when none.
int KeyObjects_find(const KeyObjects *ko, const char *key);
// Box of the first entry with key, NULL when none.
MRQ_Object *KeyObjects_get(const KeyObjects *ko, const char *key);
const MRQ_Object *KeyObjects_get_const(const KeyObjects *ko, const char *key);
MRQ_Object *KeyObjects_get_value(const KeyObjects *ko, size_t i);
const MRQ_Object *KeyObjects_get_const_value(const KeyObjects *ko, size_t i);
const char *KeyObjects_get_key(const KeyObjects *ko, size_t i);
int KeyObjects_get_type(const KeyObjects *ko, size_t i);
// The int of the first entry with key when its box holds an int (no conversion);
// dflt otherwise.
int KeyObjects_get_int(const KeyObjects *ko, const char *key, int dflt);
// MRQ_Object_int_value of entry i: an int, atoi of a string, dflt for other types
// or an entry without a box.
int KeyObjects_get_int_at(const KeyObjects *ko, size_t i, int dflt);

// ---- Writing (the key is copied) ----

// Appends (key, o); o is adopted.
void KeyObjects_add(KeyObjects *ko, const char *key, MRQ_Object *o);
// Appends a new box {value, type}; value is adopted.
void KeyObjects_add_type(KeyObjects *ko, const char *key, void *value, int type);
void KeyObjects_add_int(KeyObjects *ko, const char *key, int v);
void KeyObjects_add_double(KeyObjects *ko, const char *key, double v);
void KeyObjects_add_string(KeyObjects *ko, const char *key, const char *s);
// Appends a box of MRQ_Type_new_str(text, type): int (atoi), double (atof) or a
// string copy; other types end the process.
void KeyObjects_add_by_string(KeyObjects *ko, const char *key, const char *text, int type);
// First entry with key: an int box takes v in place, a box of another type is
// given a new int (old value released); otherwise an int entry is appended.
void KeyObjects_set_int(KeyObjects *ko, const char *key, int v);
// The same for doubles.
void KeyObjects_set_double(KeyObjects *ko, const char *key, double v);
// Appends MRQ_Object_clone of every entry ko2 holds when the call begins (ko2 may be ko).
void KeyObjects_append_KeyObjects(KeyObjects *ko, const KeyObjects *ko2);
// Appends every entry of kv with MRQ_Type_duplicate of its value.
void KeyObjects_append_KeyValues(KeyObjects *ko, const MRQ_KeyValues *kv);

// ---- Output ----

// "key=value" for each entry, joined by ", "; no newline.
void KeyObjects_fprint(const KeyObjects *ko, FILE *fp);
// Debug dump on MOVRA_ERR: "[i] key=..." and "[i] type=..." per entry; a type id
// above 43 prints a FATAL ERROR line and aborts.
void KeyObjects_check_validity(const KeyObjects *ko);
