// Test helpers: edge-slot graphs built from edge lists, and their live edges read
// back through the edge iteration.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "network/pc_graph.h"

using Edges = std::vector<std::pair<int, int>>;  // (pa, ch)

inline MRQ_PCGraph *pcgraph_of(size_t n, const Edges &edges) {
  MRQ_PCGraph *g = MRQ_PCGraph_new(n);
  for (auto [pa, ch] : edges) MRQ_PCGraph_add_edge(g, pa, ch);
  return g;
}

// The live edges as the edge iteration gives them.
inline Edges iterated(const MRQ_PCGraph *g) {
  Edges out;
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t k = 0; k < MRQ_PCGraph_num_edges(g); k++, id = MRQ_PCGraph_next_edge(g, id)) {
    int pa = 0, ch = 0;
    MRQ_PCGraph_get_edge(g, id, &pa, &ch);
    out.emplace_back(pa, ch);
  }
  return out;
}
