#include "network/subnetwork.h"

#include <vector>

#include "core/log.h"
#include "core/pointer_array.h"
#include "network/child_block.h"
#include "network/network.h"
#include "network/network_paths.h"
#include "network/node_index_check.h"

namespace {

using movra::network::check_node_index;
using movra::network::ChildBlock;

void check_node_indexes(const MRQ_Network *net, const MRQ_IntArray *list, const char *function) {
  for (size_t k = 0; k < list->size; k++) check_node_index(net, list->data[k], function);
}

// A new network under construction from source nodes, with the index map from
// source nodes to their clones (-1 while a node has none).
class Subnetwork {
 public:
  explicit Subnetwork(const MRQ_Network *src)
      : src_(src), dst_(MRQ_Network_new()), new_index_(MRQ_Network_num_nodes(src), -1) {}

  MRQ_Network *result() const { return dst_; }
  bool has(int v) const { return new_index_[static_cast<size_t>(v)] >= 0; }
  int index_of(int v) const { return new_index_[static_cast<size_t>(v)]; }

  // The index of v's clone, cloning v first when it has none.
  int take(int v) {
    if (!has(v)) {
      new_index_[static_cast<size_t>(v)] = static_cast<int>(MRQ_Network_num_nodes(dst_));
      MRQ_Network_add_node(dst_, MRQ_Node_clone(MRQ_Network_get_node(src_, v)));
    }
    return index_of(v);
  }

  // Clones the nodes of sel in order, each once; returns sel without repeats.
  std::vector<int> take_selection(const MRQ_IntArray *sel) {
    std::vector<int> selected;
    for (size_t k = 0; k < sel->size; k++)
      if (!has(sel->data[k])) {
        take(sel->data[k]);
        selected.push_back(sel->data[k]);
      }
    return selected;
  }

  // A clone of the source edge p -> c (properties kept) between the clones of p
  // and c, which must exist; nothing when they are joined already.
  void copy_edge(int p, int c) {
    const int np = index_of(p);
    const int nc = index_of(c);
    if (MRQ_Network_check_edge_index(dst_, np, nc)) return;
    MRQ_Network_add_edge_at(dst_, MRQ_Edge_clone(MRQ_Network_get_edge_index(src_, p, c)), np, nc);
  }

  // A new plain edge between the clones of p and c, once.
  void join(int p, int c) { MRQ_Network_add_edge_index(dst_, index_of(p), index_of(c)); }

 private:
  const MRQ_Network *src_;
  MRQ_Network *dst_;
  std::vector<int> new_index_;
};

}  // namespace

MRQ_Network *MRQ_Network_subnetwork_index(const MRQ_Network *net, const MRQ_IntArray *sel) {
  check_node_indexes(net, sel, "MRQ_Network_subnetwork_index");
  Subnetwork sub(net);
  const std::vector<int> selected = sub.take_selection(sel);
  for (int c : selected) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, c);
    for (size_t m = 0; m < parents->size; m++)
      if (sub.has(parents->data[m])) sub.copy_edge(parents->data[m], c);
  }
  return sub.result();
}

MRQ_Network *MRQ_Network_subnetwork_index_dist(const MRQ_Network *net, const MRQ_IntArray *sel, int dist) {
  check_node_indexes(net, sel, "MRQ_Network_subnetwork_index_dist");
  Subnetwork sub(net);
  const std::vector<int> selected = sub.take_selection(sel);
  for (int target : selected)
    for (int source : selected) {
      MRQ_Array *paths = MRQ_Network_collect_paths_index(net, source, target, dist, 0);
      for (size_t j = 0; j < paths->size; j++) {
        const MRQ_IntArray *path = static_cast<const MRQ_IntArray *>(paths->data[j]);
        for (size_t m = 1; m < path->size; m++) {
          sub.take(path->data[m]);
          sub.join(path->data[m - 1], path->data[m]);
        }
      }
      MRQ_Array_delete_allf(paths, [](void *p) { MRQ_IntArray_delete(static_cast<MRQ_IntArray *>(p)); });
    }
  return sub.result();
}

MRQ_Network *MRQ_Network_subnetwork_index_collect(const MRQ_Network *net, const MRQ_IntArray *seeds,
                                                  int dist) {
  if (dist < 0)
    MRQ_fatal("ERROR: MRQ_Network_subnetwork_index_collect(): Invalid distance specified (dist = %d)\n",
              dist);
  check_node_indexes(net, seeds, "MRQ_Network_subnetwork_index_collect");
  Subnetwork sub(net);
  std::vector<bool> expanded(MRQ_Network_num_nodes(net), false);
  std::vector<int> frontier(seeds->data, seeds->data + seeds->size);
  std::vector<int> next;
  const ChildBlock children(net);
  for (int step = 0; step < dist; step++) {
    next.clear();
    for (int v : frontier) {
      if (expanded[static_cast<size_t>(v)]) continue;
      expanded[static_cast<size_t>(v)] = true;
      sub.take(v);
      const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, v);
      for (size_t m = 0; m < parents->size; m++) {
        const int p = parents->data[m];
        // A self-loop has its one end expanded right now: it is copied here.
        if (p == v) sub.copy_edge(v, v);
        if (expanded[static_cast<size_t>(p)]) continue;
        sub.take(p);
        next.push_back(p);
        sub.copy_edge(p, v);
      }
      const MRQ_IntArray &kids = children.of(v);
      for (size_t m = 0; m < kids.size; m++) {
        const int c = kids.data[m];
        if (expanded[static_cast<size_t>(c)]) continue;
        sub.take(c);
        next.push_back(c);
        sub.copy_edge(v, c);
      }
    }
    frontier.swap(next);
  }
  return sub.result();
}
