#include "network/network_paths.h"

#include "network/graph_search.h"
#include "network/network.h"
#include "network/node_index_check.h"

namespace {

using movra::network::check_node_index;

// The simple paths from to back towards from over the neighbours next(v, k)
// offers; record(walk) receives each one that first stands on from at an
// acceptable depth, walk.link(x) leading from x back towards to. No simple path
// passes from twice, so the walk goes no further than from.
template <class Next, class Record>
void search_paths(const MRQ_Network *net, int from, int to, int maxlen, int exact, bool needs_edge, Next next,
                  Record record) {
  movra::graph::SimplePathWalk walk(MRQ_Network_num_nodes(net));
  walk.run(to, maxlen, next, [&](int v, int depth) {
    if (v != from) return false;
    if ((!needs_edge || depth > 0) && (!exact || depth == maxlen)) record(walk);
    return true;
  });
}

}  // namespace

MRQ_Array *MRQ_Network_collect_paths_index(const MRQ_Network *net, int from, int to, int maxlen, int exact) {
  MRQ_Array *paths = MRQ_Array_new();
  if (to == -1) return paths;
  check_node_index(net, from, "MRQ_Network_collect_paths_index");
  check_node_index(net, to, "MRQ_Network_collect_paths_index");
  auto next = [net](int v, int pos) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, v);
    return static_cast<size_t>(pos) < parents->size ? parents->data[pos] : -1;
  };
  auto record = [&](const movra::graph::SimplePathWalk &walk) {
    MRQ_IntArray *path = MRQ_IntArray_new();
    for (int x = from; x != -1; x = walk.link(x)) MRQ_IntArray_add(path, x);
    MRQ_Array_add(paths, path);
  };
  search_paths(net, from, to, maxlen, exact, false, next, record);
  return paths;
}

MRQ_IntArray *MRQ_Network_collect_udpaths_index(const MRQ_Network *net, const MRQ_IntArray *children,
                                                int from, int to, int maxlen, int exact, int parents_only) {
  MRQ_IntArray *pairs = MRQ_IntArray_new();
  if (to == -1) return pairs;
  check_node_index(net, from, "MRQ_Network_collect_udpaths_index");
  check_node_index(net, to, "MRQ_Network_collect_udpaths_index");
  // Positions run over the parents, then on into the node's child list.
  auto next = [&](int v, int pos) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, v);
    const size_t k = static_cast<size_t>(pos);
    if (k < parents->size) return parents->data[k];
    if (parents_only || k - parents->size >= children[v].size) return -1;
    return children[v].data[k - parents->size];
  };
  // Each step from x to its link y is the edge x -> y when y's position, the
  // place of x among y's neighbours, is in y's parent list, else y -> x.
  auto record = [&](const movra::graph::SimplePathWalk &walk) {
    for (int x = from; walk.link(x) != -1; x = walk.link(x)) {
      const int y = walk.link(x);
      const bool as_parent =
          static_cast<size_t>(walk.position(y)) < MRQ_Network_get_parent_indexes(net, y)->size;
      MRQ_IntArray_add(pairs, as_parent ? x : y);
      MRQ_IntArray_add(pairs, as_parent ? y : x);
    }
  };
  search_paths(net, from, to, maxlen, exact, true, next, record);
  return pairs;
}
