/*
 * Manages the drawing record behind nodes, edges and free annotations, and writes a text
 * annotation as CSML. The property list and the two colour records start as NULL and are created
 * by the first call that writes to them; readers test for NULL and fall back to a default instead
 * of creating anything. Property calls are thin forwards to the KeyObjects list, and colour calls
 * to the Color functions. Cloning and deletion must treat all three owned pointers alike, so a new
 * owned field needs a line in both.
 */
#include "network/csml_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/key_objects.h"
#include "core/log.h"
#include "core/object.h"
#include "core/out_of_memory.h"
#include "core/type_table.h"
#include "network/csml_namespaces.h"
#include "network/xml_text.h"

namespace {

// The type value that selects the node defaults in the two colour text functions.
constexpr int kNodeType = 2;
constexpr int kMaxDepth = 1000;

// The property list, created on first use.
KeyObjects *properties_of(CSMLObject *obj) {
  // Writers go through this helper; readers use obj->properties directly so that a query never
  // allocates a list.
  if (!obj->properties) obj->properties = KeyObjects_new();
  return obj->properties;
}

// Takes the address of the field so that a new record is stored in the object itself. It starts as
// opaque black, but the setters that call this overwrite all four components at once.
Color *color_record(Color **slot) {
  if (!*slot) *slot = Color_new();
  return *slot;
}

// The extra byte copies the terminating NUL. The buffer size is not checked here; the caller must
// supply enough room.
void copy_text(const std::string &text, char *buf) { memcpy(buf, text.c_str(), text.size() + 1); }

}  // namespace

CSMLObject *CSMLObject_new() {
  // Zeroed memory gives the documented zero fields and leaves the three owned pointers NULL, which
  // the rest of the code reads as "not set yet". Only the non-zero defaults are assigned below.
  CSMLObject *obj = movra::allocated(static_cast<CSMLObject *>(calloc(1, sizeof(CSMLObject))));
  obj->width = 100.0;
  obj->height = 30.0;
  obj->line_width = 1.0;
  obj->visible = 1;
  return obj;
}

void CSMLObject_delete(CSMLObject *obj) {
  if (!obj) return;
  // The owned parts go before the record, since their pointers are stored in it.
  KeyObjects_delete(obj->properties);
  Color_delete(obj->fill_color);
  Color_delete(obj->line_color);
  free(obj);
}

CSMLObject *CSMLObject_clone(const CSMLObject *obj) {
  if (!obj) return nullptr;
  CSMLObject *copy = movra::allocated(static_cast<CSMLObject *>(malloc(sizeof(CSMLObject))));
  *copy = *obj;
  // The struct copy above also copied the three owned pointers. Each must be replaced by its own
  // duplicate, otherwise deleting one object would free memory the other still uses.
  copy->properties = KeyObjects_clone(obj->properties);
  copy->fill_color = Color_clone(obj->fill_color);
  copy->line_color = Color_clone(obj->line_color);
  return copy;
}

void CSMLObject_set_type(CSMLObject *obj, int type) { obj->type = type; }
int CSMLObject_get_type(const CSMLObject *obj) { return obj->type; }
void CSMLObject_set_CSO_type(CSMLObject *obj, int code) { obj->CSO_type = code; }
int CSMLObject_get_CSO_type(const CSMLObject *obj) { return obj->CSO_type; }
const char *CSMLObject_get_CSO_type_name(const CSMLObject *obj) { return CSOType_name(obj->CSO_type); }

void CSMLObject_set_position(CSMLObject *obj, double x, double y) {
  obj->x = x;
  obj->y = y;
}

void CSMLObject_move_position(CSMLObject *obj, double dx, double dy) {
  obj->x += dx;
  obj->y += dy;
}

double CSMLObject_get_position_x(const CSMLObject *obj) { return obj->x; }
double CSMLObject_get_position_y(const CSMLObject *obj) { return obj->y; }
// Takes a whole number although the field is a double, and leaves the position alone;
// CSMLObject_set_size_move accepts fractions and keeps the centre.
void CSMLObject_set_width(CSMLObject *obj, int w) { obj->width = w; }
void CSMLObject_set_height(CSMLObject *obj, int h) { obj->height = h; }
double CSMLObject_get_width(const CSMLObject *obj) { return obj->width; }
double CSMLObject_get_height(const CSMLObject *obj) { return obj->height; }

void CSMLObject_set_size_move(CSMLObject *obj, double w, double h) {
  // The shift needs the old size, so it must come before the two assignments. Going from 100 x 30
  // at 0 0 to 60 x 50 moves the position by 20 and -10, and the centre stays at 50 15.
  CSMLObject_move_position(obj, 0.5 * (obj->width - w), 0.5 * (obj->height - h));
  obj->width = w;
  obj->height = h;
}

// Copies the components without clamping, unlike the RGB setters. The object keeps its own record,
// so c stays the caller's and may change or be freed afterwards.
void CSMLObject_set_fill_color(CSMLObject *obj, const Color *c) {
  Color_set(color_record(&obj->fill_color), c);
}
void CSMLObject_set_line_color(CSMLObject *obj, const Color *c) {
  Color_set(color_record(&obj->line_color), c);
}

void CSMLObject_set_fill_color_RGB(CSMLObject *obj, int r, int g, int b, int a) {
  Color_set_RGB(color_record(&obj->fill_color), r, g, b, a);
}

void CSMLObject_set_line_color_RGB(CSMLObject *obj, int r, int g, int b, int a) {
  Color_set_RGB(color_record(&obj->line_color), r, g, b, a);
}

void CSMLObject_set_line_width(CSMLObject *obj, double w) { obj->line_width = w; }
double CSMLObject_get_line_width(const CSMLObject *obj) { return obj->line_width; }
// Only the upper end is limited: 1500 becomes 1000, while a negative depth is kept as it is.
void CSMLObject_set_depth(CSMLObject *obj, int d) { obj->depth = std::min(d, kMaxDepth); }
int CSMLObject_get_depth(const CSMLObject *obj) { return obj->depth; }
void CSMLObject_set_visible(CSMLObject *obj, int visible) { obj->visible = visible; }
int CSMLObject_get_visible(const CSMLObject *obj) { return obj->visible; }

// The default is chosen at each call and not stored, so an object without a record follows later
// changes of its type. A node without a fill gives opaque blue, any other type a fully transparent
// fill.
std::string CSMLObject_fill_color_text(const CSMLObject *obj) {
  if (obj->fill_color) return Color_text(obj->fill_color);
  return obj->type == kNodeType ? "0 0 255 255" : "0 0 0 0";
}

// Works like the fill text, but objects other than nodes fall back to opaque black, so their lines
// are visible without a colour being set.
std::string CSMLObject_line_color_text(const CSMLObject *obj) {
  if (obj->line_color) return Color_text(obj->line_color);
  return obj->type == kNodeType ? "0 0 255 255" : "0 0 0 255";
}

void CSMLObject_get_fill_color_expr(const CSMLObject *obj, char *buf) {
  copy_text(CSMLObject_fill_color_text(obj), buf);
}

void CSMLObject_get_line_color_expr(const CSMLObject *obj, char *buf) {
  copy_text(CSMLObject_line_color_text(obj), buf);
}

// Position, size, fill colour and text come from the object; depth, visibility, font and outline
// are fixed values in the markup. The caller writes the enclosing element, as only its inner
// elements are produced here.
void CSMLObject_put_CSML(const CSMLObject *obj, FILE *fp) {
  const char *text = "";
  // Without a list the text is silently empty. With a list, a missing or non-string "text" entry
  // logs a message and the markup is still written in full with empty text, so the output stays
  // well formed.
  if (obj->properties) {
    const MRQ_Object *o = KeyObjects_get(obj->properties, "text");
    if (o && MRQ_Object_type(o) == MRQ_TYPE_STRING)
      text = static_cast<const char *>(MRQ_Object_ptr(o));
    else
      fprintf(MOVRA_ERR, "NULL!\n");
  }
  fprintf(fp, "<csml:viewProperty>\n");
  fprintf(fp, "<csml:position position=\"rotation:0.0\" positionID=\"default\" x=\"%f\" y=\"%f\"/>\n", obj->x,
          obj->y);
  fprintf(fp, "<csml:shape depth=\"0\" shapeID=\"default\" visible=\"true\">\n");
  fprintf(fp, "<csml:toolSpecificGraphics>\n");
  fprintf(fp, "<fig:figure xmlns:fig=\"%s\">\n", CSML_GRAPHICS_NS);
  fprintf(fp, "<fig:textArea arcRatio=\"5\" depth=\"0\"");
  // Falls back to a transparent fill for every type, nodes included, so it does not use
  // CSMLObject_fill_color_text. The temporary string lives until fprintf returns, which keeps the
  // c_str pointer valid.
  fprintf(fp, " fillColor=\"%s\"", obj->fill_color ? Color_text(obj->fill_color).c_str() : "0 0 0 0");
  fprintf(fp,
          " fontName=\"Lucida Grande\" fontSize=\"16\" fontStyle=\"plain\" outlineColor=\"0 0 255 255\" "
          "outlineDash=\"\" outlineWidth=\"2.0\" ");
  fprintf(fp, "size=\"%f %f\" ", obj->width, obj->height);
  fprintf(fp, "spacing=\"0.0\" textColor=\"0 0 0 255\" visible=\"true\">");
  // The property may contain characters such as & or <, which would break the document if written
  // raw.
  MRQ_XML_fputs_escaped(text, fp);
  fprintf(fp, "</fig:textArea>\n");
  fprintf(fp, "</fig:figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  fprintf(fp, "<csml:animationProperty/>\n<csml:biologicalProperty/>\n<csml:comments/>\n");
}

void CSMLObject_check_validity(const CSMLObject *obj) {
  if (!obj->properties) {
    fprintf(MOVRA_ERR, "CSMLObject_check_validity(): NULL\n");
    return;
  }
  KeyObjects_check_validity(obj->properties);
  fprintf(MOVRA_ERR, "CSMLObject_check_validity(): Validated\n");
}

size_t CSMLObject_num_properties(const CSMLObject *obj) {
  return obj->properties ? KeyObjects_size(obj->properties) : 0;
}

// Empties the list but keeps it, so the pointer stays non-NULL and later code sees an empty list,
// not a missing one.
void CSMLObject_clear_properties(CSMLObject *obj) {
  if (obj->properties) KeyObjects_clear(obj->properties);
}

void CSMLObject_add_property(CSMLObject *obj, const char *key, MRQ_Object *o) {
  KeyObjects_add(properties_of(obj), key, o);
}

void CSMLObject_add_property_int(CSMLObject *obj, const char *key, int v) {
  KeyObjects_add_int(properties_of(obj), key, v);
}

void CSMLObject_add_property_double(CSMLObject *obj, const char *key, double v) {
  KeyObjects_add_double(properties_of(obj), key, v);
}

void CSMLObject_add_property_string(CSMLObject *obj, const char *key, const char *s) {
  KeyObjects_add_string(properties_of(obj), key, s);
}

void CSMLObject_set_property_int(CSMLObject *obj, const char *key, int v) {
  KeyObjects_set_int(properties_of(obj), key, v);
}

void CSMLObject_set_property_double(CSMLObject *obj, const char *key, double v) {
  KeyObjects_set_double(properties_of(obj), key, v);
}

// Returns the object's own box, not a copy: the caller must not free it, and it can be used only
// while the entry exists.
MRQ_Object *CSMLObject_get_property(const CSMLObject *obj, const char *key) {
  return obj->properties ? KeyObjects_get(obj->properties, key) : nullptr;
}

const char *CSMLObject_get_property_key(const CSMLObject *obj, size_t i) {
  return obj->properties ? KeyObjects_get_key(obj->properties, i) : nullptr;
}

MRQ_Object *CSMLObject_get_property_value(const CSMLObject *obj, size_t i) {
  return obj->properties ? KeyObjects_get_value(obj->properties, i) : nullptr;
}

int CSMLObject_get_property_type(const CSMLObject *obj, size_t i) {
  return KeyObjects_get_type(obj->properties, i);
}

int CSMLObject_get_property_int(const CSMLObject *obj, const char *key, int dflt) {
  return obj->properties ? KeyObjects_get_int(obj->properties, key, dflt) : dflt;
}

int CSMLObject_get_property_int_at(const CSMLObject *obj, size_t i, int dflt) {
  return obj->properties ? KeyObjects_get_int_at(obj->properties, i, dflt) : dflt;
}

int CSMLObject_find_property(const CSMLObject *obj, const char *key) {
  return obj->properties ? KeyObjects_find(obj->properties, key) : -1;
}

// The old list is deleted before the new one is stored, so ko must be a different list. From here
// on the object frees it.
void CSMLObject_set_properties(CSMLObject *obj, KeyObjects *ko) {
  KeyObjects_delete(obj->properties);
  obj->properties = ko;
}

void CSMLObject_append_properties_KeyValues(CSMLObject *obj, const MRQ_KeyValues *kv) {
  KeyObjects_append_KeyValues(properties_of(obj), kv);
}

// dst and src must be different objects, because dst is emptied before the entries of src are
// read. If neither has a list, none is created.
void CSMLObject_copy_properties(CSMLObject *dst, const CSMLObject *src) {
  CSMLObject_clear_properties(dst);
  if (src->properties) KeyObjects_append_KeyObjects(properties_of(dst), src->properties);
}

void CSMLObject_fprint_properties(const CSMLObject *obj, FILE *fp) {
  if (obj->properties) KeyObjects_fprint(obj->properties, fp);
}

// When the key is absent nothing is written, so the caller can use the 0 to print a placeholder of
// its own.
int CSMLObject_fprint_property_value(const CSMLObject *obj, const char *key, FILE *fp) {
  const MRQ_Object *o = CSMLObject_get_property(obj, key);
  if (!o) return 0;
  MRQ_Object_fprint(o, fp);
  return 1;
}
