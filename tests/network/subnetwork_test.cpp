/*
 * Tries three ways of taking a smaller network out of a larger one: the subgraph induced by
 * selected nodes, the selected nodes joined by directed paths of bounded length, and growth from
 * seed nodes along edges in both directions. One table drives all three through a common function
 * type and compares names and edges in exact order. Further tests check which attributes the
 * copies carry and how bad arguments end the process. The source network is left as it was, and
 * each result is a separate network to delete.
 */
#include "network/subnetwork.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/csml_object.h"
#include "network_builder.h"

namespace {

// Edges are index pairs into names, not source indexes: names {g2, g0} with edge {1, 0} means g0
// -> g2.
struct Result {
  std::vector<std::string> names;
  EdgeList edges;
};

// Names and edges of a new network, which is freed.
Result take(MRQ_Network *sub) {
  // Both members are filled before the delete, as they are read from the network.
  Result r{node_names(sub), edge_indexes(sub)};
  MRQ_Network_delete(sub);
  return r;
}

using Build = std::function<MRQ_Network *(const MRQ_Network *, const MRQ_IntArray *, int)>;

TEST(Subnetwork, Cases) {
  const EdgeList chain = {{0, 1}, {1, 2}};
  const EdgeList triangle = {{0, 1}, {1, 2}, {0, 2}};
  // This function takes no distance, so the wrapper drops the argument to fit Build.
  const Build induced = [](const MRQ_Network *net, const MRQ_IntArray *sel, int) {
    return MRQ_Network_subnetwork_index(net, sel);
  };
  struct Case {
    const char *what;
    Build build;
    int n;
    EdgeList edges;
    std::vector<int> sel;
    int dist;
    Result expected;
  };
  // New nodes are numbered in selection order, and a repeated one keeps its first place. With the
  // triangle selected as 1, 2, 0, source nodes 0, 1, 2 become 2, 0, 1, so its edges read {2, 0},
  // {0, 1}, {2, 1}, still in source order. Nodes met on a path come after the selected ones. For
  // paths, dist bounds the number of edges, -1 lifts the bound and 0 joins nothing, not even nodes
  // with a direct edge. Growing by 0 gives an empty network, without the seeds.
  const Case cases[] = {
      {"induced", induced, 3, triangle, {2, 0}, 0, {{"g2", "g0"}, {{1, 0}}}},
      {"induced, whole", induced, 3, triangle, {1, 2, 0}, 0, {{"g1", "g2", "g0"}, {{2, 0}, {0, 1}, {2, 1}}}},
      {"induced, self-loop", induced, 2, {{1, 1}, {0, 1}}, {1}, 0, {{"g1"}, {{0, 0}}}},
      {"induced, repeated node", induced, 3, triangle, {2, 0, 2}, 0, {{"g2", "g0"}, {{1, 0}}}},
      {"induced, empty selection", induced, 3, triangle, {}, 0, {{}, {}}},
      {"paths, dist 2",
       MRQ_Network_subnetwork_index_dist,
       3,
       chain,
       {0, 2},
       2,
       {{"g0", "g2", "g1"}, {{0, 2}, {2, 1}}}},
      {"paths, dist 1", MRQ_Network_subnetwork_index_dist, 3, chain, {0, 2}, 1, {{"g0", "g2"}, {}}},
      {"paths, dist 0", MRQ_Network_subnetwork_index_dist, 3, triangle, {0, 2}, 0, {{"g0", "g2"}, {}}},
      {"paths, no bound",
       MRQ_Network_subnetwork_index_dist,
       4,
       {{0, 1}, {1, 2}, {2, 3}},
       {3, 0},
       -1,
       {{"g3", "g0", "g1", "g2"}, {{1, 2}, {2, 3}, {3, 0}}}},
      // 0 -> 1 joins first; of the paths from 0 to 2 the one over 1 comes first
      // (2's parents are 1, then 0) and meets 0 -> 1 again, then the direct edge.
      {"paths, shared edges once",
       MRQ_Network_subnetwork_index_dist,
       3,
       triangle,
       {0, 1, 2},
       2,
       {{"g0", "g1", "g2"}, {{0, 1}, {1, 2}, {0, 2}}}},
      {"paths, repeated node",
       MRQ_Network_subnetwork_index_dist,
       3,
       chain,
       {0, 0, 2},
       2,
       {{"g0", "g2", "g1"}, {{0, 2}, {2, 1}}}},
      {"grown, dist 1",
       MRQ_Network_subnetwork_index_collect,
       3,
       chain,
       {1},
       1,
       {{"g1", "g0", "g2"}, {{1, 0}, {0, 2}}}},
      {"grown, dist 0", MRQ_Network_subnetwork_index_collect, 3, chain, {1}, 0, {{}, {}}},
      // From 2: its parent 1 (edge 1 -> 2); then from 1: its parent 0 and child 3.
      {"grown, dist 2",
       MRQ_Network_subnetwork_index_collect,
       5,
       {{0, 1}, {1, 2}, {1, 3}, {3, 4}},
       {2},
       2,
       {{"g2", "g1", "g0", "g3"}, {{1, 0}, {2, 1}, {1, 3}}}},
      {"grown, two seeds",
       MRQ_Network_subnetwork_index_collect,
       4,
       {{0, 1}, {2, 3}},
       {3, 0, 3},
       1,
       {{"g3", "g2", "g0", "g1"}, {{1, 0}, {2, 3}}}},
      {"grown, self-loop kept",
       MRQ_Network_subnetwork_index_collect,
       2,
       {{0, 0}, {0, 1}},
       {0},
       1,
       {{"g0", "g1"}, {{0, 0}, {0, 1}}}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    MRQ_IntArray *sel = int_array(c.sel);
    const Result r = take(c.build(net, sel, c.dist));
    EXPECT_EQ(r.names, c.expected.names) << c.what;
    EXPECT_EQ(r.edges, c.expected.edges) << c.what;
    EXPECT_EQ(MRQ_Network_num_edges(net), c.edges.size()) << c.what;  // the source stays
    MRQ_IntArray_delete(sel);
    MRQ_Network_delete(net);
  }
}

// Edge 2 is 0 -> 2, and the selection 2, 0 makes g2 node 0 and g0 node 1 of the induced copy.
// Inducing and growing carry the source edge's property over, while joining by paths does not.
TEST(Subnetwork, CopiesCarryTheirAttributes) {
  MRQ_Network *net = network_of(3, {{0, 1}, {1, 2}, {0, 2}});
  MRQ_Edge_add_property_double(MRQ_Network_get_edge(net, 2), "edgeScore", 0.75);
  MRQ_Edge_set_line_width(MRQ_Network_get_edge(net, 2), 4.0);
  MRQ_Node_set_position(MRQ_Network_get_node(net, 2), 7, 8);
  CSMLObject_add_property_int(MRQ_Network_get_node(net, 2)->obj, "rank", 3);
  MRQ_IntArray *sel = int_array({2, 0});

  MRQ_Network *sub = MRQ_Network_subnetwork_index(net, sel);
  const MRQ_Edge *e = MRQ_Network_get_edge(sub, 0);
  EXPECT_EQ(MRQ_Edge_get_property_double(e, "edgeScore", 0.0), 0.75);
  EXPECT_EQ(MRQ_Edge_get_line_width(e), 4.0);
  EXPECT_EQ(e->parent, MRQ_Network_get_node(sub, 1));  // the copies, not the source nodes
  EXPECT_EQ(e->child, MRQ_Network_get_node(sub, 0));
  EXPECT_EQ(MRQ_Node_get_position_x(MRQ_Network_get_node(sub, 0)), 7);
  EXPECT_EQ(CSMLObject_get_property_int(MRQ_Network_get_node(sub, 0)->obj, "rank", 0), 3);
  MRQ_Network_delete(sub);

  // Joined by paths: plain new edges.
  sub = MRQ_Network_subnetwork_index_dist(net, sel, 1);
  ASSERT_EQ(MRQ_Network_num_edges(sub), 1u);
  EXPECT_EQ(MRQ_Edge_get_property_size(MRQ_Network_get_edge(sub, 0)), 0u);
  EXPECT_EQ(MRQ_Edge_get_line_width(MRQ_Network_get_edge(sub, 0)), 1.0);
  MRQ_Network_delete(sub);

  // Growth from g2 takes in its parents g1 and then g0, so g0 is node 2 here and not node 1 as
  // above.
  sub = MRQ_Network_subnetwork_index_collect(net, sel, 1);
  EXPECT_EQ(MRQ_Network_get_edge_property_double(sub, 2, 0, "edgeScore"), 0.75);  // g0 -> g2 cloned
  MRQ_Network_delete(sub);
  MRQ_IntArray_delete(sel);
  MRQ_Network_delete(net);
}

// Each call runs in a child process, and the pattern from ^ to $ has to cover what it writes to
// standard error. A distance of -1 is an error for growing, though it means no bound for paths.
// The list bad starts with the valid 0, so the check must get as far as its second entry, 3, the
// first index past three nodes.
TEST(SubnetworkDeathTest, ErrorLines) {
  MRQ_Network *net = network_of(3, {{0, 1}, {1, 2}});
  MRQ_IntArray *good = int_array({1});
  MRQ_IntArray *bad = int_array({0, 3});
  MRQ_IntArray *negative = int_array({-1});
  struct Case {
    std::function<void()> call;
    const char *line;
  };
  const Case cases[] = {
      {[&] { MRQ_Network_subnetwork_index_collect(net, good, -1); },
       "^ERROR: MRQ_Network_subnetwork_index_collect\\(\\): Invalid distance specified \\(dist = -1\\)\n$"},
      {[&] { MRQ_Network_subnetwork_index(net, bad); },
       "^FATAL ERROR: MRQ_Network_subnetwork_index\\(\\): node index 3 out of range \\(3 nodes\\).\n$"},
      {[&] { MRQ_Network_subnetwork_index_dist(net, negative, 2); },
       "^FATAL ERROR: MRQ_Network_subnetwork_index_dist\\(\\): node index -1 out of range \\(3 nodes\\).\n$"},
      {[&] { MRQ_Network_subnetwork_index_collect(net, bad, 1); },
       "^FATAL ERROR: MRQ_Network_subnetwork_index_collect\\(\\): node index 3 out of range \\(3 "
       "nodes\\).\n$"},
  };
  for (const Case &c : cases) EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), c.line);
  MRQ_IntArray_delete(negative);
  MRQ_IntArray_delete(bad);
  MRQ_IntArray_delete(good);
  MRQ_Network_delete(net);
}

}  // namespace
