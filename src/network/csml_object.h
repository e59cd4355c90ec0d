// CSMLObject: the drawing object of a node, an edge or a free annotation:
// position, size, colours, line width, depth, visibility, the CSML entity type
// code, and the element's typed properties (a KeyObjects list).
//
// Ownership: an object owns its property list and its two colour records, all
// created on first use and freed by CSMLObject_delete. Keys handed in are copied;
// boxes and lists handed in are adopted; boxes and keys handed out stay the
// object's. Objects are malloc'd records. No lock: one thread uses an object at
// a time. Property indexes must be below CSMLObject_num_properties (not tested).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "network/color.h"

struct KeyObjects;
struct MRQ_KeyValues;
struct MRQ_Object;

struct CSMLObject {
  int32_t type;            // 0 free object, 2 node, 3 edge
  KeyObjects *properties;  // NULL until the first add or set
  double x, y;             // position
  double width, height;
  Color *fill_color;  // NULL until the first fill setter
  Color *line_color;  // NULL until the first line setter
  double line_width;
  int32_t depth;    // smaller is in front; never above 1000
  int32_t visible;  // non-zero: visible
  int32_t CSO_type;
};

// ---- Construction and plain fields ----

// Type 0, position 0 0, size 100 x 30, no colours, line width 1, depth 0,
// visible, CSO type 0, no properties.
CSMLObject *CSMLObject_new();
void CSMLObject_delete(CSMLObject *obj);  // NULL allowed
// Deep copy owned by the caller; NULL for NULL. Property values must be int,
// double or string (others end the process).
CSMLObject *CSMLObject_clone(const CSMLObject *obj);
void CSMLObject_set_type(CSMLObject *obj, int type);
int CSMLObject_get_type(const CSMLObject *obj);
void CSMLObject_set_CSO_type(CSMLObject *obj, int code);
int CSMLObject_get_CSO_type(const CSMLObject *obj);
const char *CSMLObject_get_CSO_type_name(const CSMLObject *obj);
void CSMLObject_set_position(CSMLObject *obj, double x, double y);
void CSMLObject_move_position(CSMLObject *obj, double dx, double dy);
double CSMLObject_get_position_x(const CSMLObject *obj);
double CSMLObject_get_position_y(const CSMLObject *obj);
void CSMLObject_set_width(CSMLObject *obj, int w);
void CSMLObject_set_height(CSMLObject *obj, int h);
double CSMLObject_get_width(const CSMLObject *obj);
double CSMLObject_get_height(const CSMLObject *obj);
// Resizes to w x h about the centre: the position moves by half the size change.
void CSMLObject_set_size_move(CSMLObject *obj, double w, double h);
// The colour record (created on first use) takes c's components.
void CSMLObject_set_fill_color(CSMLObject *obj, const Color *c);
void CSMLObject_set_line_color(CSMLObject *obj, const Color *c);
// The colour record (created on first use) is set with Color_set_RGB (clamped).
void CSMLObject_set_fill_color_RGB(CSMLObject *obj, int r, int g, int b, int a);
void CSMLObject_set_line_color_RGB(CSMLObject *obj, int r, int g, int b, int a);
void CSMLObject_set_line_width(CSMLObject *obj, double w);
double CSMLObject_get_line_width(const CSMLObject *obj);
// Stores min(d, 1000).
void CSMLObject_set_depth(CSMLObject *obj, int d);
int CSMLObject_get_depth(const CSMLObject *obj);
void CSMLObject_set_visible(CSMLObject *obj, int visible);
int CSMLObject_get_visible(const CSMLObject *obj);
// The colour text: the record's "r g b a", or without a record the default of
// the object's type (fill: "0 0 255 255" for nodes, "0 0 0 0" otherwise; line:
// "0 0 255 255" for nodes, "0 0 0 255" otherwise).
std::string CSMLObject_fill_color_text(const CSMLObject *obj);
std::string CSMLObject_line_color_text(const CSMLObject *obj);
// The same texts written into buf, which holds at least COLOR_EXPR_SIZE bytes.
void CSMLObject_get_fill_color_expr(const CSMLObject *obj, char *buf);
void CSMLObject_get_line_color_expr(const CSMLObject *obj, char *buf);
// Writes the body of a text annotation showing the string property "text"
// (escaped for XML); "NULL!" on MOVRA_ERR when a property list lacks it.
void CSMLObject_put_CSML(const CSMLObject *obj, FILE *fp);
// Debug dump of the property list on MOVRA_ERR (KeyObjects_check_validity).
void CSMLObject_check_validity(const CSMLObject *obj);

// ---- Properties (first entry with a key wins; readers answer without a list) ----

size_t CSMLObject_num_properties(const CSMLObject *obj);
void CSMLObject_clear_properties(CSMLObject *obj);
// Appends (key, o); o is adopted.
void CSMLObject_add_property(CSMLObject *obj, const char *key, MRQ_Object *o);
void CSMLObject_add_property_int(CSMLObject *obj, const char *key, int v);
void CSMLObject_add_property_double(CSMLObject *obj, const char *key, double v);
void CSMLObject_add_property_string(CSMLObject *obj, const char *key, const char *s);
void CSMLObject_set_property_int(CSMLObject *obj, const char *key, int v);
void CSMLObject_set_property_double(CSMLObject *obj, const char *key, double v);
MRQ_Object *CSMLObject_get_property(const CSMLObject *obj, const char *key);
const char *CSMLObject_get_property_key(const CSMLObject *obj, size_t i);
MRQ_Object *CSMLObject_get_property_value(const CSMLObject *obj, size_t i);
int CSMLObject_get_property_type(const CSMLObject *obj, size_t i);
int CSMLObject_get_property_int(const CSMLObject *obj, const char *key, int dflt);
int CSMLObject_get_property_int_at(const CSMLObject *obj, size_t i, int dflt);
int CSMLObject_find_property(const CSMLObject *obj, const char *key);
// Deletes the present list and adopts ko (NULL allowed).
void CSMLObject_set_properties(CSMLObject *obj, KeyObjects *ko);
// Appends every entry of kv with a duplicated value; kv stays the caller's.
void CSMLObject_append_properties_KeyValues(CSMLObject *obj, const MRQ_KeyValues *kv);
// dst's list is emptied, then receives clones of src's entries.
void CSMLObject_copy_properties(CSMLObject *dst, const CSMLObject *src);
void CSMLObject_fprint_properties(const CSMLObject *obj, FILE *fp);
// Prints the value of the first entry with key and returns 1; 0 when absent.
int CSMLObject_fprint_property_value(const CSMLObject *obj, const char *key, FILE *fp);
