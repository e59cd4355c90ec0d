// Layouts of a network's nodes: a circle with sizes by children count, uniform
// random positions in a rectangle (dSFMT 19937, seeded), fitting the present
// positions into a rectangle, and sizes and depths by hub rank or by a numeric
// node property; with the hub and ranking records and their comparators.
//
// Sizes go through MRQ_Node_set_size (truncated to whole numbers). Layout
// arguments come as an optional MRQ_KeyValues list (NULL keeps the defaults); an
// unknown or malformed argument ends the process with an ERROR line naming its
// key. Local; no lock: one thread uses a network at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pointer_array.h"

struct MRQ_KeyValues;
struct MRQ_Network;

// Hub record: a node with its children and parent counts.
struct MRQ_Network_int_t {
  int32_t index;
  int32_t children;
  int32_t parents;
};

// Ranking record: a node with a value.
struct MRQ_Network_double_t {
  int32_t index;
  double value;
};

// Node k at (500 + 350 cos a, 400 + 350 sin a), a = 1.570796325 + k 6.283185307 / N;
// size 10 + (30 / D) c_k, c_k its children count and D the largest (10 when D = 0).
void MRQ_Network_layout_circle(MRQ_Network *net);
// The given nodes (NULL: all) at uniform positions in [x1, x2) x [y1, y2); args
// "x1" 10, "x2" 640, "y1" 10, "y2" 480, "seed" 0. The same seed gives the same layout.
void MRQ_Network_layout_random(MRQ_Network *net, const MRQ_Array *nodes, MRQ_KeyValues *args);
// Maps the bounding box of the node positions onto [x1, x2] x [y1, y2], then
// shifts by (x, y); args "x1" 50, "x2" 900, "y1" 50, "y2" 600, "x" 0, "y" 0. An
// extent of 0 along an axis puts every node at the low bound of that axis.
void MRQ_Network_layout_fit(MRQ_Network *net, MRQ_KeyValues *args);
// Sizes by children count as the circle layout; depths 1, 2, ... by decreasing
// children count (ties keep node order); edge j gets depth N + 1 + j (all capped at 1000).
void MRQ_Network_layout_hub_size(MRQ_Network *net);
// Sizes 10 + (30 / M) v by the int or double node property key (M the largest
// value, at least 0; every node 10 when M is 0), 10 without the property; depths
// by decreasing value (nodes without it last); edges as the hub layout. Another
// property type ends the process before any node changes.
void MRQ_Network_layout_prop_node_size(MRQ_Network *net, const char *key);
// qsort comparators: more children first; larger value first.
int MRQ_Network_int_t_cmp(const void *a, const void *b);
int MRQ_Network_double_t_cmp(const void *a, const void *b);

namespace movra::network {

// One hub record per node, sorted by decreasing number of children; equal
// counts keep node order.
std::vector<MRQ_Network_int_t> sorted_hub_records(const MRQ_Network *net);
// Sorts ranking records by decreasing value; equal values keep their order.
void sort_ranking_records(std::vector<MRQ_Network_double_t> &records);

}  // namespace movra::network
