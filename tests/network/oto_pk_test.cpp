/*
 * Tests an ordering of graph nodes that is kept topological while edges are added one at a time,
 * and the score-based choice of an acyclic subgraph. In the order, ord gives the position of each
 * node, and a parent must come before its child. An edge that agrees with this is simply added;
 * one that runs against it starts a forward and a backward search, which either find a cycle and
 * refuse the edge or reorder the nodes they met. The order and the graph are separate objects that
 * have to be passed together and kept in step.
 */
#include "network/oto_pk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pc_graph_edges.h"
#include "support/fatal_cases.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

// Lists the nodes by position, so "1 0" means that node 1 comes first.
std::string order_text(const OTO_PK *o) {
  return printed([&](FILE *fp) { OTO_PK_print_order(o, fp); });
}

// The invariant of the order: apart from self-loops, the parent of an edge has a smaller position
// than the child.
bool all_forward(const OTO_PK *o, const MRQ_PCGraph *g) {
  for (auto [pa, ch] : iterated(g))
    if (pa != ch && o->ord[pa] >= o->ord[ch]) return false;
  return true;
}

// Kahn's algorithm over the edges other than self-loops: true when it removes
// every node, that is when those edges form no cycle.
bool acyclic_apart_from_self_loops(const MRQ_PCGraph *g) {
  const size_t n = MRQ_PCGraph_num_nodes(g);
  std::vector<std::vector<int>> children(n);
  std::vector<int> indegree(n, 0);
  for (auto [pa, ch] : iterated(g))
    if (pa != ch) {
      // Parallel edges are entered twice here and counted twice below, so the count still comes
      // down to 0.
      children[static_cast<size_t>(pa)].push_back(ch);
      indegree[static_cast<size_t>(ch)]++;
    }
  std::vector<int> ready;
  for (size_t i = 0; i < n; i++)
    if (indegree[i] == 0) ready.push_back(static_cast<int>(i));
  size_t removed = 0;
  while (!ready.empty()) {
    // Taking the last ready node instead of the first changes the order of removal but not how
    // many nodes are removed.
    const int u = ready.back();
    ready.pop_back();
    removed++;
    for (int v : children[static_cast<size_t>(u)])
      if (--indegree[static_cast<size_t>(v)] == 0) ready.push_back(v);
  }
  // A node on a cycle keeps a parent that is never removed, so it does not become ready and the
  // count falls short.
  return removed == n;
}

TEST(OTOPK, NewOrderPrintsIdentity) {
  OTO_PK *o = OTO_PK_new(4);
  EXPECT_EQ(order_text(o), "nodes:  0 1 2 3\n");
  OTO_PK_delete(o);
}

// add_edge returns 0 when the edge was added and 1 when it would close a cycle. A refusal leaves
// both the graph and the order as they were.
TEST(OTOPK, EdgeAgainstTheOrderSwapsAndTheReverseIsRefused) {
  OTO_PK *o = OTO_PK_new(2);
  MRQ_PCGraph *g = MRQ_PCGraph_new(2);
  EXPECT_EQ(OTO_PK_add_edge(o, 1, 0, g), 0);
  EXPECT_EQ(order_text(o), "nodes:  1 0\n");
  // The forward search from the child met node 0 alone and the backward search from the parent
  // node 1 alone; they share out the positions 0 and 1, with the backward group first.
  EXPECT_EQ(o->n_f, 1);
  EXPECT_EQ(o->n_b, 1);
  EXPECT_EQ(OTO_PK_add_edge(o, 0, 1, g), 1);
  EXPECT_EQ(iterated(g), (Edges{{1, 0}}));
  EXPECT_EQ(order_text(o), "nodes:  1 0\n");
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(o);
}

TEST(OTOPK, BackwardGroupMovesBeforeTheForwardGroup) {
  OTO_PK *o = OTO_PK_new(3);
  MRQ_PCGraph *g = MRQ_PCGraph_new(3);
  EXPECT_EQ(OTO_PK_add_edge(o, 1, 2, g), 0);
  EXPECT_EQ(order_text(o), "nodes:  0 1 2\n");  // agreed with the order: no search
  // Node 2 stands after 0, so the order must change. Searching back from 2 meets 2 and 1,
  // searching forward from 0 meets 0. The positions 0, 1, 2 go first to the backward group, which
  // keeps its inner order 1 2, and then to 0.
  EXPECT_EQ(OTO_PK_add_edge(o, 2, 0, g), 0);
  EXPECT_EQ(o->n_b, 2);  // 2 and 1
  EXPECT_EQ(o->n_f, 1);  // 0
  EXPECT_EQ(order_text(o), "nodes:  1 2 0\n");
  EXPECT_TRUE(all_forward(o, g));
  // A self-loop is added without a search.
  EXPECT_EQ(OTO_PK_add_edge(o, 2, 2, g), 0);
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 3u);
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(o);
}

// A refused edge leaves its search's marks behind; the next tests that search
// the same nodes must still meet them all.
TEST(OTOPK, SearchesAfterARefusalMeetEveryNodeAgain) {
  OTO_PK *o = OTO_PK_new(5);
  MRQ_PCGraph *g = pcgraph_of(5, {});
  for (int i = 0; i < 3; i++) ASSERT_EQ(OTO_PK_add_edge(o, i, i + 1, g), 0);  // 0 -> 1 -> 2 -> 3
  // The check alone finds the path from 0 to 3 and reports a cycle; the next two calls are refused
  // as well, with searches over the same nodes.
  EXPECT_EQ(OTO_PK_check_cyclic(o, 3, 0, g), 1);
  EXPECT_EQ(OTO_PK_add_edge(o, 3, 0, g), 1);
  EXPECT_EQ(OTO_PK_add_edge(o, 2, 1, g), 1);
  EXPECT_EQ(OTO_PK_add_edge(o, 4, 0, g), 0);  // the forward search meets 0 .. 3
  // If marks from the refused searches were still honoured, nodes would be skipped and this count
  // would be below 4.
  EXPECT_EQ(o->n_f, 4);
  EXPECT_EQ(order_text(o), "nodes:  4 0 1 2 3\n");
  // Since 4 now leads to 3 through 0, 1 and 2, this edge closes a cycle too.
  EXPECT_EQ(OTO_PK_add_edge(o, 3, 4, g), 1);
  EXPECT_EQ(OTO_PK_add_edge(o, 3, 1, g), 1);
  EXPECT_EQ(iterated(g), (Edges{{0, 1}, {1, 2}, {2, 3}, {4, 0}}));
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(o);
}

TEST(OTOPK, CheckCyclicChangesNothing) {
  OTO_PK *o = OTO_PK_new(4);
  MRQ_PCGraph *g = MRQ_PCGraph_new(4);
  OTO_PK_add_edge(o, 0, 1, g);
  OTO_PK_add_edge(o, 1, 2, g);
  // A copy of the positions, because the checks below work on o itself.
  const std::vector<int> before(o->ord, o->ord + 4);
  EXPECT_EQ(OTO_PK_check_cyclic(o, 2, 0, g), 1);
  EXPECT_EQ(OTO_PK_check_cyclic(o, 3, 0, g), 0);  // would need a reorder
  EXPECT_EQ(std::vector<int>(o->ord, o->ord + 4), before);
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 2u);
  // The reordering variant puts 3 before 0 as if the edge were coming, but does not add it: the
  // edge count stays 2.
  EXPECT_EQ(OTO_PK_check_cyclic_reorder(o, 3, 0, g), 0);
  EXPECT_LT(o->ord[3], o->ord[0]);
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 2u);
  OTO_PK *copy = OTO_PK_new(4);
  // Both orders must be for the same number of nodes; the copy is fatal otherwise.
  OTO_PK_copy(o, copy);
  EXPECT_EQ(order_text(copy), order_text(o));
  OTO_PK_delete(copy);
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(o);
}

TEST(OTOPK, MergeAndCompare) {
  const OTO_PK_delta_t a[] = {{7, 1}, {8, 4}, {9, 6}};
  const OTO_PK_delta_t b[] = {{1, 0}, {2, 4}, {3, 9}, {4, 10}};
  int out[7];
  // Both inputs are sorted by their second field, and the output holds just those second fields in
  // ascending order. The 4 that occurs in both is kept twice.
  OTO_PK_merge(a, 3, b, 4, out);
  EXPECT_EQ(std::vector<int>(out, out + 7), (std::vector<int>{0, 1, 4, 4, 6, 9, 10}));
  EXPECT_LT(OTO_PK_cmp(&a[0], &a[1]), 0);
  EXPECT_GT(OTO_PK_cmp(&b[3], &b[0]), 0);
}

TEST(OTOPK, NewPcgraphOrdersAnyEdgeSlotOrderAndRefusesCycles) {
  // "searched in the whole graph": with each edge searched against the whole
  // graph (later edges included) the order ends as 3 1 2 0 and 0 -> 2 runs back.
  struct Case {
    const char *name;
    size_t n;
    Edges edges;
    bool acyclic;
  } cases[] = {
      {"two-cycle", 2, {{0, 1}, {1, 0}}, false},
      {"chain in reverse slot order", 4, {{2, 3}, {1, 2}, {0, 1}}, true},
      {"chain shuffled", 4, {{2, 3}, {0, 1}, {1, 2}}, true},
      {"searched in the whole graph", 4, {{0, 2}, {1, 0}, {3, 1}}, true},
      {"self-loops ignored", 3, {{2, 2}, {1, 0}, {0, 0}}, true},
      {"three-cycle", 3, {{0, 1}, {2, 0}, {1, 2}}, false},
      {"parallel", 2, {{1, 0}, {1, 0}}, true},
  };
  for (const Case &c : cases) {
    MRQ_PCGraph *g = pcgraph_of(c.n, c.edges);
    // Builds an order for a graph that already has its edges, in whatever slot order they stand,
    // and returns nullptr when they contain a cycle. Self-loops and parallel edges do not count as
    // one.
    OTO_PK *o = OTO_PK_new_pcgraph(g);
    EXPECT_EQ(o != nullptr, c.acyclic) << c.name;
    if (o) {
      EXPECT_TRUE(all_forward(o, g)) << c.name << ": " << order_text(o);
    }
    // o is null for the cyclic cases, so the delete has to accept that.
    OTO_PK_delete(o);
    MRQ_PCGraph_delete(g);
  }
}

TEST(OTOPK, AcyclicSelectionByScore) {
  MRQ_PCGraph *g = MRQ_PCGraph_new(3);
  FloatArray *scores = FloatArray_new();
  const struct {
    int pa, ch;
    float score;
  } candidates[] = {{0, 1, 0.9f}, {1, 0, 0.8f}, {1, 2, 0.5f}, {2, 0, 0.7f}};
  for (const auto &c : candidates) {
    MRQ_PCGraph_add_edge(g, c.pa, c.ch);
    FloatArray_add(scores, c.score);
  }
  MRQ_PCGraph *out = MRQ_PCGraph_new(3);
  MRQ_PCGraph_add_edge(out, 2, 2);  // cleared first
  // Candidates are tried from the highest score down. 0 -> 1 (0.9) is taken, 1 -> 0 (0.8) would
  // close a cycle, 2 -> 0 (0.7) is taken, and 1 -> 2 (0.5) is below the threshold.
  MRQ_PCGraph_DAG_fsc_th(g, scores, 0.6f, out);
  EXPECT_EQ(iterated(out), (Edges{{0, 1}, {2, 0}}));
  // The threshold is inclusive: a score equal to it still qualifies.
  MRQ_PCGraph_DAG_fsc_th(g, scores, 0.9f, out);
  EXPECT_EQ(iterated(out), (Edges{{0, 1}}));
  // With 0 -> 1 out of the running, 1 -> 0 no longer closes a cycle, and all three remaining edges
  // fit together. They come out in score order, not in slot order.
  FloatArray_set(scores, 0, NAN);
  MRQ_PCGraph_DAG_fsc_th(g, scores, -1.0f, out);
  EXPECT_EQ(iterated(out), (Edges{{1, 0}, {2, 0}, {1, 2}}));  // a NaN never qualifies
  // With a free slot, score e belongs to the live edge of index e.
  MRQ_PCGraph_remove_edge_id(g, 3);               // 0 -> 1
  // The third live edge, 2 -> 0, now reads 0.5 and misses the threshold. There are four scores for
  // three edges, which is accepted.
  MRQ_PCGraph_DAG_fsc_th(g, scores, 0.75f, out);  // 1 -> 0 now has score[0] (NaN), 1 -> 2 has 0.8
  EXPECT_EQ(iterated(out), (Edges{{1, 2}}));
  MRQ_PCGraph_delete(out);
  FloatArray_delete(scores);
  MRQ_PCGraph_delete(g);
}

// Chains this long would need one stack frame per node in a recursive search.
TEST(OTOPK, DeepSearchesRunWithoutRecursion) {
  const int chain = 100000;
  const int n = 2 * chain;
  OTO_PK *o = OTO_PK_new(n);
  MRQ_PCGraph *g = MRQ_PCGraph_new(static_cast<size_t>(n));
  // Both chains agree with the initial order, 0 .. chain - 1 and chain .. n - 1, so building them
  // needs no searches.
  for (int i = 1; i < chain; i++) {
    ASSERT_EQ(OTO_PK_add_edge(o, i - 1, i, g), 0);
    ASSERT_EQ(OTO_PK_add_edge(o, chain + i - 1, chain + i, g), 0);
  }
  // The end of the second chain before the start of the first: both searches run
  // the length of a chain, and the second chain moves in front of the first.
  ASSERT_EQ(OTO_PK_add_edge(o, n - 1, 0, g), 0);
  EXPECT_EQ(o->n_f, chain);
  EXPECT_EQ(o->n_b, chain);
  EXPECT_TRUE(all_forward(o, g));
  // Closing the joined chain into a cycle is refused after a search along all of it.
  EXPECT_EQ(OTO_PK_add_edge(o, chain - 1, chain, g), 1);
  // Two chains of chain - 1 edges plus the one joining them make n - 1; the refused edge is not
  // among them.
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), static_cast<size_t>(n - 1));
  EXPECT_EQ(MRQ_PCGraph_check_cyclic(g, chain - 1, chain), 1);
  OTO_PK *rebuilt = OTO_PK_new_pcgraph(g);  // the same graph, edges taken in slot order
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(all_forward(rebuilt, g));
  OTO_PK_delete(rebuilt);
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(o);
}

TEST(OTOPK, AcyclicSelectionAtScale) {
  const int nodes = 10000;
  const size_t candidates = 100000;
  // The fixed seed keeps runs repeatable with a given standard library.
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> node(0, nodes - 1);
  std::uniform_real_distribution<float> score(0.0f, 1.0f);
  MRQ_PCGraph *g = MRQ_PCGraph_new(nodes);
  FloatArray *scores = FloatArray_new();
  for (size_t k = 0; k < candidates; k++) {
    // The language leaves open which of the two draws is made first, so parent and child may be
    // swapped between compilers. The checks below do not depend on it.
    MRQ_PCGraph_add_edge(g, node(rng), node(rng));
    FloatArray_add(scores, score(rng));
  }
  MRQ_PCGraph *out = MRQ_PCGraph_new(nodes);
  // Scores are drawn from 0 upwards, so a threshold of 0 rules nothing out and cycles are what
  // limits the selection.
  MRQ_PCGraph_DAG_fsc_th(g, scores, 0.0f, out);
  EXPECT_TRUE(acyclic_apart_from_self_loops(out));
  // Being acyclic is not enough, since an empty result would be too: more than 50000 of the
  // candidates must be kept.
  EXPECT_GT(MRQ_PCGraph_num_edges(out), candidates / 2);
  MRQ_PCGraph_delete(out);
  FloatArray_delete(scores);
  MRQ_PCGraph_delete(g);
}

using OTOPKDeathTest = testing::Test;

TEST(OTOPKDeathTest, FatalLines) {
  OTO_PK *two = OTO_PK_new(2);
  OTO_PK *three = OTO_PK_new(3);
  MRQ_PCGraph *g = MRQ_PCGraph_new(2);
  MRQ_PCGraph_add_edge(g, 0, 1);
  FloatArray *none = FloatArray_new();
  MRQ_PCGraph *wider = MRQ_PCGraph_new(3);  // more nodes than the order knows
  // Adding 1 -> 0 runs against the order, so the forward search starts at 0 and follows this edge
  // to node 2, for which an order of two nodes has no entry.
  MRQ_PCGraph_add_edge(wider, 0, 2);
  expect_fatal_exits({
      {"copy", [&] { OTO_PK_copy(two, three); }, "FATAL ERROR: OTO_PK_copy(): size inconsisitent.\n"},
      {"add", [&] { OTO_PK_add_edge(two, 0, 2, g); },
       "FATAL ERROR: OTO_PK_add_edge(): node index 2 out of range (2 nodes).\n"},
      {"graph wider than the order", [&] { OTO_PK_add_edge(two, 1, 0, wider); },
       "FATAL ERROR: OTO_PK_dfs_f(): node index 2 out of range (2 nodes).\n"},
      {"search list not reset",
       [&] {
         // Makes the list of an order for two nodes look full before the search starts, so there
         // is no room for the first node it meets.
         two->n_f = 2;
         OTO_PK_dfs_f(two, 0, g, 1);
       },
       "FATAL ERROR: OTO_PK_dfs_f(): search list already holds 2 nodes.\n"},
      {"scores", [&] { MRQ_PCGraph_DAG_fsc_th(g, none, 0.0f, g); },
       "FATAL ERROR: MRQ_PCGraph_DAG_fsc_th(): 0 scores for 1 edges.\n"},
  });
  FloatArray_delete(none);
  MRQ_PCGraph_delete(wider);
  MRQ_PCGraph_delete(g);
  OTO_PK_delete(three);
  OTO_PK_delete(two);
}

}  // namespace
