/*
 * Pairs a value pointer with a type id and lets the MRQ_Type_* functions do all work that depends
 * on the type, such as cloning, releasing and printing. The typed constructors clone or convert
 * their argument first and then box the result through MRQ_Object_new_value. The ObjArray
 * functions treat an MRQ_Array's untyped slots as box pointers, so such an array must hold nothing
 * but boxes.
 */
#include "core/object.h"

#include <cstdlib>

#include "core/out_of_memory.h"
#include "core/pointer_array.h"
#include "core/type_table.h"

MRQ_Object *MRQ_Object_new() {
  return movra::allocated(static_cast<MRQ_Object *>(calloc(1, sizeof(MRQ_Object))));
}

// When no box comes back, v is neither stored nor released and still belongs to the caller;
// ObjArray_add_type relies on this.
MRQ_Object *MRQ_Object_new_value(void *v, int type) {
  MRQ_Object *o = MRQ_Object_new();
  if (o) {
    o->value = v;
    o->type = type;
  }
  return o;
}

MRQ_Object *MRQ_Object_new_int(int v) { return MRQ_Object_new_value(MRQ_Type_int_clone(&v), MRQ_TYPE_INT); }

MRQ_Object *MRQ_Object_new_double(double v) {
  return MRQ_Object_new_value(MRQ_Type_double_clone(&v), MRQ_TYPE_DOUBLE);
}

MRQ_Object *MRQ_Object_new_string(const char *s) {
  return MRQ_Object_new_value(MRQ_Type_string_clone(s), MRQ_TYPE_STRING);
}

MRQ_Object *MRQ_Object_new_error(int code) {
  return MRQ_Object_new_value(MRQ_Type_int_clone(&code), MRQ_TYPE_ERROR);
}

MRQ_Object *MRQ_Object_new_by_string(const char *s, int type) {
  return MRQ_Object_new_value(MRQ_Type_from_str(type, s, nullptr), type);
}

// The value goes first because its pointer and type are read from the box. So o must not be NULL
// here, unlike in MRQ_Object_delete_ref.
void MRQ_Object_delete(MRQ_Object *o) {
  MRQ_Type_delete(o->value, o->type);
  free(o);
}

void MRQ_Object_delete_v(void *o) { MRQ_Object_delete(static_cast<MRQ_Object *>(o)); }

void MRQ_Object_delete_ref(MRQ_Object *o) { free(o); }

void MRQ_Object_release(MRQ_Object *o) {
  MRQ_Type_delete(o->value, o->type);
  o->value = nullptr;
  o->type = MRQ_TYPE_NULL;
}

MRQ_Object *MRQ_Object_clone(const MRQ_Object *o) {
  return MRQ_Object_new_value(MRQ_Type_clone(o->value, o->type), o->type);
}

// The old value is released before v is stored, so v must not be the value the box already holds.
void MRQ_Object_set(MRQ_Object *o, void *v, int type) {
  MRQ_Type_delete(o->value, o->type);
  o->value = v;
  o->type = type;
}

// The old type id is overwritten and not returned; a caller that needs it to release the old value
// must read it beforehand.
void *MRQ_Object_set_ret(MRQ_Object *o, void *v, int type) {
  void *old = o->value;
  o->value = v;
  o->type = type;
  return old;
}

void *MRQ_Object_pointer(const MRQ_Object *o) { return o->value; }

void *MRQ_Object_ptr(const MRQ_Object *o) { return o->value; }

// Ids must match exactly and nothing is converted: an INT box asked for DOUBLE gives NULL.
void *MRQ_Object_get(const MRQ_Object *o, int type) { return o->type == type ? o->value : nullptr; }

int MRQ_Object_type(const MRQ_Object *o) { return o->type; }

// dflt answers only a wrong type, not bad text: "12abc" gives 12 and "abc" gives 0. An ERROR box
// also gives dflt, though it holds an int.
int MRQ_Object_int_value(const MRQ_Object *o, int dflt) {
  if (o->type == MRQ_TYPE_INT) return *static_cast<const int *>(o->value);
  if (o->type == MRQ_TYPE_STRING) return atoi(static_cast<const char *>(o->value));
  return dflt;
}

double MRQ_Object_double_value(const MRQ_Object *o, double dflt) {
  if (o->type == MRQ_TYPE_DOUBLE) return *static_cast<const double *>(o->value);
  if (o->type == MRQ_TYPE_STRING) return atof(static_cast<const char *>(o->value));
  return dflt;
}

const char *MRQ_Object_type_name(const MRQ_Object *o) { return MRQ_Type_name(o->type); }

void MRQ_Object_fprint(const MRQ_Object *o, FILE *fp) { MRQ_Type_fprint_value(o->value, o->type, fp); }

// ---- ObjArray ----

ObjArray *ObjArray_new() { return MRQ_Array_new(); }

ObjArray *ObjArray_news(size_t n) { return MRQ_Array_news(n); }

void ObjArray_delete(ObjArray *a) { MRQ_Array_delete(a); }

void ObjArray_delete_all(ObjArray *a) { MRQ_Array_delete_allf(a, MRQ_Object_delete_v); }

void ObjArray_delete_ref(ObjArray *a) {
  for (size_t i = 0; i < a->size; ++i) {
    const MRQ_Object *box = ObjArray_get(a, i);
    MRQ_Type_delete(box->value, box->type);
  }
}

// Each element gets a new box with its own cloned value, so the element types must be ones that
// MRQ_Type_clone supports.
ObjArray *ObjArray_clone(const ObjArray *a) {
  ObjArray *copy = MRQ_Array_news(a->size);
  if (!copy) return nullptr;
  for (size_t i = 0; i < a->size; ++i) ObjArray_add_copy(copy, ObjArray_get(a, i));
  return copy;
}

void ObjArray_clear(ObjArray *a) { MRQ_Array_clear(a); }

void ObjArray_clear_all(ObjArray *a) { MRQ_Array_clear_allf(a, MRQ_Object_delete_v); }

size_t ObjArray_size(const ObjArray *a) { return a->size; }

MRQ_Object *ObjArray_get(const ObjArray *a, size_t i) { return static_cast<MRQ_Object *>(a->data[i]); }

ObjArray *ObjArray_add(ObjArray *a, MRQ_Object *o) { return MRQ_Array_add(a, o); }

ObjArray *ObjArray_add_copy(ObjArray *a, const MRQ_Object *o) {
  MRQ_Object *copy = MRQ_Object_clone(o);
  if (MRQ_Array_add(a, copy)) return a;
  // Nobody else holds the copy, so box and value both go.
  MRQ_Object_delete(copy);
  return nullptr;
}

ObjArray *ObjArray_add_type(ObjArray *a, void *v, int type) {
  MRQ_Object *box = MRQ_Object_new_value(v, type);
  // The append is tried only with a real box; a NULL box goes straight to the failure path, where
  // free accepts it.
  if (box && MRQ_Array_add(a, box)) return a;
  MRQ_Object_delete_ref(box);  // v stays the caller's
  return nullptr;
}

void ObjArray_sort(ObjArray *a, int (*cmp)(const void *, const void *)) { MRQ_Array_sort(a, cmp); }
