// MRQ_Object: a boxed value, one owned value pointer with its type id.
//
// The box owns its value and releases it through the type table (core/type_table.h)
// when the box is deleted or its value replaced. A box has no reference count: it
// belongs to whoever holds its pointer (a keyed object list, an edge's properties,
// an ObjArray). Boxes are malloc'd records, freed with free. The box functions
// report nothing of their own; their failures are those of the dispatch functions
// they call. No lock: one thread uses a box at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct MRQ_Object {
  void *value;   // owned; NULL in an empty box
  int32_t type;  // type id; 0 (NULL) in an empty box
};

// New empty box {NULL, 0}.
MRQ_Object *MRQ_Object_new();
// New box {v, type}; v is adopted.
MRQ_Object *MRQ_Object_new_value(void *v, int type);
MRQ_Object *MRQ_Object_new_int(int v);
MRQ_Object *MRQ_Object_new_double(double v);
// Holds a heap copy of s (type 5).
MRQ_Object *MRQ_Object_new_string(const char *s);
// Holds a heap int code with type 43 (ERROR), a type without a release operation.
MRQ_Object *MRQ_Object_new_error(int code);
// {MRQ_Type_from_str(type, s, NULL), type}.
MRQ_Object *MRQ_Object_new_by_string(const char *s, int type);
// Releases the value by its type, then frees the box.
void MRQ_Object_delete(MRQ_Object *o);
void MRQ_Object_delete_v(void *o);
// Frees the box only; the value stays with whoever else holds it. NULL allowed.
void MRQ_Object_delete_ref(MRQ_Object *o);
// Releases the value by its type and leaves the box empty.
void MRQ_Object_release(MRQ_Object *o);
// New box holding MRQ_Type_clone of the value (ids 1, 4, 5 only).
MRQ_Object *MRQ_Object_clone(const MRQ_Object *o);
// Releases the old value by its old type, then adopts v with type.
void MRQ_Object_set(MRQ_Object *o, void *v, int type);
// Adopts v with type and returns the old value unreleased; the caller owns it.
void *MRQ_Object_set_ret(MRQ_Object *o, void *v, int type);
void *MRQ_Object_pointer(const MRQ_Object *o);
void *MRQ_Object_ptr(const MRQ_Object *o);
// The value when the box's type equals type, else NULL.
void *MRQ_Object_get(const MRQ_Object *o, int type);
int MRQ_Object_type(const MRQ_Object *o);
// Type 1: the int; type 5: atoi of the text; any other type: dflt.
int MRQ_Object_int_value(const MRQ_Object *o, int dflt);
// Type 4: the double; type 5: atof of the text; any other type: dflt.
double MRQ_Object_double_value(const MRQ_Object *o, double dflt);
const char *MRQ_Object_type_name(const MRQ_Object *o);
// Text form of the value through the type table; no newline.
void MRQ_Object_fprint(const MRQ_Object *o, FILE *fp);
