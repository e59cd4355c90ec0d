/*
 * Implements the node record as two owned strings plus one owned drawing object, and forwards
 * nearly everything visual to that object. Geometry, colours, depth and typed properties are all
 * kept there, so a node has no second copy to hold in step. Creation and cloning fill all three
 * fields of the malloc'd record, which deletion relies on when it releases them. Renaming frees
 * the old string, so a pointer obtained earlier from the name or alias getter must not be used
 * afterwards.
 */
#include "network/node.h"

#include <cstdlib>

#include "core/key_objects.h"
#include "core/key_values.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "network/csml_object.h"

namespace {

// The old string is freed before s is read, so s must not point into the string held in the slot.
// A slot holding NULL is fine, since free ignores it.
void replace_string(char **slot, const char *s) {
  free(*slot);
  *slot = MRQ_Str_copy(s);
}

}  // namespace

MRQ_Node *MRQ_Node_new(const char *name, const char *alias) {
  MRQ_Node *node = movra::allocated(static_cast<MRQ_Node *>(malloc(sizeof(MRQ_Node))));
  node->name = MRQ_Str_copy(name);
  node->alias = MRQ_Str_copy(alias);
  node->obj = CSMLObject_new();
  CSMLObject_set_type(node->obj, 2);
  CSMLObject_set_CSO_type(node->obj, 1);
  CSMLObject_set_line_width(node->obj, 2.0);
  CSMLObject_set_height(node->obj, 10);
  CSMLObject_set_width(node->obj, 10);
  return node;
}

// The node itself must not be NULL, because its fields are read before the record is freed.
void MRQ_Node_delete(MRQ_Node *node) {
  free(node->name);
  free(node->alias);
  CSMLObject_delete(node->obj);
  free(node);
}

MRQ_Node *MRQ_Node_clone(const MRQ_Node *node) {
  MRQ_Node *copy = movra::allocated(static_cast<MRQ_Node *>(malloc(sizeof(MRQ_Node))));
  copy->name = MRQ_Str_copy(node->name);
  copy->alias = MRQ_Str_copy(node->alias);
  copy->obj = CSMLObject_clone(node->obj);
  return copy;
}

CSMLObject *MRQ_Node_get_CSMLObject(const MRQ_Node *node) { return node->obj; }
const char *MRQ_Node_name(const MRQ_Node *node) { return node->name; }
const char *MRQ_Node_alias(const MRQ_Node *node) { return node->alias; }
void MRQ_Node_set_name(MRQ_Node *node, const char *s) { replace_string(&node->name, s); }
void MRQ_Node_set_alias(MRQ_Node *node, const char *s) { replace_string(&node->alias, s); }
void MRQ_Node_set_position(MRQ_Node *node, double x, double y) { CSMLObject_set_position(node->obj, x, y); }
void MRQ_Node_move_position(MRQ_Node *node, double dx, double dy) {
  CSMLObject_move_position(node->obj, dx, dy);
}
double MRQ_Node_get_position_x(const MRQ_Node *node) { return CSMLObject_get_position_x(node->obj); }
double MRQ_Node_get_position_y(const MRQ_Node *node) { return CSMLObject_get_position_y(node->obj); }
void MRQ_Node_set_fill_color(MRQ_Node *node, const Color *c) { CSMLObject_set_fill_color(node->obj, c); }
void MRQ_Node_set_line_color(MRQ_Node *node, const Color *c) { CSMLObject_set_line_color(node->obj, c); }

void MRQ_Node_set_color(MRQ_Node *node, int r, int g, int b, int a) {
  CSMLObject_set_fill_color_RGB(node->obj, r, g, b, a);
  CSMLObject_set_line_color_RGB(node->obj, r, g, b, a);
}

void MRQ_Node_get_color_expr(const MRQ_Node *node, char *buf) {
  CSMLObject_get_fill_color_expr(node->obj, buf);
}
void MRQ_Node_get_line_color_expr(const MRQ_Node *node, char *buf) {
  CSMLObject_get_line_color_expr(node->obj, buf);
}

// Truncating once gives width and height the same whole number: 12.9 makes the node 12 x 12.
void MRQ_Node_set_size(MRQ_Node *node, double s) {
  const int whole = static_cast<int>(s);
  CSMLObject_set_width(node->obj, whole);
  CSMLObject_set_height(node->obj, whole);
}

void MRQ_Node_set_size_move(MRQ_Node *node, double s) {
  // Both offsets need the old width and height, so they are computed before the resize. Growing a
  // 10 x 10 node to 20 gives dx = dy = -5: a corner at (100, 100) moves to (95, 95) and the centre
  // stays at (105, 105).
  const double dx = 0.5 * (CSMLObject_get_width(node->obj) - s);
  const double dy = 0.5 * (CSMLObject_get_height(node->obj) - s);
  MRQ_Node_set_size(node, s);
  CSMLObject_move_position(node->obj, dx, dy);
}

// The height is not consulted, so copying a node's size through this getter and MRQ_Node_set_size
// yields a square even when the source is not one.
double MRQ_Node_get_size(const MRQ_Node *node) { return CSMLObject_get_width(node->obj); }
void MRQ_Node_set_line_width(MRQ_Node *node, double w) { CSMLObject_set_line_width(node->obj, w); }
double MRQ_Node_get_line_width(const MRQ_Node *node) { return CSMLObject_get_line_width(node->obj); }
void MRQ_Node_set_depth(MRQ_Node *node, int d) { CSMLObject_set_depth(node->obj, d); }
int MRQ_Node_get_depth(const MRQ_Node *node) { return CSMLObject_get_depth(node->obj); }

MRQ_Object *MRQ_Node_get_property(const MRQ_Node *node, const char *key) {
  return CSMLObject_get_property(node->obj, key);
}

void MRQ_Node_set_properties(MRQ_Node *node, MRQ_KeyValues *kv) {
  // The new list is built from kv first, as kv is gone after the next call; the caller must not
  // use or delete it again.
  CSMLObject_set_properties(node->obj, KeyObjects_new_KeyValues(kv));
  MRQ_KeyValues_delete(kv);
}

void MRQ_Node_copy_properties(MRQ_Node *dst, const MRQ_Node *src) {
  CSMLObject_copy_properties(dst->obj, src->obj);
}
