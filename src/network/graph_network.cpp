/*
 * Translates edges between networks, data sets and graphs, where the same node may have a
 * different index on each side. Conversions to a data set's numbering first build a table from
 * network index to data-set index by name, then pass each edge through it. Conversions to a
 * network create nodes before the edges that refer to them by index. Stored parent indexes are
 * checked before they are used for a lookup or an edge.
 */
#include "network/graph_network.h"

#include <vector>

#include "core/log.h"
#include "network/graph_checks.h"

using movra::network::check_node_index;

namespace {

// Data-set node of each network node by name, -1 (with a warning) when absent.
std::vector<int> map_to_dataset(const MRQ_Network *net, const MRQ_Data *d) {
  const size_t n = MRQ_Network_num_nodes(net);
  std::vector<int> map(n, -1);
  for (size_t i = 0; i < n; i++) {
    const char *name = MRQ_Network_node_name(net, static_cast<int>(i));
    // A node without a name skips the lookup and is treated as not found.
    map[i] = name ? MRQ_Data_find_name(d, name) : -1;
    if (map[i] < 0) fprintf(MOVRA_ERR, "WARNING: not found: %s\n", name ? name : "(null)");
  }
  return map;
}

// Calls add(map[q], map[j]) for each mapped node j and each mapped parent q of
// it; a parent index outside the network ends the process naming function.
template <class Add>
void for_each_mapped_edge(const MRQ_Network *net, const std::vector<int> &map, const char *function,
                          Add add) {
  for (size_t j = 0; j < map.size(); j++) {
    if (map[j] < 0) continue;
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, static_cast<int>(j));
    for (size_t k = 0; k < parents->size; k++) {
      const int q = parents->data[k];
      // The check must precede the lookup below, as vector indexing does not test its range.
      check_node_index(q, map.size(), function);
      // An edge survives only if both ends are mapped. With map {5, -1, 2} and node 2 having
      // parents {0, 1}, the only call is add(5, 2).
      if (map[static_cast<size_t>(q)] >= 0) add(map[static_cast<size_t>(q)], map[j]);
    }
  }
}

// A negative count becomes 0, because a direct cast to size_t would turn it into a huge size.
size_t node_count(const MRQ_Data *d) { return d->p > 0 ? static_cast<size_t>(d->p) : 0; }

// The index of the node of the new network named like names' node i, created
// when absent.
int node_named_like(MRQ_Network *out, const MRQ_Network *names, int i) {
  check_node_index(i, MRQ_Network_num_nodes(names), "MRQ_Network_from_graph_network");
  const char *name = MRQ_Network_node_name(names, i);
  const int found = MRQ_Network_find_node_index(out, name);
  if (found >= 0) return found;
  MRQ_Network_add_node(out, MRQ_Node_new(name, MRQ_Network_node_alias(names, i)));
  // Relies on a new node being appended last, so its index is the node count less one.
  return static_cast<int>(MRQ_Network_num_nodes(out)) - 1;
}

}  // namespace

MRQ_Graph *MRQ_Network_graph(const MRQ_Network *net) {
  const size_t n = MRQ_Network_num_nodes(net);
  MRQ_Graph *g = MRQ_Graph_new(n);
  for (size_t j = 0; j < n; j++) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, static_cast<int>(j));
    for (size_t k = 0; k < parents->size; k++)
      MRQ_Graph_add_edge_nr(g, parents->data[k], static_cast<int>(j));
  }
  return g;
}

MRQ_Graph *MRQ_Network_graph_dataset(const MRQ_Network *net, const MRQ_Data *d) {
  const std::vector<int> map = map_to_dataset(net, d);
  MRQ_Graph *g = MRQ_Graph_new(node_count(d));
  for_each_mapped_edge(net, map, "MRQ_Network_graph_dataset",
                       [g](int q, int j) { MRQ_Graph_add_edge_nr(g, q, j); });
  return g;
}

AdjGraph *MRQ_Network_AdjGraph_dataset(const MRQ_Network *net, const MRQ_Data *d) {
  const std::vector<int> map = map_to_dataset(net, d);
  AdjGraph *g = AdjGraph_news(node_count(d));
  // Tested before the edges are visited, since the callback writes into the matrix.
  if (!g) return nullptr;
  for_each_mapped_edge(net, map, "MRQ_Network_AdjGraph_dataset",
                       [g](int q, int j) { AdjGraph_add_edge(g, q, j); });
  return g;
}

MRQ_Network *MRQ_Network_from_graph(MRQ_Graph *g, const MRQ_Data *d) {
  MRQ_Network *net = MRQ_Network_new();
  const size_t p = node_count(d);
  // Nodes are added in data-set order before any edge, because the edges below are given by index.
  for (size_t i = 0; i < p; i++)
    MRQ_Network_add_node(net, MRQ_Node_new(MRQ_Data_get_name(d, static_cast<int>(i)),
                                           MRQ_Data_get_alias(d, static_cast<int>(i))));
  for (size_t i = 0; i < g->n; i++) {
    MRQ_IntArray *parents = &g->parents[i];
    MRQ_IntArray_sort(parents);
    for (size_t k = 0; k < parents->size; k++) {
      check_node_index(parents->data[k], p, "MRQ_Network_from_graph");
      // Checked per edge and not up front, so g may have more nodes than d as long as the extra
      // ones have no edges. With p = 3 and five graph nodes, an empty list 4 passes, but a parent
      // in it ends the process.
      check_node_index(static_cast<long long>(i), p, "MRQ_Network_from_graph");
      MRQ_Network_add_edge_index(net, parents->data[k], static_cast<int>(i));
    }
  }
  return net;
}

MRQ_Network *MRQ_Network_from_graph_network(const MRQ_Graph *g, const MRQ_Network *names) {
  MRQ_Network *out = MRQ_Network_new();
  for (size_t i = 0; i < g->n; i++) {
    const MRQ_IntArray &parents = g->parents[i];
    // Stays -1 until the first parent is seen, so a node without parents is not created on its own
    // account; later parents reuse the index without another name lookup.
    int child = -1;
    for (size_t k = 0; k < parents.size; k++) {
      // The parent is placed before the child, which fixes the node order: parents[0] = {2, 1} in
      // an empty network creates the nodes named like 2, 0 and 1. Indexes in the result therefore
      // differ from those in g.
      const int parent = node_named_like(out, names, parents.data[k]);
      if (child < 0) child = node_named_like(out, names, static_cast<int>(i));
      MRQ_Network_add_edge_index(out, parent, child);  // a pair linked already stays as it is
    }
  }
  return out;
}
