#include "network/network_paths.h"

#include <vector>

#include "network/network.h"
#include "network/node_index_check.h"

namespace {

using movra::network::check_node_index;

// One step of a search: the neighbour at a position (-1 past the last one) and
// whether it is a parent (rather than a child) of the node it is reached from.
struct Step {
  int node;
  bool as_parent;
};

// Depth-first search from node to towards from over the neighbours that next()
// offers, with the search path kept in arrays instead of the call stack: every
// node holds its position among its neighbours (-1 while it is not on the path),
// a link to the node the search came from, and how it was reached. record()
// receives the path whenever the search first stands on from at an acceptable
// depth; link[x] leads from x back towards to, as_parent[x] says how x was reached.
template <class Next, class Record>
void search_paths(const MRQ_Network *net, int from, int to, int maxlen, int exact, bool needs_edge, Next next,
                  Record record) {
  const size_t n = MRQ_Network_num_nodes(net);
  std::vector<int> position(n, -1);
  std::vector<int> link(n, -1);
  std::vector<bool> as_parent(n, true);
  int current = to;
  int depth = 0;
  while (current != -1) {
    const int pos = ++position[current];
    const bool at_from = current == from;
    if (pos == 0 && at_from && (!needs_edge || depth > 0) && (!exact || depth == maxlen))
      record(link, as_parent);
    // No simple path passes from twice, so nothing more is found beyond it.
    const Step step = (depth == maxlen || at_from) ? Step{-1, true} : next(current, pos);
    if (step.node < 0) {
      position[current] = -1;
      depth--;
      current = link[current];
    } else if (position[step.node] < 0) {  // a node on the path is passed over
      link[step.node] = current;
      as_parent[step.node] = step.as_parent;
      depth++;
      current = step.node;
    }
  }
}

}  // namespace

MRQ_Array *MRQ_Network_collect_paths_index(const MRQ_Network *net, int from, int to, int maxlen, int exact) {
  MRQ_Array *paths = MRQ_Array_new();
  if (to == -1) return paths;
  check_node_index(net, from, "MRQ_Network_collect_paths_index");
  check_node_index(net, to, "MRQ_Network_collect_paths_index");
  auto next = [net](int v, int pos) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, v);
    return Step{static_cast<size_t>(pos) < parents->size ? parents->data[pos] : -1, true};
  };
  auto record = [&](const std::vector<int> &link, const std::vector<bool> &) {
    MRQ_IntArray *path = MRQ_IntArray_new();
    for (int x = from; x != -1; x = link[x]) MRQ_IntArray_add(path, x);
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
    if (k < parents->size) return Step{parents->data[k], true};
    if (parents_only || k - parents->size >= children[v].size) return Step{-1, true};
    return Step{children[v].data[k - parents->size], false};
  };
  // Each step from x to its link y is the edge x -> y when x was reached as a
  // parent of y, else y -> x.
  auto record = [&](const std::vector<int> &link, const std::vector<bool> &as_parent) {
    for (int x = from; link[x] != -1; x = link[x]) {
      const int y = link[x];
      MRQ_IntArray_add(pairs, as_parent[static_cast<size_t>(x)] ? x : y);
      MRQ_IntArray_add(pairs, as_parent[static_cast<size_t>(x)] ? y : x);
    }
  };
  search_paths(net, from, to, maxlen, exact, true, next, record);
  return pairs;
}
