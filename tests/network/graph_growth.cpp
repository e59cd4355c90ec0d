// Growth tests of the online order's edge tests and of the edge-slot graph's
// conversions between slots and edge indexes: each times the same operations at
// two sizes 100 times apart, takes the ratio of the best of three processor
// times measured in this one run and bounds it with a wide margin, so that a
// loaded machine does not fail it. Each also checks what the operations give.
// Registered to run alone. Under the sanitizer the sizes are smaller and only the
// results are checked: its bookkeeping says nothing of the code's own cost.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "network/oto_pk.h"
#include "network/pc_graph.h"
#include "pc_graph_edges.h"
#include "support/cpu_time.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kTimed = false;
constexpr int kShrink = 10;
#else
constexpr bool kTimed = true;
constexpr int kShrink = 1;
#endif
constexpr int kRuns = 3;

// count random edges x -> y with x != y among nodes 0 .. nodes - 1, from the raw
// output of a seeded engine (the same on every platform).
Edges random_candidates(int nodes, size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  Edges out;
  while (out.size() < count) {
    const int x = static_cast<int>(engine() % static_cast<unsigned>(nodes));
    const int y = static_cast<int>(engine() % static_cast<unsigned>(nodes));
    if (x != y) out.emplace_back(x, y);
  }
  return out;
}

// The candidates a plain reference keeps, in order: each one unless its child
// already reaches its parent through the edges kept before it.
Edges kept_by_reference(int nodes, const Edges &candidates) {
  std::vector<std::vector<int>> children(static_cast<size_t>(nodes));
  std::vector<size_t> seen(static_cast<size_t>(nodes), 0);  // the candidate that last met the node, plus 1
  Edges kept;
  for (size_t k = 0; k < candidates.size(); k++) {
    const auto [x, y] = candidates[k];
    std::vector<int> stack{y};
    seen[static_cast<size_t>(y)] = k + 1;
    bool closes_cycle = false;
    while (!stack.empty() && !closes_cycle) {
      const int u = stack.back();
      stack.pop_back();
      for (int w : children[static_cast<size_t>(u)]) {
        if (w == x) closes_cycle = true;
        if (seen[static_cast<size_t>(w)] != k + 1) {
          seen[static_cast<size_t>(w)] = k + 1;
          stack.push_back(w);
        }
      }
    }
    if (!closes_cycle) {
      children[static_cast<size_t>(x)].push_back(y);
      kept.emplace_back(x, y);
    }
  }
  return kept;
}

void report(const char *what, const char *unit, size_t small, size_t large, double small_s, double large_s) {
  printf("%s: %zu %s %.4f s, %zu %s %.4f s (processor time, best of %d), ratio %.2f\n", what, small, unit,
         small_s, large, unit, large_s, kRuns, large_s / small_s);
}

// The same candidate edges among the same first nodes, added to an order of
// those nodes alone and to one of 100 times as many: an edge test searches the
// region between the positions of the edge's ends, so the extra nodes, which lie
// after that region, must cost nothing.
TEST(GraphGrowth, OnlineOrderCostDoesNotGrowWithNodesOutsideTheSearches) {
  const int first = 20000 / kShrink;
  const Edges candidates = random_candidates(first, static_cast<size_t>(first) * 6 / 5, 11);
  const Edges expected = kept_by_reference(first, candidates);
  const int node_counts[] = {first, 100 * first};
  double best[2];
  for (int s = 0; s < 2; s++) {
    const int n = node_counts[s];
    MRQ_PCGraph *g = nullptr;
    OTO_PK *o = nullptr;
    int refused = 0;
    best[s] = best_cpu_seconds(
        kRuns,
        [&] {
          MRQ_PCGraph_delete(g);
          OTO_PK_delete(o);
          g = MRQ_PCGraph_new(static_cast<size_t>(n));
          MRQ_PCGraph_resize_buff(g, candidates.size());
          o = OTO_PK_new(n);
          refused = 0;
        },
        [&] {
          for (auto [x, y] : candidates) refused += OTO_PK_add_edge(o, x, y, g);
        });
    EXPECT_EQ(iterated(g), expected) << n << " nodes";
    EXPECT_EQ(static_cast<size_t>(refused), candidates.size() - expected.size());
    for (auto [pa, ch] : iterated(g)) ASSERT_LT(o->ord[pa], o->ord[ch]) << pa << " -> " << ch;
    OTO_PK_delete(o);
    MRQ_PCGraph_delete(g);
  }
  report("online order", "nodes", static_cast<size_t>(node_counts[0]), static_cast<size_t>(node_counts[1]),
         best[0], best[1]);
  if (kTimed) {
    EXPECT_LE(best[1] / best[0], 5.0);
  }
}

// A chain 0 -> 1 -> ... of E edges with one removed, at E and 100 E: lookups
// from an edge index to its edge and from that edge back to its index, spread
// over the highest W edge indexes (W = E - 1, all of them, at the smaller size),
// so that both sizes work in memory of one size. Counting the live slots one by
// one would cost 100 times as much at 100 E; the occupancy index costs log E a
// lookup and O(E) once, to build it.
TEST(GraphGrowth, SlotIndexConversionsAfterARemovalGrowLogarithmically) {
  const size_t lookups = 100000 / kShrink;
  const size_t edge_counts[] = {10000 / kShrink, 1000000 / kShrink};
  const size_t window = edge_counts[0] - 1;
  double best[2];
  for (int s = 0; s < 2; s++) {
    const size_t edges = edge_counts[s], n = edges + 1;
    const size_t removed = edges / 3;  // the edge removed -> removed + 1
    MRQ_PCGraph *chain = MRQ_PCGraph_new(n);
    MRQ_PCGraph_resize_buff(chain, edges);
    for (size_t i = 0; i < edges; i++)
      MRQ_PCGraph_add_edge(chain, static_cast<int>(i), static_cast<int>(i + 1));
    MRQ_PCGraph_remove_edge_id(chain, n + removed);
    const size_t first = edges - 1 - window;  // the lowest edge index looked up
    auto looked_up = [&](size_t k) { return first + k * window / lookups; };
    MRQ_PCGraph *g = MRQ_PCGraph_new(n);
    std::vector<int> parent(lookups), child(lookups);
    std::vector<size_t> index(lookups);
    best[s] = best_cpu_seconds(
        kRuns, [&] { MRQ_PCGraph_copy(chain, g); },  // the copy has no occupancy index yet
        [&] {
          for (size_t k = 0; k < lookups; k++) {
            MRQ_PCGraph_get_edge_index(g, looked_up(k), &parent[k], &child[k]);
            index[k] = MRQ_PCGraph_check_edge_index(g, parent[k], child[k]);
          }
        });
    for (size_t k = 0; k < lookups; k++) {
      const size_t e = looked_up(k);
      const int pa = static_cast<int>(e < removed ? e : e + 1);  // the live edges in slot order
      ASSERT_EQ(parent[k], pa) << "edge index " << e;
      ASSERT_EQ(child[k], pa + 1) << "edge index " << e;
      ASSERT_EQ(index[k], e) << "edge " << pa << " -> " << pa + 1;
    }
    MRQ_PCGraph_delete(g);
    MRQ_PCGraph_delete(chain);
  }
  report("slot lookups", "edges", edge_counts[0], edge_counts[1], best[0], best[1]);
  if (kTimed) {
    EXPECT_LE(best[1] / best[0], 10.0);
  }
}

}  // namespace
