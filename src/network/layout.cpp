/*
 * Writes positions, sizes and depths into the nodes of a network and depths into its edges. The
 * circle, random and fit functions place nodes; fit only rescales positions that are already
 * there, so it belongs after a step that sets them. The hub and property functions fill one small
 * record per node, sort the records stably, and turn each rank into a depth and each count or
 * value into a size. Children counts are derived from the parent lists, and layout arguments are
 * bound into local defaults before any node changes.
 */
#include "network/layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "core/dsfmt.h"
#include "core/log.h"
#include "core/object.h"
#include "core/option_binder.h"
#include "core/type_table.h"
#include "network/bound_options.h"
#include "network/network.h"

namespace {

// Ranks past the cap share one depth: with 1200 nodes, the nodes from 0-based rank 999 on and
// every edge all get 1000.
constexpr int kMaxDepth = 1000;

// No range check: i must be below nodes->size.
MRQ_Node *node_at(const MRQ_Network *net, size_t i) { return static_cast<MRQ_Node *>(net->nodes->data[i]); }

// c_k for every node, in one pass over the parent lists (a parent stands at most
// once in a list).
std::vector<int> children_counts(const MRQ_Network *net) {
  std::vector<int> counts(net->nodes->size, 0);
  for (size_t v = 0; v < net->parents->size; v++) {
    const MRQ_IntArray *list = static_cast<const MRQ_IntArray *>(net->parents->data[v]);
    // Each entry in list v is a parent of v, so it adds one child to that parent: lists {}, {0},
    // {0, 1} give counts 2, 1, 0. Entries index counts unchecked, so they must be valid node
    // indexes.
    for (size_t m = 0; m < list->size; m++) counts[static_cast<size_t>(list->data[m])]++;
  }
  return counts;
}

// 10 + (30 / D) c, the division first; 10 for every node when D is 0.
double hub_size(int children, int most) { return most == 0 ? 10.0 : 10.0 + (30.0 / most) * children; }

// Edge j gets depth N + 1 + j, capped.
void set_edge_depths_after_nodes(MRQ_Network *net) {
  // Starting at N + 1 keeps edges clear of the node depths 1 to N: with 5 nodes the edges get 6,
  // 7, 8 and so on, until the cap makes them meet.
  const size_t n = net->nodes->size;
  for (size_t j = 0; j < net->edges->size; j++)
    MRQ_Edge_set_depth(static_cast<MRQ_Edge *>(net->edges->data[j]),
                       static_cast<int>(std::min<size_t>(n + 1 + j, kMaxDepth)));
}

int depth_of_rank(size_t i) { return static_cast<int>(std::min<size_t>(i + 1, kMaxDepth)); }

// Binds args; an unknown or refused key ends the process naming the function.
void bind_layout_args(MRQ_KeyValues *args, MRQ_KeyValues_Option *table, const char *function) {
  // The table points at the caller's locals, which must hold their defaults before this call.
  const char *refused = MRQ_bind_options(args, table);
  if (refused) MRQ_fatal("ERROR: %s(): unknown argument specified: %s\n", function, refused);
}

// Turns a qsort-style comparator into the "less than" that the standard sort expects. Stability is
// what keeps ties in their earlier order, since the comparators do not look at the index.
template <class Record, class Cmp>
void sort_records(std::vector<Record> &records, Cmp cmp) {
  std::stable_sort(records.begin(), records.end(),
                   [cmp](const Record &a, const Record &b) { return cmp(&a, &b) < 0; });
}

}  // namespace

namespace movra::network {

std::vector<MRQ_Network_int_t> sorted_hub_records(const MRQ_Network *net) {
  const std::vector<int> counts = children_counts(net);
  std::vector<MRQ_Network_int_t> hubs(counts.size());
  for (size_t k = 0; k < counts.size(); k++)
    hubs[k] = {static_cast<int32_t>(k), counts[k], MRQ_Network_num_parents(net, static_cast<int>(k))};
  sort_records(hubs, MRQ_Network_int_t_cmp);
  return hubs;
}

void sort_ranking_records(std::vector<MRQ_Network_double_t> &records) {
  sort_records(records, MRQ_Network_double_t_cmp);
}

}  // namespace movra::network

void MRQ_Network_layout_circle(MRQ_Network *net) {
  const size_t n = net->nodes->size;
  // Besides the division by n, this protects the max_element call below, whose result must not be
  // dereferenced for an empty range.
  if (n == 0) return;
  // One full turn shared by n nodes, starting a quarter turn in: four nodes land near (500, 750),
  // (150, 400), (500, 50) and (850, 400).
  const double step = 6.283185307 / static_cast<double>(n);
  for (size_t k = 0; k < n; k++) {
    const double a = 1.570796325 + static_cast<double>(k) * step;
    MRQ_Node_set_position(node_at(net, k), 500 + 350 * cos(a), 400 + 350 * sin(a));
  }
  const std::vector<int> counts = children_counts(net);
  const int most = *std::max_element(counts.begin(), counts.end());
  // With a largest count of 3, a node with 1 child gets size 20 and one with 3 children gets 40.
  for (size_t k = 0; k < n; k++) MRQ_Node_set_size(node_at(net, k), hub_size(counts[k], most));
}

void MRQ_Network_layout_random(MRQ_Network *net, const MRQ_Array *nodes, MRQ_KeyValues *args) {
  double x1 = 10, x2 = 640, y1 = 10, y2 = 480;
  uint32_t seed = 0;
  MRQ_KeyValues_Option table[] = {
      {"x1", MRQ_TYPE_DOUBLE, &x1, nullptr},   {"x2", MRQ_TYPE_DOUBLE, &x2, nullptr},
      {"y1", MRQ_TYPE_DOUBLE, &y1, nullptr},   {"y2", MRQ_TYPE_DOUBLE, &y2, nullptr},
      {"seed", MRQ_TYPE_UINT, &seed, nullptr}, {nullptr, 0, nullptr, nullptr}};
  bind_layout_args(args, table, "MRQ_Network_layout_random");
  dsfmt_t state;
  // The generator state is local and seeded on each call, so no earlier call influences the
  // result.
  dsfmt_chk_init_gen_rand(&state, seed, 19937);
  // Bounds given in reverse are swapped, so the widths used below are not negative.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const MRQ_Array *targets = nodes ? nodes : net->nodes;
  // Each coordinate is one fused multiply-add, rounded once.
  for (size_t k = 0; k < targets->size; k++) {
    // The generator yields values in [1, 2), hence the - 1.0: a draw of 1.5 with the default
    // bounds gives x = 630 * 0.5 + 10 = 325. x is drawn before y for each node in list order;
    // changing that order changes the layout a seed produces.
    const double x = std::fma(x2 - x1, dsfmt_genrand_close1_open2(&state) - 1.0, x1);
    const double y = std::fma(y2 - y1, dsfmt_genrand_close1_open2(&state) - 1.0, y1);
    MRQ_Node_set_position(static_cast<MRQ_Node *>(targets->data[k]), x, y);
  }
}

void MRQ_Network_layout_fit(MRQ_Network *net, MRQ_KeyValues *args) {
  double x1 = 50, x2 = 900, y1 = 50, y2 = 600, x = 0, y = 0;
  MRQ_KeyValues_Option table[] = {
      {"x1", MRQ_TYPE_DOUBLE, &x1, nullptr}, {"x2", MRQ_TYPE_DOUBLE, &x2, nullptr},
      {"y1", MRQ_TYPE_DOUBLE, &y1, nullptr}, {"y2", MRQ_TYPE_DOUBLE, &y2, nullptr},
      {"x", MRQ_TYPE_DOUBLE, &x, nullptr},   {"y", MRQ_TYPE_DOUBLE, &y, nullptr},
      {nullptr, 0, nullptr, nullptr}};
  bind_layout_args(args, table, "MRQ_Network_layout_fit");
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const size_t n = net->nodes->size;
  // Inverted start values let the first node replace them all. With no nodes they stay inverted,
  // both scales become 0 and the second loop does nothing.
  double min_x = DBL_MAX, max_x = -DBL_MAX, min_y = DBL_MAX, max_y = -DBL_MAX;
  for (size_t k = 0; k < n; k++) {
    const MRQ_Node *node = node_at(net, k);
    min_x = std::min(min_x, MRQ_Node_get_position_x(node));
    max_x = std::max(max_x, MRQ_Node_get_position_x(node));
    min_y = std::min(min_y, MRQ_Node_get_position_y(node));
    max_y = std::max(max_y, MRQ_Node_get_position_y(node));
  }
  // A zero extent has no usable scale: such an axis collapses onto its low bound.
  const double sx = max_x > min_x ? (x2 - x1) / (max_x - min_x) : 0.0;
  // Each axis has its own scale, so proportions may change. For x from 100 to 300 and the default
  // bounds, sx is 850 / 200 = 4.25, and a node at 200 moves to 50 + 4.25 * 100 = 475.
  const double sy = max_y > min_y ? (y2 - y1) / (max_y - min_y) : 0.0;
  for (size_t k = 0; k < n; k++) {
    MRQ_Node *node = node_at(net, k);
    const double px = MRQ_Node_get_position_x(node);
    const double py = MRQ_Node_get_position_y(node);
    MRQ_Node_set_position(node, x + (x1 + sx * (px - min_x)), y + (y1 + sy * (py - min_y)));
  }
}

void MRQ_Network_layout_hub_size(MRQ_Network *net) {
  const std::vector<MRQ_Network_int_t> hubs = movra::network::sorted_hub_records(net);
  // Sorted by decreasing children count: the first record has the most.
  const int most = hubs.empty() ? 0 : hubs.front().children;
  for (size_t i = 0; i < hubs.size(); i++) {
    // Sorting moved the records, so the stored index leads back to the node. Counts 2, 0, 4 visit
    // nodes 2, 0, 1 with sizes 40, 25, 10 and depths 1, 2, 3.
    MRQ_Node *node = node_at(net, static_cast<size_t>(hubs[i].index));
    MRQ_Node_set_size(node, hub_size(hubs[i].children, most));
    MRQ_Node_set_depth(node, depth_of_rank(i));
  }
  set_edge_depths_after_nodes(net);
}

void MRQ_Network_layout_prop_node_size(MRQ_Network *net, const char *key) {
  const size_t n = net->nodes->size;
  std::vector<MRQ_Network_double_t> ranks(n);
  std::vector<bool> present(n, false);
  // Starting at 0 means negative values never set the scale.
  double most = 0.0;
  for (size_t k = 0; k < n; k++) {
    const MRQ_Object *o = MRQ_Node_get_property(node_at(net, k), key);
    // This lowest finite value sorts nodes without the property to the end. The separate present
    // flag, not this value, decides whether a node is scaled.
    double value = -DBL_MAX;
    if (o) {
      if (MRQ_Object_type(o) == MRQ_TYPE_INT)
        value = *static_cast<const int *>(MRQ_Object_ptr(o));
      else if (MRQ_Object_type(o) == MRQ_TYPE_DOUBLE)
        value = *static_cast<const double *>(MRQ_Object_ptr(o));
      else
        MRQ_fatal("FATAL ERROR: MRQ_Network_layout_prop_node_size(): Unsupported type: %s\n",
                  MRQ_Object_type_name(o));
      present[k] = true;
      most = std::max(most, value);
    }
    ranks[k] = {static_cast<int32_t>(k), value};
  }
  movra::network::sort_ranking_records(ranks);
  for (size_t i = 0; i < n; i++) {
    // present is still in node order after the sort, so it is read with the node index, not the
    // rank.
    const size_t k = static_cast<size_t>(ranks[i].index);
    MRQ_Node *node = node_at(net, k);
    // Without a positive largest value there is no scale: every node gets 10.
    const bool scaled = present[k] && most > 0.0;
    // With a largest value of 6, a value of 3 gives 25, and a negative value falls under the base
    // size: -2 gives 0.
    MRQ_Node_set_size(node, scaled ? 10.0 + (30.0 / most) * ranks[i].value : 10.0);
    MRQ_Node_set_depth(node, depth_of_rank(i));
  }
  set_edge_depths_after_nodes(net);
}

int MRQ_Network_int_t_cmp(const void *a, const void *b) {
  // Positive when b has more children, which puts b first. Counts are never negative, so the
  // subtraction cannot overflow.
  return static_cast<const MRQ_Network_int_t *>(b)->children -
         static_cast<const MRQ_Network_int_t *>(a)->children;
}

int MRQ_Network_double_t_cmp(const void *a, const void *b) {
  const double x = static_cast<const MRQ_Network_double_t *>(a)->value;
  const double y = static_cast<const MRQ_Network_double_t *>(b)->value;
  // Comparing instead of subtracting keeps fractional differences that a cast to int would lose:
  // 0.3 against 0.1 gives 0 - 1 = -1, so the larger value comes first.
  return (x < y) - (x > y);
}
