// Styling a network's drawing objects: the free drawing objects (text
// annotations) with the combined object index over nodes, edges and free
// objects, bulk setters of colour, size, line width and visibility, and the
// drawing order (bring to front).
//
// Combined object index: 0..N-1 the nodes' drawing objects, N..N+E-1 the edges'
// in edge order, N+E..N+E+X-1 the free objects in list order.
//
// Bulk setters take idx, an MRQ_IntArray of positions, or NULL for every element;
// positions outside their list are skipped. The network owns its free objects;
// objects handed out are borrowed. No lock: one thread uses a network at a time.
#pragma once

#include <cstddef>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

struct CSMLObject;
struct MRQ_Network;

// ---- Free drawing objects ----

// Appends obj (adopted), creating the list on first use.
void MRQ_Network_add_CSMLObject(MRQ_Network *net, CSMLObject *obj);
size_t MRQ_Network_num_CSMLObjects(const MRQ_Network *net);
// Free object j; NULL while the list is absent or when j is outside it.
CSMLObject *MRQ_Network_get_CSMLObject(const MRQ_Network *net, int j);
// Deletes every free object; the empty list stays.
void MRQ_Network_clear_CSMLObject(MRQ_Network *net);
// N + E + X.
size_t MRQ_Network_total_CSMLObjects(const MRQ_Network *net);
// The drawing object at combined index k (below the total); NULL for a free
// object while the list is absent.
CSMLObject *MRQ_Network_get_total_CSMLObject(const MRQ_Network *net, size_t k);

// ---- Bulk setters ----

// Fill and line colour of the selected nodes (clamped to 0..255).
void MRQ_Network_set_node_color(MRQ_Network *net, const MRQ_IntArray *idx, int r, int g, int b, int a);
// The same for the first node of each name in names; unknown names are skipped.
void MRQ_Network_set_node_color_by_names(MRQ_Network *net, const MRQ_StrArray *names, int r, int g, int b,
                                         int a);
// Width and height become size; the position moves by half the width change in
// both directions, so the node keeps its centre.
void MRQ_Network_set_node_size(MRQ_Network *net, const MRQ_IntArray *idx, int size);
void MRQ_Network_set_node_line_width(MRQ_Network *net, const MRQ_IntArray *idx, double width);
// Line colour of the selected edges (idx holds edge positions; clamped).
void MRQ_Network_set_edge_color(MRQ_Network *net, const MRQ_IntArray *idx, int r, int g, int b, int a);
// Visibility of the drawing objects at the selected combined indexes.
void MRQ_Network_set_visible(MRQ_Network *net, const MRQ_IntArray *idx, int visible);

// ---- Drawing order ----

// objs holds boxed drawing objects (type id 17) of net: they take depths 1..m in
// their former depth order, and every other object of net moves back by m
// (depths capped at 1000). objs is sorted in place; entries of another type
// count for the numbering but are skipped.
void MRQ_Network_move_front(MRQ_Network *net, ObjArray *objs);
// qsort comparator over slots of an ObjArray: boxed drawing objects by depth,
// smaller first; entries of other types after them.
int MRQ_Network_move_front_cmp(const void *a, const void *b);
// The same over boxed nodes (13) and edges (14) by their drawing objects' depth.
int MRQ_Network_move_front_cmp_old(const void *a, const void *b);
