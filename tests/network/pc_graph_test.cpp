/*
 * Checks the edge-slot graph through its C calls and, in places, its raw fields. The first n
 * entries of the slot array are one sentinel per node, so an edge's id is n plus its slot offset,
 * while an edge index counts live edges in slot order. Iteration follows slot order too, but
 * parent and child lists follow the order in which edges were added, and the two orders part once
 * a freed slot is reused. The expected ids are therefore exact and depend on the sequence of adds
 * and removals before them, so moving one such call changes the numbers after it.
 */
#include "network/pc_graph.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/strings.h"
#include "network_builder.h"
#include "pc_graph_edges.h"
#include "support/fatal_cases.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

// An edge stands once in its child's parent list, so the edge count bounds the result even with
// parallel edges and self-loops. The extra element keeps the buffer non-empty for a graph without
// edges, and the returned count then trims it.
std::vector<int> parents_of(const MRQ_PCGraph *g, int i) {
  std::vector<int> out(MRQ_PCGraph_num_edges(g) + 1);
  out.resize(static_cast<size_t>(MRQ_PCGraph_get_parents(g, i, out.data())));
  return out;
}

// Sized like parents_of: an edge stands once in its parent's child list, so no node has more
// children than the graph has edges.
std::vector<int> children_of(const MRQ_PCGraph *g, int i) {
  std::vector<int> out(MRQ_PCGraph_num_edges(g) + 1);
  out.resize(static_cast<size_t>(MRQ_PCGraph_get_children(g, i, out.data())));
  return out;
}

// A new graph has no edge slots; they come with the adds. A full buffer grows by half its size
// rounded down, but by at least one slot: 1 + 0 would not grow, so 1 becomes 2, then 4 + 2 = 6, 6
// + 3 = 9 and 9 + 4 = 13.
TEST(PCGraph, GrowthByHalfAgainAndEdgeIds) {
  MRQ_PCGraph *g = MRQ_PCGraph_new(3);
  EXPECT_EQ(g->capacity, 0u);
  EXPECT_EQ(g->free_head, MRQ_PCGRAPH_NIL);
  const size_t capacities[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
  for (size_t k = 0; k < 10; k++) {
    // With three nodes the sentinels take 0 to 2, so the first edge gets id 3.
    EXPECT_EQ(MRQ_PCGraph_add_edge(g, 0, 1), 3 + k);
    EXPECT_EQ(g->capacity, capacities[k]) << "after edge " << k + 1;
  }
  MRQ_PCGraph_delete(g);
}

// Free slots form a stack: 4 is freed, then 6, so the next adds get 6 and 4, and only then the
// unused slot 8.
TEST(PCGraph, LastFreedSlotIsReusedFirst) {
  MRQ_PCGraph *g = pcgraph_of(3, {{0, 1}, {1, 2}, {2, 0}, {0, 2}, {1, 0}});  // ids 3 .. 7
  MRQ_PCGraph_remove_edge_id(g, 4);
  MRQ_PCGraph_remove_edge_id(g, 6);
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 3u);
  EXPECT_EQ(MRQ_PCGraph_add_edge(g, 2, 2), 6u);
  EXPECT_EQ(MRQ_PCGraph_add_edge(g, 2, 1), 4u);
  EXPECT_EQ(MRQ_PCGraph_add_edge(g, 0, 0), 8u);
  EXPECT_EQ(parents_of(g, 1), (std::vector<int>{0, 2}));
  // List order is the order of adding, not of slots. Node 2's edges lie in slots 5 (to 0), 6 (to
  // 2) and 4 (to 1); by slot the answer would be 1, 0, 2.
  EXPECT_EQ(children_of(g, 2), (std::vector<int>{0, 2, 1}));
  MRQ_PCGraph_delete(g);
}

// Parallel edges are kept as separate edges, and removal by end nodes takes out one of them per
// call. Node 1 has two edges from node 0 and its self-loop, hence three parents; the loop is also
// an outgoing edge, which makes the degree four.
TEST(PCGraph, ParallelEdgesAndSelfLoops) {
  MRQ_PCGraph *g = pcgraph_of(2, {{0, 1}, {0, 1}, {1, 1}});
  EXPECT_EQ(MRQ_PCGraph_num_parents(g, 1), 3);
  EXPECT_EQ(MRQ_PCGraph_degree(g, 1), 4);  // the self-loop counts twice
  MRQ_PCGraph_remove_edge(g, 0, 1);
  EXPECT_EQ(MRQ_PCGraph_check_edge(g, 0, 1), 1);
  EXPECT_EQ(MRQ_PCGraph_num_parents(g, 1), 2);
  MRQ_PCGraph_remove_edge(g, 0, 1);
  EXPECT_EQ(MRQ_PCGraph_check_edge(g, 0, 1), 0);
  MRQ_PCGraph_remove_edge(g, 0, 1);  // absent: nothing
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 1u);
  EXPECT_EQ(MRQ_PCGraph_check_edge_id(g, 0, 1), MRQ_PCGRAPH_NIL);
  EXPECT_EQ(MRQ_PCGraph_check_edge_index(g, 0, 1), MRQ_PCGRAPH_NIL);
  MRQ_PCGraph_delete(g);
}

// The edge 0 -> 2 is in the middle of both node 0's child list and node 2's parent list, so
// neither end of either list yields it at once. The table adds edges at the start or end of a
// list, and absent edges where one or both lists are empty.
TEST(PCGraph, FourCursorLookup) {
  // Node 0 has children 1, 2, 3; node 2 has parents 4, 0, 5 and no children.
  MRQ_PCGraph *g = pcgraph_of(6, {{4, 2}, {0, 1}, {0, 2}, {0, 3}, {5, 2}});
  const size_t want = 6 + 2;  // the slot of 0 -> 2
  EXPECT_EQ(MRQ_PCGraph_check_edge_id(g, 0, 2), want);
  // No slot is free here, so the edge index is just the id less the six sentinels: 8 - 6 = 2.
  EXPECT_EQ(MRQ_PCGraph_check_edge_index(g, 0, 2), 2u);
  struct Case {
    int pa, ch;
    size_t id;
  } cases[] = {{4, 2, 6},
               {0, 1, 7},
               {0, 3, 9},
               {5, 2, 10},
               {2, 0, MRQ_PCGRAPH_NIL},
               {1, 2, MRQ_PCGRAPH_NIL},
               {3, 3, MRQ_PCGRAPH_NIL}};
  for (const Case &c : cases) {
    EXPECT_EQ(MRQ_PCGraph_check_edge_id(g, c.pa, c.ch), c.id) << c.pa << "->" << c.ch;
    EXPECT_EQ(MRQ_PCGraph_check_edge(g, c.pa, c.ch), c.id != MRQ_PCGRAPH_NIL ? 1 : 0);
  }
  EXPECT_EQ(children_of(g, 2), std::vector<int>{});
  EXPECT_EQ(parents_of(g, 2), (std::vector<int>{4, 0, 5}));
  MRQ_IntArray *list = MRQ_IntArray_new();
  // The 99 must be gone afterwards: filling the list replaces its contents and does not append.
  MRQ_IntArray_add(list, 99);
  EXPECT_EQ(MRQ_PCGraph_parents(g, 2, list), 3);
  EXPECT_EQ(ints_of(list), (std::vector<int>{4, 0, 5}));
  MRQ_IntArray_delete(list);
  MRQ_PCGraph_delete(g);
}

// The answer is 1 when a directed path of at least one edge leads from t to s. So (2, 0) holds
// through 0 -> 1 -> 2 and (0, 2) does not. A node counts as its own ancestor only by a real cycle:
// 3 through 4, 5 through its self-loop, but not 1.
TEST(PCGraph, AncestorTest) {
  MRQ_PCGraph *g = pcgraph_of(6, {{0, 1}, {1, 2}, {3, 4}, {4, 3}, {5, 5}});
  struct Case {
    int s, t, want;
  } cases[] = {{2, 0, 1}, {0, 2, 0}, {1, 1, 0}, {3, 3, 1}, {4, 3, 1}, {5, 5, 1}, {2, 3, 0}};
  for (const Case &c : cases) EXPECT_EQ(MRQ_PCGraph_check_cyclic(g, c.s, c.t), c.want) << c.s << "," << c.t;
  MRQ_PCGraph_delete(g);
}

// Filling packs the live edges into the lowest slots and empties the free list, leaving the
// capacity alone. Slots 5 and 7 are free and three edges remain, so they must end in 4 to 6: the
// edge in slot 8 moves to 5, and slot 7 is merely dropped. Ids held from before a fill may thus be
// stale.
TEST(PCGraph, FillMovesTheHighestEdgesDown) {
  const size_t n = 4;
  MRQ_PCGraph *g = pcgraph_of(n, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}});  // slots n .. n + 4
  MRQ_PCGraph_remove_edge_id(g, n + 1);
  MRQ_PCGraph_remove_edge_id(g, n + 3);
  const size_t capacity = g->capacity;
  const std::string log = logged([&] { MRQ_PCGraph_fill(g); });
  // The logged number is that of the free slots, not of the edges moved: it says 2 here although
  // one edge moves.
  EXPECT_EQ(log, "MRQ_PCGraph_fill(): Moving 2 slots. (edges=3)\n");
  EXPECT_EQ(g->capacity, capacity);
  EXPECT_EQ(g->free_head, MRQ_PCGRAPH_NIL);
  EXPECT_EQ(MRQ_PCGraph_check_edge_id(g, 0, 2), n + 1);  // moved from n + 4
  EXPECT_EQ(iterated(g), (Edges{{0, 1}, {0, 2}, {2, 3}}));
  EXPECT_EQ(children_of(g, 0), (std::vector<int>{1, 2}));
  EXPECT_EQ(parents_of(g, 2), (std::vector<int>{0}));
  const std::string status = printed([&](FILE *fp) { MRQ_PCGraph_status(g, fp); });
  // A match at position 0, with the search limited to that position, makes this a test of how the
  // text starts.
  EXPECT_EQ(status.rfind("edges = 3\n=== All Edges ===\n--- Edge 0 (ID = 4) ---\n  pa = 0  ch = 1\n", 0), 0u);
  // The moved edge must be linked anew in both lists. As node 2's only parent it follows sentinel
  // 2, and in node 0's child list it follows the edge with id 4. The large number is the 64-bit
  // form of the end-of-list link.
  EXPECT_NE(status.find("--- Edge 1 (ID = 5) ---\n  pa = 0  ch = 2\n  pa_prev = 2 <- -> pa_next = "
                        "18446744073709551615\n  ch_prev = 4 <- -> ch_next = 18446744073709551615\n\n"),
            std::string::npos);
  EXPECT_NE(status.find("--- Edge 2 (ID = 6) ---\n"), std::string::npos);
  // The next add takes the slot right after the packed edges, which shows that the dropped slots
  // are not handed out from an old free list.
  EXPECT_EQ(MRQ_PCGraph_add_edge(g, 3, 3), n + 3);

  // Every edge removed: the free slots are only dropped.
  MRQ_PCGraph *emptied = pcgraph_of(2, {{0, 1}, {1, 0}});
  MRQ_PCGraph_remove_edge_id(emptied, 2);
  MRQ_PCGraph_remove_edge_id(emptied, 3);
  EXPECT_EQ(logged([&] { MRQ_PCGraph_fill(emptied); }), "MRQ_PCGraph_fill(): Moving 2 slots. (edges=0)\n");
  EXPECT_EQ(emptied->free_head, MRQ_PCGRAPH_NIL);
  EXPECT_EQ(emptied->edges[0].pa, MRQ_PCGRAPH_NEW);  // the sentinels are untouched
  EXPECT_EQ(MRQ_PCGraph_add_edge(emptied, 1, 1), 2u);
  EXPECT_EQ(iterated(emptied), (Edges{{1, 1}}));
  MRQ_PCGraph_delete(emptied);

  // Without free slots nothing moves, yet the line is still logged.
  MRQ_PCGraph *dense = pcgraph_of(2, {{0, 1}});
  EXPECT_EQ(logged([&] { MRQ_PCGraph_fill(dense); }), "MRQ_PCGraph_fill(): Moving 0 slots. (edges=1)\n");
  EXPECT_EQ(iterated(dense), (Edges{{0, 1}}));
  MRQ_PCGraph_delete(dense);
  MRQ_PCGraph_delete(g);
}

TEST(PCGraph, FreeSlotsAreSkippedByIterationAndEdgeIndexes) {
  MRQ_PCGraph *g = pcgraph_of(3, {{0, 1}, {1, 2}, {2, 0}, {0, 2}});  // slots 3 .. 6
  MRQ_PCGraph_remove_edge_id(g, 3);
  MRQ_PCGraph_remove_edge_id(g, 5);
  EXPECT_EQ(iterated(g), (Edges{{1, 2}, {0, 2}}));
  int pa = -1, ch = -1;
  // Slots 4 and 6 are live, so edge index 1 means slot 6. Taking the index as a slot offset would
  // give the freed slot 4 - 1 + 1 only by accident of layout; positions count live edges alone.
  MRQ_PCGraph_get_edge_index(g, 1, &pa, &ch);
  EXPECT_EQ(std::make_pair(pa, ch), std::make_pair(0, 2));
  EXPECT_EQ(MRQ_PCGraph_check_edge_index(g, 0, 2), 1u);
  MRQ_Network *net = MRQ_Network_from_pcgraph(g, nullptr);
  ASSERT_EQ(MRQ_Network_num_edges(net), 2u);
  // Without data the nodes are named by their index plus one, so the edge 0 -> 2 runs from g_1 to
  // g_3.
  EXPECT_STREQ(MRQ_Edge_parent_name(MRQ_Network_get_edge(net, 1)), "g_1");
  EXPECT_STREQ(MRQ_Edge_child_name(MRQ_Network_get_edge(net, 1)), "g_3");
  MRQ_Network_delete(net);
  // Shrinking stops at the highest slot in use.
  MRQ_PCGraph_resize_buff(g, 0);
  // Resizing does not pack the edges: the one in slot 6 needs 6 - 3 + 1 = 4 slots, although two of
  // them are free.
  EXPECT_EQ(g->capacity, 4u);
  EXPECT_EQ(iterated(g), (Edges{{1, 2}, {0, 2}}));
  MRQ_PCGraph_delete(g);
}

// Every edge index answers as the live edge at that position in slot order (the
// iteration), in both directions, after each change that follows a removal:
// the occupancy index is built, kept up, dropped and built again along the way.
TEST(PCGraph, EdgeIndexesFollowEveryChangeAfterARemoval) {
  // The inverse lookup is by end nodes, so it can only be held to one index while no parallel
  // edges exist; edges added to this test must stay distinct. A failed ASSERT leaves just this
  // lambda, and the later steps still run.
  const auto expect_indexes_match_iteration = [](const MRQ_PCGraph *g, const char *step) {
    const Edges live = iterated(g);
    ASSERT_EQ(live.size(), MRQ_PCGraph_num_edges(g)) << step;
    for (size_t e = 0; e < live.size(); e++) {
      int pa = -1, ch = -1;
      MRQ_PCGraph_get_edge_index(g, e, &pa, &ch);
      EXPECT_EQ(std::make_pair(pa, ch), live[e]) << step << ", edge index " << e;
      EXPECT_EQ(MRQ_PCGraph_check_edge_index(g, pa, ch), e) << step;  // the edges are distinct
    }
  };
  const size_t n = 30;
  MRQ_PCGraph *g = MRQ_PCGraph_new(n);
  for (int i = 0; i + 1 < static_cast<int>(n); i++) MRQ_PCGraph_add_edge(g, i, i + 1);  // slots n .. 2n - 2
  MRQ_PCGraph_remove_edge_id(g, n + 3);
  MRQ_PCGraph_remove_edge_id(g, n + 17);
  expect_indexes_match_iteration(g, "after two removals");
  MRQ_PCGraph_remove_edge_id(g, n);
  expect_indexes_match_iteration(g, "after a third removal");
  MRQ_PCGraph_add_edge(g, 5, 0);  // reuses slot n
  expect_indexes_match_iteration(g, "after an add into a free slot");
  // The free slots are taken in reverse order of removal: n went to 5 -> 0, so these two get n +
  // 17 and n + 3.
  MRQ_PCGraph_add_edge(g, 6, 0);
  MRQ_PCGraph_add_edge(g, 7, 0);  // no slot free any more
  expect_indexes_match_iteration(g, "with the free slots refilled");
  for (int i = 8; i < 20; i++) MRQ_PCGraph_add_edge(g, i, 0);  // beyond the capacity: the slots grow
  MRQ_PCGraph_remove_edge(g, 10, 0);
  MRQ_PCGraph_remove_edge(g, 1, 2);
  expect_indexes_match_iteration(g, "after growth and two removals");
  MRQ_PCGraph *copy = MRQ_PCGraph_new(n);
  MRQ_PCGraph_copy(g, copy);
  // Removing from the copy alone makes its live edges differ from those of g, so each graph has to
  // answer from its own index.
  MRQ_PCGraph_remove_edge(copy, 20, 21);
  expect_indexes_match_iteration(copy, "in a copy");
  MRQ_PCGraph_resize_buff(g, 200);
  // This edge returns in the slot freed by 1 -> 2, the last one removed, and the slot it held
  // before stays free, which leaves fill an edge to move.
  MRQ_PCGraph_add_edge(g, 10, 0);
  expect_indexes_match_iteration(g, "after a resize");
  logged([&] { MRQ_PCGraph_fill(g); });
  expect_indexes_match_iteration(g, "after fill");
  MRQ_PCGraph_remove_edge(g, 12, 0);
  expect_indexes_match_iteration(g, "after a removal following fill");
  MRQ_PCGraph_clear(g);
  MRQ_PCGraph_add_edge(g, 2, 3);
  MRQ_PCGraph_add_edge(g, 3, 4);
  // The one live edge now has index 0 but is in the second slot, so an index left from before the
  // clear would give a wrong answer.
  MRQ_PCGraph_remove_edge(g, 2, 3);
  expect_indexes_match_iteration(g, "after clear");
  MRQ_PCGraph_delete(copy);
  MRQ_PCGraph_delete(g);
}

// A copy takes over the free list with the edges, while a clear drops both and keeps the capacity.
// Slot 4 is free at first: the copy hands it out next, but the cleared graph starts again at 3.
TEST(PCGraph, ClearCopyAndResize) {
  MRQ_PCGraph *g = pcgraph_of(3, {{0, 1}, {1, 2}, {2, 0}});
  MRQ_PCGraph_remove_edge_id(g, 4);
  MRQ_PCGraph *copy = MRQ_PCGraph_new(3);
  MRQ_PCGraph_copy(g, copy);
  EXPECT_EQ(iterated(copy), iterated(g));
  EXPECT_EQ(MRQ_PCGraph_add_edge(copy, 1, 1), 4u);  // the copy has the free list too
  const size_t capacity = g->capacity;
  MRQ_PCGraph_clear(g);
  EXPECT_EQ(g->capacity, capacity);
  EXPECT_EQ(MRQ_PCGraph_num_edges(g), 0u);
  EXPECT_EQ(g->edges[0].pa, -4);
  EXPECT_EQ(MRQ_PCGraph_add_edge(g, 2, 1), 3u);
  MRQ_PCGraph_add_edge(g, 0, 1);
  MRQ_PCGraph_remove_edge_id(g, 3);
  EXPECT_EQ(iterated(g), (Edges{{0, 1}}));  // no stale edge from before the clear
  MRQ_PCGraph_resize_buff(g, 10);
  EXPECT_EQ(g->capacity, 10u);
  EXPECT_EQ(iterated(g), (Edges{{0, 1}}));
  MRQ_PCGraph_delete(copy);
  MRQ_PCGraph_delete(g);
}

// Neighbours are printed in the order their edges were added, so node 0 shows 2 before 1. A node
// without parents still gets its line, with nothing after the colon.
TEST(PCGraph, Printing) {
  MRQ_PCGraph *g = pcgraph_of(3, {{2, 0}, {1, 0}, {0, 2}});
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_PCGraph_print_all_parents(g, fp); }), "0: 2 1\n1:\n2: 0\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_PCGraph_print_parents(g, 0, fp); }), "PARENTS of 0: 2 1\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_PCGraph_print_children(g, 1, fp); }), "CHILDREN of 1: 0\n");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_PCGraph_print_children(g, 0, fp); }), "CHILDREN of 0: 2\n");
  MRQ_PCGraph_delete(g);
}

// The two conversions differ in edge order. The plain one goes through the nodes and lists each
// one's parents, so the edge into node 0 comes first; the ord one keeps the network's own edge
// order. Both keep the parents of node 2 as 1, 0.
TEST(PCGraph, NetworkConversions) {
  MRQ_Network *net = MRQ_Network_new();
  for (const char *name : {"a", "b", "c"}) MRQ_Network_add_node(net, MRQ_Node_new(name, name));
  MRQ_Network_add_edge_index(net, 1, 2);
  MRQ_Network_add_edge_index(net, 0, 2);
  MRQ_Network_add_edge_index(net, 2, 0);
  MRQ_PCGraph *g = MRQ_Network_pcgraph(net);  // node 2's parent list is {1, 0}
  EXPECT_EQ(iterated(g), (Edges{{2, 0}, {1, 2}, {0, 2}}));
  MRQ_PCGraph *ord = MRQ_Network_pcgraph_ord(net);
  EXPECT_EQ(iterated(ord), (Edges{{1, 2}, {0, 2}, {2, 0}}));
  MRQ_Data *d = MRQ_Data_new();
  for (const char *name : {"x", "y", "z"}) {
    MRQ_StrArray_add(d->names, MRQ_Str_copy(name));
    MRQ_StrArray_add(d->aliases, MRQ_Str_copy("alias"));
  }
  d->p = 3;
  // Node i takes the name and alias at position i of the data, so edge 2, which is 2 -> 0, has the
  // parent "z".
  MRQ_Network *back = MRQ_Network_from_pcgraph(ord, d);
  EXPECT_STREQ(MRQ_Network_node_name(back, 2), "z");
  EXPECT_STREQ(MRQ_Network_node_alias(back, 2), "alias");
  ASSERT_EQ(MRQ_Network_num_edges(back), 3u);
  EXPECT_STREQ(MRQ_Edge_parent_name(MRQ_Network_get_edge(back, 2)), "z");
  MRQ_Network *plain = MRQ_Network_from_pcgraph(ord, nullptr);
  EXPECT_STREQ(MRQ_Network_node_name(plain, 0), "g_1");
  EXPECT_STREQ(MRQ_Network_node_alias(plain, 2), "g_3");
  MRQ_Network_delete(plain);
  MRQ_Network_delete(back);
  MRQ_Data_delete(d);
  MRQ_PCGraph_delete(ord);
  MRQ_PCGraph_delete(g);
  MRQ_Network_delete(net);
}

using PCGraphDeathTest = testing::Test;

TEST(PCGraphDeathTest, FatalLines) {
  MRQ_PCGraph *g = pcgraph_of(2, {{0, 1}, {1, 0}});
  // Leaves slot 2 free and slot 3 live, so the removals below cover an id that is free, one that
  // is a sentinel and one past the end; the three give the same message.
  MRQ_PCGraph_remove_edge_id(g, 2);
  MRQ_PCGraph *three = MRQ_PCGraph_new(3);
  expect_fatal_exits({
      {"copy", [&] { MRQ_PCGraph_copy(g, three); }, "FATAL ERROR: MRQ_PCGraph_copy(): size inconsisitent.\n"},
      {"free slot", [&] { MRQ_PCGraph_remove_edge_id(g, 2); },
       "FATAL ERROR: MRQ_PCGraph_remove_edge_id(): slot 2 holds no edge.\n"},
      {"sentinel", [&] { MRQ_PCGraph_remove_edge_id(g, 1); },
       "FATAL ERROR: MRQ_PCGraph_remove_edge_id(): slot 1 holds no edge.\n"},
      {"beyond", [&] { MRQ_PCGraph_remove_edge_id(g, 100); },
       "FATAL ERROR: MRQ_PCGraph_remove_edge_id(): slot 100 holds no edge.\n"},
      {"add", [&] { MRQ_PCGraph_add_edge(g, 0, 2); },
       "FATAL ERROR: MRQ_PCGraph_add_edge(): node index 2 out of range (2 nodes).\n"},
      {"check", [&] { MRQ_PCGraph_check_edge_id(g, -1, 0); },
       "FATAL ERROR: MRQ_PCGraph_check_edge_id(): node index -1 out of range (2 nodes).\n"},
      {"parents", [&] { MRQ_PCGraph_num_parents(g, 2); },
       "FATAL ERROR: MRQ_PCGraph_num_parents(): node index 2 out of range (2 nodes).\n"},
      {"cyclic", [&] { MRQ_PCGraph_check_cyclic(g, 0, 3); },
       "FATAL ERROR: MRQ_PCGraph_check_cyclic(): node index 3 out of range (2 nodes).\n"},
      {"degree", [&] { MRQ_PCGraph_degree(g, 2); },
       "FATAL ERROR: MRQ_PCGraph_degree(): node index 2 out of range (2 nodes).\n"},
      {"remove", [&] { MRQ_PCGraph_remove_edge(g, 0, -1); },
       "FATAL ERROR: MRQ_PCGraph_remove_edge(): node index -1 out of range (2 nodes).\n"},
  });
  // A failed growth aborts; its line reaches standard error also when the log goes elsewhere.
  EXPECT_EXIT(
      {
        MOVRA_ERR = fopen("/dev/null", "w");
        MRQ_PCGraph_resize_buff(g, SIZE_MAX);
      },
      testing::KilledBySignal(SIGABRT),
      "^FATAL ERROR: MRQ_PCGraph_resize_buff\\(\\): memory allocation failure\\.\n$");
  // EXPECT_EXIT runs its statement in a child process, so the replaced log stream and the abort do
  // not reach this one, and both graphs are still there to delete.
  MRQ_PCGraph_delete(three);
  MRQ_PCGraph_delete(g);
}

}  // namespace
