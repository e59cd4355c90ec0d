// MRQ_Node: a named network node (gene) with a display alias and its drawing
// object, which also holds the node's typed properties.
//
// Ownership: a node owns copies of its two strings and its drawing object; the
// network that holds a node owns it (MRQ_Network_add_node). Strings and boxes
// handed out are borrowed. Nodes are malloc'd records. No lock: one thread uses
// a node at a time.
#pragma once

#include <cstdint>

struct Color;
struct CSMLObject;
struct MRQ_KeyValues;
struct MRQ_Object;

struct MRQ_Node {
  char *name;       // lookup identity; names need not be unique
  char *alias;      // display label
  CSMLObject *obj;  // owned
};

// New node with copies of name and alias (NULL stays NULL) and a drawing object
// of type 2 (node), CSO type 1, line width 2, 10 x 10.
MRQ_Node *MRQ_Node_new(const char *name, const char *alias);
void MRQ_Node_delete(MRQ_Node *node);
// Copies of the strings and of the drawing object (properties: int, double or
// string values only). The caller owns it.
MRQ_Node *MRQ_Node_clone(const MRQ_Node *node);
CSMLObject *MRQ_Node_get_CSMLObject(const MRQ_Node *node);
const char *MRQ_Node_name(const MRQ_Node *node);
const char *MRQ_Node_alias(const MRQ_Node *node);
void MRQ_Node_set_name(MRQ_Node *node, const char *s);
void MRQ_Node_set_alias(MRQ_Node *node, const char *s);
void MRQ_Node_set_position(MRQ_Node *node, double x, double y);
void MRQ_Node_move_position(MRQ_Node *node, double dx, double dy);
double MRQ_Node_get_position_x(const MRQ_Node *node);
double MRQ_Node_get_position_y(const MRQ_Node *node);
void MRQ_Node_set_fill_color(MRQ_Node *node, const Color *c);
void MRQ_Node_set_line_color(MRQ_Node *node, const Color *c);
// Fill and line colour both (r, g, b, a), clamped to 0..255.
void MRQ_Node_set_color(MRQ_Node *node, int r, int g, int b, int a);
// Colour texts into buf (at least COLOR_EXPR_SIZE bytes); "0 0 255 255" unset.
void MRQ_Node_get_color_expr(const MRQ_Node *node, char *buf);
void MRQ_Node_get_line_color_expr(const MRQ_Node *node, char *buf);
// Width and height both s truncated toward zero.
void MRQ_Node_set_size(MRQ_Node *node, double s);
// The same, about the centre: the position moves by half the size change.
void MRQ_Node_set_size_move(MRQ_Node *node, double s);
// The width.
double MRQ_Node_get_size(const MRQ_Node *node);
void MRQ_Node_set_line_width(MRQ_Node *node, double w);
double MRQ_Node_get_line_width(const MRQ_Node *node);
// Stores min(d, 1000).
void MRQ_Node_set_depth(MRQ_Node *node, int d);
int MRQ_Node_get_depth(const MRQ_Node *node);
// First property with key (borrowed), NULL when absent.
MRQ_Object *MRQ_Node_get_property(const MRQ_Node *node, const char *key);
// Replaces the whole property list by one built from kv, then deletes kv.
void MRQ_Node_set_properties(MRQ_Node *node, MRQ_KeyValues *kv);
// dst's properties become copies of src's.
void MRQ_Node_copy_properties(MRQ_Node *dst, const MRQ_Node *src);
