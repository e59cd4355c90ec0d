// Test helpers: small networks built from node counts and edge lists, and their
// contents read back as plain vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/pointer_array.h"
#include "network/network.h"

using EdgeList = std::vector<std::pair<int, int>>;

// Nodes "g0" .. "g<n-1>" (aliases "G0" ...), then the edges in order.
inline MRQ_Network *network_of(int n, const EdgeList &edges) {
  MRQ_Network *net = MRQ_Network_new();
  for (int i = 0; i < n; i++) {
    char name[16], alias[16];
    snprintf(name, sizeof name, "g%d", i);
    snprintf(alias, sizeof alias, "G%d", i);
    MRQ_Network_add_node(net, MRQ_Node_new(name, alias));
  }
  for (auto [p, c] : edges) EXPECT_NE(MRQ_Network_add_edge_index(net, p, c), nullptr);
  return net;
}

// The chain 0 -> 1 -> ... -> n-1.
inline MRQ_Network *chain_of(int n) {
  EdgeList edges;
  for (int i = 0; i + 1 < n; i++) edges.emplace_back(i, i + 1);
  return network_of(n, edges);
}

inline std::vector<int> ints_of(const MRQ_IntArray *a) {
  return std::vector<int>(a->data, a->data + a->size);
}

// The int arrays of a list, which is freed with them.
inline std::vector<std::vector<int>> take_int_lists(MRQ_Array *lists) {
  std::vector<std::vector<int>> out;
  for (size_t k = 0; k < lists->size; k++)
    out.push_back(ints_of(static_cast<MRQ_IntArray *>(lists->data[k])));
  MRQ_Array_delete_allf(lists, [](void *a) { MRQ_IntArray_delete(static_cast<MRQ_IntArray *>(a)); });
  return out;
}

inline MRQ_IntArray *int_array(const std::vector<int> &values) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int v : values) MRQ_IntArray_add(a, v);
  return a;
}

inline std::vector<std::string> node_names(const MRQ_Network *net) {
  std::vector<std::string> names;
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++)
    names.push_back(MRQ_Network_node_name(net, static_cast<int>(i)));
  return names;
}

// Every edge as (parent index, child index), in edge order.
inline EdgeList edge_indexes(const MRQ_Network *net) {
  EdgeList edges;
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    edges.emplace_back(MRQ_Network_find_node_index_node(net, e->parent),
                       MRQ_Network_find_node_index_node(net, e->child));
  }
  return edges;
}
