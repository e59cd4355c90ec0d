// MRQ_Edge: a directed edge from a parent node to a child node, with its
// drawing object, whose property list holds the edge's typed properties.
//
// Ownership: an edge owns its drawing object only; the two node pointers are
// borrowed from the network that holds the edge. A network owns the edges it
// accepted (MRQ_Network_add_edge). Keys handed in are copied, values and boxes
// adopted; keys, values and boxes handed out are borrowed. Edges are malloc'd
// records. No lock. Property indexes must be below the property count.
#pragma once

#include <cstddef>
#include <cstdio>

struct CSMLObject;
struct MRQ_KeyValues;
struct MRQ_Node;
struct MRQ_Object;

struct MRQ_Edge {
  MRQ_Node *parent;  // borrowed
  MRQ_Node *child;   // borrowed
  CSMLObject *obj;   // owned
};

// New edge with a drawing object of type 3 (edge) and line width 1.
MRQ_Edge *MRQ_Edge_new(MRQ_Node *parent, MRQ_Node *child);
// Frees the drawing object and the record, never the nodes.
void MRQ_Edge_delete(MRQ_Edge *e);
// Same node pointers, a copy of the drawing object (int, double, string
// properties only). The caller owns it.
MRQ_Edge *MRQ_Edge_clone(const MRQ_Edge *e);
MRQ_Node *MRQ_Edge_get_parent(const MRQ_Edge *e);
MRQ_Node *MRQ_Edge_parent(const MRQ_Edge *e);
MRQ_Node *MRQ_Edge_get_child(const MRQ_Edge *e);
MRQ_Node *MRQ_Edge_child(const MRQ_Edge *e);
// The setters change the pointers only; use them before the edge joins a network.
void MRQ_Edge_set_parent(MRQ_Edge *e, MRQ_Node *n);
void MRQ_Edge_set_child(MRQ_Edge *e, MRQ_Node *n);
void MRQ_Edge_set(MRQ_Edge *e, MRQ_Node *parent, MRQ_Node *child);
const char *MRQ_Edge_parent_name(const MRQ_Edge *e);
const char *MRQ_Edge_child_name(const MRQ_Edge *e);

// ---- Properties (repeated keys are appended; the first entry with a key wins) ----

// Appends value (adopted) boxed with the type id.
void MRQ_Edge_add_property(MRQ_Edge *e, const char *key, int type, void *value);
void MRQ_Edge_add_property_Object(MRQ_Edge *e, const char *key, MRQ_Object *o);
void MRQ_Edge_add_property_int(MRQ_Edge *e, const char *key, int v);
void MRQ_Edge_add_property_double(MRQ_Edge *e, const char *key, double v);
void MRQ_Edge_add_property_string(MRQ_Edge *e, const char *key, const char *s);
// The first entry with key takes v (a box of another type becomes a double);
// appended when absent.
void MRQ_Edge_set_property_double(MRQ_Edge *e, const char *key, double v);
// Appends every entry of kv with a duplicated value; kv stays the caller's.
void MRQ_Edge_add_properties(MRQ_Edge *e, const MRQ_KeyValues *kv);
// Value pointer of property i; NULL without properties.
void *MRQ_Edge_get_property_value(const MRQ_Edge *e, size_t i);
// Value pointer of the first property with key when its type id is type, else NULL.
void *MRQ_Edge_get_property_with_type(const MRQ_Edge *e, const char *key, int type);
size_t MRQ_Edge_get_property_size(const MRQ_Edge *e);
const char *MRQ_Edge_get_property_key(const MRQ_Edge *e, size_t i);
int MRQ_Edge_get_property_type(const MRQ_Edge *e, size_t i);
// The double of the first property with key when it holds a double, else dflt.
double MRQ_Edge_get_property_double(const MRQ_Edge *e, const char *key, double dflt);
// Index of the first property with key, -1 when absent.
int MRQ_Edge_find_property_key(const MRQ_Edge *e, const char *key);
int MRQ_Edge_find_property(const MRQ_Edge *e, const char *key);
// Property i as an int: an int, atoi of a string, -1 for other types or without properties.
int MRQ_Edge_get_property_int_index(const MRQ_Edge *e, size_t i);
void MRQ_Edge_clear_properties(MRQ_Edge *e);
// "key=value" entries joined by ", "; nothing without properties.
void MRQ_Edge_print_properties(const MRQ_Edge *e, FILE *fp);
// Prints the value of the first property with key and returns 1; 0 when absent.
int MRQ_Edge_print_property_value(const MRQ_Edge *e, const char *key, FILE *fp);

// ---- Drawing ----

CSMLObject *MRQ_Edge_get_CSMLObject(const MRQ_Edge *e);
// The line colour (clamped).
void MRQ_Edge_set_color(MRQ_Edge *e, int r, int g, int b, int a);
// Line colour text into buf (at least COLOR_EXPR_SIZE bytes); "0 0 0 255" unset.
void MRQ_Edge_get_color_expr(const MRQ_Edge *e, char *buf);
void MRQ_Edge_set_line_width(MRQ_Edge *e, double w);
double MRQ_Edge_get_line_width(const MRQ_Edge *e);
// Stores min(d, 1000).
void MRQ_Edge_set_depth(MRQ_Edge *e, int d);
int MRQ_Edge_get_depth(const MRQ_Edge *e);
