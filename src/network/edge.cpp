/*
 * Builds, copies and frees edge records, and forwards nearly all other work to the drawing object
 * each edge owns. Properties, line colour, line width and depth live in that object, so the record
 * itself holds just three pointers. Property readers fetch a box from the object's list and unwrap
 * it to a bare value pointer, while writers box a value or pass it on. The end points are plain
 * pointers that must outlive any call that reads a name through them.
 */
#include "network/edge.h"

#include <cstdlib>

#include "core/object.h"
#include "core/out_of_memory.h"
#include "core/type_table.h"
#include "network/csml_object.h"
#include "network/node.h"

MRQ_Edge *MRQ_Edge_new(MRQ_Node *parent, MRQ_Node *child) {
  // malloc runs no constructor, so each of the three fields has to be assigned below before the
  // edge is handed out.
  MRQ_Edge *e = movra::allocated(static_cast<MRQ_Edge *>(malloc(sizeof(MRQ_Edge))));
  e->parent = parent;
  e->child = child;
  e->obj = CSMLObject_new();
  CSMLObject_set_type(e->obj, 3);
  CSMLObject_set_line_width(e->obj, 1.0);
  return e;
}

void MRQ_Edge_delete(MRQ_Edge *e) {
  // The object goes first because its pointer is read from the record; e itself must not be NULL.
  CSMLObject_delete(e->obj);
  free(e);
}

// The copy still points at the source's nodes, so it needs new end points before it can serve a
// network with other nodes.
MRQ_Edge *MRQ_Edge_clone(const MRQ_Edge *e) {
  MRQ_Edge *copy = movra::allocated(static_cast<MRQ_Edge *>(malloc(sizeof(MRQ_Edge))));
  copy->parent = e->parent;
  copy->child = e->child;
  copy->obj = CSMLObject_clone(e->obj);
  return copy;
}

MRQ_Node *MRQ_Edge_get_parent(const MRQ_Edge *e) { return e->parent; }
MRQ_Node *MRQ_Edge_parent(const MRQ_Edge *e) { return e->parent; }
MRQ_Node *MRQ_Edge_get_child(const MRQ_Edge *e) { return e->child; }
MRQ_Node *MRQ_Edge_child(const MRQ_Edge *e) { return e->child; }
void MRQ_Edge_set_parent(MRQ_Edge *e, MRQ_Node *n) { e->parent = n; }
void MRQ_Edge_set_child(MRQ_Edge *e, MRQ_Node *n) { e->child = n; }

void MRQ_Edge_set(MRQ_Edge *e, MRQ_Node *parent, MRQ_Node *child) {
  e->parent = parent;
  e->child = child;
}

const char *MRQ_Edge_parent_name(const MRQ_Edge *e) { return MRQ_Node_name(e->parent); }
const char *MRQ_Edge_child_name(const MRQ_Edge *e) { return MRQ_Node_name(e->child); }

void MRQ_Edge_add_property(MRQ_Edge *e, const char *key, int type, void *value) {
  CSMLObject_add_property(e->obj, key, MRQ_Object_new_value(value, type));
}

void MRQ_Edge_add_property_Object(MRQ_Edge *e, const char *key, MRQ_Object *o) {
  CSMLObject_add_property(e->obj, key, o);
}

void MRQ_Edge_add_property_int(MRQ_Edge *e, const char *key, int v) {
  CSMLObject_add_property_int(e->obj, key, v);
}

void MRQ_Edge_add_property_double(MRQ_Edge *e, const char *key, double v) {
  CSMLObject_add_property_double(e->obj, key, v);
}

void MRQ_Edge_add_property_string(MRQ_Edge *e, const char *key, const char *s) {
  CSMLObject_add_property_string(e->obj, key, s);
}

void MRQ_Edge_set_property_double(MRQ_Edge *e, const char *key, double v) {
  CSMLObject_set_property_double(e->obj, key, v);
}

void MRQ_Edge_add_properties(MRQ_Edge *e, const MRQ_KeyValues *kv) {
  CSMLObject_append_properties_KeyValues(e->obj, kv);
}

void *MRQ_Edge_get_property_value(const MRQ_Edge *e, size_t i) {
  const MRQ_Object *o = CSMLObject_get_property_value(e->obj, i);
  return o ? MRQ_Object_ptr(o) : nullptr;
}

// Only the first entry with the key is examined, so a later one of the wanted type stays hidden
// behind a first one of another type.
void *MRQ_Edge_get_property_with_type(const MRQ_Edge *e, const char *key, int type) {
  const MRQ_Object *o = CSMLObject_get_property(e->obj, key);
  return o ? MRQ_Object_get(o, type) : nullptr;
}

size_t MRQ_Edge_get_property_size(const MRQ_Edge *e) { return CSMLObject_num_properties(e->obj); }

const char *MRQ_Edge_get_property_key(const MRQ_Edge *e, size_t i) {
  return CSMLObject_get_property_key(e->obj, i);
}

int MRQ_Edge_get_property_type(const MRQ_Edge *e, size_t i) {
  return CSMLObject_get_property_type(e->obj, i);
}

// The type must match exactly: an int property 3 yields dflt, not 3.0.
double MRQ_Edge_get_property_double(const MRQ_Edge *e, const char *key, double dflt) {
  const void *v = MRQ_Edge_get_property_with_type(e, key, MRQ_TYPE_DOUBLE);
  return v ? *static_cast<const double *>(v) : dflt;
}

int MRQ_Edge_find_property_key(const MRQ_Edge *e, const char *key) {
  return CSMLObject_find_property(e->obj, key);
}
int MRQ_Edge_find_property(const MRQ_Edge *e, const char *key) {
  return CSMLObject_find_property(e->obj, key);
}

// A result of -1 is ambiguous, since a stored -1 looks the same as an unsupported type. Text
// without a leading number gives 0, not -1.
int MRQ_Edge_get_property_int_index(const MRQ_Edge *e, size_t i) {
  return CSMLObject_get_property_int_at(e->obj, i, -1);
}

void MRQ_Edge_clear_properties(MRQ_Edge *e) { CSMLObject_clear_properties(e->obj); }

void MRQ_Edge_print_properties(const MRQ_Edge *e, FILE *fp) { CSMLObject_fprint_properties(e->obj, fp); }

int MRQ_Edge_print_property_value(const MRQ_Edge *e, const char *key, FILE *fp) {
  return CSMLObject_fprint_property_value(e->obj, key, fp);
}

CSMLObject *MRQ_Edge_get_CSMLObject(const MRQ_Edge *e) { return e->obj; }

void MRQ_Edge_set_color(MRQ_Edge *e, int r, int g, int b, int a) {
  CSMLObject_set_line_color_RGB(e->obj, r, g, b, a);
}

void MRQ_Edge_get_color_expr(const MRQ_Edge *e, char *buf) { CSMLObject_get_line_color_expr(e->obj, buf); }
void MRQ_Edge_set_line_width(MRQ_Edge *e, double w) { CSMLObject_set_line_width(e->obj, w); }
double MRQ_Edge_get_line_width(const MRQ_Edge *e) { return CSMLObject_get_line_width(e->obj); }
void MRQ_Edge_set_depth(MRQ_Edge *e, int d) { CSMLObject_set_depth(e->obj, d); }
int MRQ_Edge_get_depth(const MRQ_Edge *e) { return CSMLObject_get_depth(e->obj); }
