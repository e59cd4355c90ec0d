/*
 * Computes measures of a whole network from the parent lists it stores, and builds a ChildBlock
 * where a search must also follow edges from parent to child. Components come from breadth-first
 * searches over both directions, and betweenness from one breadth-first search per source along
 * child edges. For the rank properties, records are sorted first and then fed through RankWalk,
 * which turns the order into ranks with ties. The gen_prop functions store their results on the
 * nodes' drawing objects, while the others leave the network unchanged.
 */
#include "network/network_measures.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "core/int_queue.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "network/child_block.h"
#include "network/csml_object.h"
#include "network/layout.h"
#include "network/network.h"

namespace {

using movra::network::ChildBlock;
using movra::network::sort_ranking_records;
using movra::network::sorted_hub_records;

const MRQ_IntArray *parents_of(const MRQ_Network *net, size_t i) {
  return MRQ_Network_get_parent_indexes(net, static_cast<int>(i));
}

CSMLObject *node_obj(const MRQ_Network *net, size_t i) {
  return static_cast<MRQ_Node *>(net->nodes->data[i])->obj;
}

// Ranks of values walked in sorted order: a value that differs from the one
// before takes its position + 1, equal values share the rank of the first.
template <class Value>
class RankWalk {
 public:
  // before_all must differ from the first value walked; if they were equal, next would return the
  // initial rank 0. Callers pass a value below any that can occur.
  explicit RankWalk(Value before_all) : previous_(before_all) {}
  // Equal values must be adjacent. For 5, 3, 3, 1 the second 3 leaves rank_ at 2 while position_
  // moves on to 3, so 1 gets rank 4.
  int next(Value v) {
    if (v != previous_) {
      previous_ = v;
      rank_ = position_ + 1;
    }
    position_++;
    return rank_;
  }

 private:
  Value previous_;
  int position_ = 0;
  int rank_ = 0;
};

}  // namespace

MRQ_Array *MRQ_Network_connected_components(const MRQ_Network *net) {
  MRQ_Array *components = MRQ_Array_new();
  const size_t n = MRQ_Network_num_nodes(net);
  if (n == 0) return components;
  const ChildBlock children(net);
  std::vector<bool> visited(n, false);
  // Moves only forward across the whole call, so finding the start nodes costs one pass over the
  // nodes in total.
  size_t lowest_unvisited = 0;
  while (lowest_unvisited < n) {
    MRQ_IntArray *list = MRQ_IntArray_new();
    MRQ_IntArray_add(list, static_cast<int>(lowest_unvisited));
    visited[lowest_unvisited] = true;
    auto visit = [&](int u) {
      // A node is marked when it is appended, not when the cursor reaches it, so a node with
      // several listed neighbours still enters the list once.
      if (visited[static_cast<size_t>(u)]) return;
      visited[static_cast<size_t>(u)] = true;
      MRQ_IntArray_add(list, u);
    };
    // The list itself is the breadth-first queue.
    for (size_t cursor = 0; cursor < list->size; cursor++) {
      const int v = list->data[cursor];
      const MRQ_IntArray *parents = parents_of(net, static_cast<size_t>(v));
      for (size_t m = 0; m < parents->size; m++) visit(parents->data[m]);
      const MRQ_IntArray &kids = children.of(v);
      for (size_t m = 0; m < kids.size; m++) visit(kids.data[m]);
    }
    MRQ_Array_add(components, list);
    while (lowest_unvisited < n && visited[lowest_unvisited]) lowest_unvisited++;
  }
  return components;
}

void MRQ_Network_get_hub_list(const MRQ_Network *net, int *out) {
  const std::vector<MRQ_Network_int_t> hubs = sorted_hub_records(net);
  for (size_t k = 0; k < hubs.size(); k++) out[k] = hubs[k].index;
}

// Child counts are never negative, so -1 cannot tie with the first hub.
void MRQ_Network_gen_prop_hub_rank(MRQ_Network *net) {
  RankWalk<int> ranks(-1);
  for (const MRQ_Network_int_t &hub : sorted_hub_records(net)) {
    const int rank = ranks.next(hub.children);
    CSMLObject *obj = node_obj(net, static_cast<size_t>(hub.index));
    CSMLObject_set_property_int(obj, "hubness", hub.children);
    CSMLObject_set_property_int(obj, "hubness.rank", rank);
  }
}

void MRQ_Network_gen_prop_hubness(MRQ_Network *net) { MRQ_Network_gen_prop_hub_rank(net); }

// Nodes are matched by index, so the same graph with its nodes in another order gives 0. Sorting
// copies makes parent lists such as [2, 0] and [0, 2] equal without touching either network.
int MRQ_Network_compare_structure(const MRQ_Network *a, const MRQ_Network *b) {
  const size_t n = MRQ_Network_num_nodes(a);
  if (n != MRQ_Network_num_nodes(b) || MRQ_Network_num_edges(a) != MRQ_Network_num_edges(b)) return 0;
  for (size_t i = 0; i < n; i++) {
    const MRQ_IntArray *pa = parents_of(a, i);
    const MRQ_IntArray *pb = parents_of(b, i);
    std::vector<int> x(pa->data, pa->data + pa->size);
    std::vector<int> y(pb->data, pb->data + pb->size);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    if (x != y) return 0;
  }
  return 1;
}

double MRQ_Network_calc_score(const MRQ_Network *net, const MRQ_Network_Scorer *scorer) {
  double total = 0.0;
  const size_t n = MRQ_Network_num_nodes(net);
  for (size_t i = 0; i < n; i++) {
    const MRQ_IntArray *parents = parents_of(net, i);
    // The scorer gets the network's own parent array, not a copy.
    const double local =
        scorer->local_score(scorer->ctx, static_cast<int>(i), parents->data, static_cast<int>(parents->size));
    total += local;
    fprintf(MOVRA_ERR, "[%d] %f\n", static_cast<int>(i), local);
  }
  return total;
}

// Brandes' method: each source s gets a forward search that counts shortest paths, then a backward
// pass that shares out dependencies. With edges 0->1, 0->2, 1->3 and 2->3 and s = 0, paths[3] is
// 2, so nodes 1 and 2 each gain 1/2 * (1 + 0) = 0.5.
void MRQ_Network_calc_betweenness(const MRQ_Network *net, double *cb) {
  const size_t n = MRQ_Network_num_nodes(net);
  std::fill(cb, cb + n, 0.0);
  if (n == 0) return;
  const ChildBlock children(net);
  IntQueue *queue = IntQueue_new();
  MRQ_IntArray *stack = MRQ_IntArray_new();
  MRQ_IntArray *predecessors = MRQ_IntArray_new_ar(n, 1);
  // Path counts as doubles: they can pass any integer range, and a count is
  // never 0 for a node that has predecessors.
  std::vector<double> paths(n);
  std::vector<int> distance(n);
  std::vector<double> dependency(n);
  for (size_t s = 0; s < n; s++) {
    MRQ_IntArray_clear(stack);
    for (size_t i = 0; i < n; i++) MRQ_IntArray_clear(&predecessors[i]);
    std::fill(paths.begin(), paths.end(), 0.0);
    // -1 marks a node not yet reached from s.
    std::fill(distance.begin(), distance.end(), -1);
    paths[s] = 1.0;
    distance[s] = 0;
    IntQueue_clear(queue);
    IntQueue_enqueue(queue, static_cast<int>(s));
    int v = 0;
    while (IntQueue_dequeue(queue, &v) == 0) {
      // Nodes are pushed in order of non-decreasing distance, so the backward pass pops the
      // farthest first.
      MRQ_IntArray_push(stack, v);
      const MRQ_IntArray &kids = children.of(v);
      for (size_t m = 0; m < kids.size; m++) {
        const int w = kids.data[m];
        if (distance[w] < 0) {
          IntQueue_enqueue(queue, w);
          distance[w] = distance[v] + 1;
        }
        // Also true for a node found just above, so its first path is counted here too; later hits
        // add further paths of the same length.
        if (distance[w] == distance[v] + 1) {
          paths[w] += paths[v];
          MRQ_IntArray_add(&predecessors[w], v);
        }
      }
    }
    std::fill(dependency.begin(), dependency.end(), 0.0);
    while (stack->size > 0) {
      const int w = MRQ_IntArray_pop(stack);
      const MRQ_IntArray &pred = predecessors[w];
      for (size_t m = 0; m < pred.size; m++) {
        const int u = pred.data[m];
        // dependency[w] is final by now, because every node that adds to it lies farther from s
        // and was popped earlier. paths[w] is at least 1 for a node with predecessors.
        dependency[u] += (paths[u] / paths[w]) * (1.0 + dependency[w]);
      }
      // The source is an endpoint of its paths, not an intermediate node, so it gains nothing from
      // its own search.
      if (static_cast<size_t>(w) != s) cb[w] += dependency[w];
    }
  }
  MRQ_IntArray_delete_ar(predecessors, n);
  MRQ_IntArray_delete(stack);
  IntQueue_delete(queue);
}

void MRQ_Network_gen_prop_betweenness(MRQ_Network *net) {
  const size_t n = MRQ_Network_num_nodes(net);
  std::vector<double> cb(n);
  MRQ_Network_calc_betweenness(net, cb.data());
  std::vector<MRQ_Network_double_t> records(n);
  for (size_t i = 0; i < n; i++) {
    CSMLObject_set_property_double(node_obj(net, i), "betweenness", cb[i]);
    records[i] = {static_cast<int32_t>(i), cb[i]};
  }
  // RankWalk needs the greatest value first and equal values side by side. Betweenness is never
  // negative, so -DBL_MAX below cannot match the first record, and only exactly equal doubles
  // share a rank.
  sort_ranking_records(records);
  RankWalk<double> ranks(-DBL_MAX);
  for (const MRQ_Network_double_t &r : records)
    CSMLObject_set_property_int(node_obj(net, static_cast<size_t>(r.index)), "betweenness.rank",
                                ranks.next(r.value));
}
