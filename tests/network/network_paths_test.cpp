/*
 * Runs the two path searches of a network over small graphs and compares complete results, order
 * included. One search returns node lists that follow edges from parent to child; the other
 * returns a flat list of parent, child pairs and can also cross edges backwards. The directed
 * cases go through both searches, with the expected node lists rewritten as pairs. A long chain
 * then tests depth, and the last test fixes the message and exit code for bad node indexes. Each
 * test deletes the networks it builds, so no state passes between cases.
 */
#include "network/network_paths.h"

#include <gtest/gtest.h>

#include <vector>

#include "network_builder.h"

namespace {

using Paths = std::vector<std::vector<int>>;

Paths paths_of(const MRQ_Network *net, int from, int to, int maxlen, int exact) {
  return take_int_lists(MRQ_Network_collect_paths_index(net, from, to, maxlen, exact));
}

// The pair list of the either-direction search, with the child block built here.
std::vector<int> pairs_of(const MRQ_Network *net, int from, int to, int maxlen, int exact, int parents_only) {
  MRQ_IntArray *children = MRQ_Network_get_all_children(net);
  MRQ_IntArray *pairs =
      MRQ_Network_collect_udpaths_index(net, children, from, to, maxlen, exact, parents_only);
  std::vector<int> out = ints_of(pairs);
  MRQ_IntArray_delete(pairs);
  // The block holds one list per node, so deleting it takes the node count, which means the
  // network must still exist at this point.
  MRQ_IntArray_delete_ar(children, MRQ_Network_num_nodes(net));
  return out;
}

// The edge order matters: it makes 1 come before 2 among the parents of 3, and the expected paths
// follow that order.
const EdgeList kDiamond = {{0, 1}, {1, 3}, {0, 2}, {2, 3}};

TEST(NetworkPaths, DirectedPaths) {
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    // maxlen counts edges, not nodes: {0, 1, 3} has two edges, so it is found with 2 and missed
    // with 1. A maxlen of -1 sets no bound, and a nonzero exact keeps just the paths of exactly
    // maxlen edges. A path from a node to itself has zero edges, so exact 0 accepts {4} and exact
    // 3 does not.
    int from, to, maxlen, exact;
    Paths paths;
  };
  const Case cases[] = {
      {"diamond", 4, kDiamond, 0, 3, 2, 0, {{0, 1, 3}, {0, 2, 3}}},
      {"diamond, too short", 4, kDiamond, 0, 3, 1, 0, {}},
      {"diamond, exact", 4, kDiamond, 0, 3, 2, 1, {{0, 1, 3}, {0, 2, 3}}},
      {"diamond, exact 3", 4, kDiamond, 0, 3, 3, 1, {}},
      {"diamond, unbounded", 4, kDiamond, 0, 3, -1, 0, {{0, 1, 3}, {0, 2, 3}}},
      {"against the edges", 4, kDiamond, 3, 0, 2, 0, {}},
      {"one node", 5, {{4, 0}, {0, 4}}, 4, 4, 3, 0, {{4}}},
      {"one node, exact", 5, {{4, 0}, {0, 4}}, 4, 4, 3, 1, {}},
      {"one node, exact 0", 5, {{4, 0}, {0, 4}}, 4, 4, 0, 1, {{4}}},
      {"to is -1", 2, {{0, 1}}, 0, -1, 2, 0, {}},
      {"negative bound, exact", 4, kDiamond, 0, 3, -1, 1, {}},
      // Parents in parent-list order: 3's parents are 2 then 0 then 1.
      {"search order",
       4,
       {{2, 3}, {0, 3}, {1, 3}, {0, 2}, {0, 1}},
       0,
       3,
       2,
       0,
       {{0, 2, 3}, {0, 3}, {0, 1, 3}}},
      {"exact keeps the long one", 4, {{2, 3}, {0, 3}, {1, 3}, {0, 2}}, 0, 3, 2, 1, {{0, 2, 3}}},
      // Cycles and self-loops never repeat a node.
      {"cycle", 3, {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}}, 0, 2, -1, 0, {{0, 1, 2}}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    EXPECT_EQ(paths_of(net, c.from, c.to, c.maxlen, c.exact), c.paths) << c.what;
    // A path of one node has no edge to write as a pair, and the case with to = -1 is left to the
    // path search alone.
    if (c.from != c.to && c.to >= 0) {
      // The pair search restricted to parents finds the same paths as edge pairs.
      std::vector<int> expected;
      // The paths are joined in search order, so the order of the pairs is compared too. For
      // example, {0, 1, 3} and {0, 2, 3} become 0 1 1 3 0 2 2 3.
      for (const std::vector<int> &p : c.paths)
        for (size_t m = 1; m < p.size(); m++) expected.insert(expected.end(), {p[m - 1], p[m]});
      EXPECT_EQ(pairs_of(net, c.from, c.to, c.maxlen, c.exact, 1), expected) << c.what;
    }
    MRQ_Network_delete(net);
  }
}

TEST(NetworkPaths, EitherDirectionPairs) {
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    int from, to, maxlen, exact, parents_only;
    // Each pair reads parent, child, whichever way the walk crosses the edge. Going from 0 to 2
    // over the vee gives 0 1 and then 2 1, because the second edge is crossed from its child to
    // its parent.
    std::vector<int> pairs;
  };
  const EdgeList vee = {{0, 1}, {2, 1}};  // 0 -> 1 <- 2
  const Case cases[] = {
      {"vee", 3, vee, 0, 2, 2, 0, 0, {0, 1, 2, 1}},
      {"vee, parents only", 3, vee, 0, 2, 2, 0, 1, {}},
      {"vee, too short", 3, vee, 0, 2, 1, 0, 0, {}},
      {"vee, exact", 3, vee, 0, 2, 2, 1, 0, {0, 1, 2, 1}},
      {"vee, unbounded", 3, vee, 2, 0, -1, 0, 0, {2, 1, 0, 1}},
      {"one node has no edge", 3, vee, 1, 1, 2, 0, 0, {}},
      // Two paths between 0 and 3: over the parent 1 of 3, then over its child 2.
      {"parents first", 4, {{0, 1}, {1, 3}, {3, 2}, {0, 2}}, 0, 3, 2, 0, 0, {0, 1, 1, 3, 0, 2, 3, 2}},
      {"an edge on two paths stands twice",
       4,
       {{0, 1}, {1, 2}, {1, 3}, {3, 2}},
       0,
       2,
       3,
       0,
       0,
       {0, 1, 1, 2, 0, 1, 1, 3, 3, 2}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    EXPECT_EQ(pairs_of(net, c.from, c.to, c.maxlen, c.exact, c.parents_only), c.pairs) << c.what;
    MRQ_Network_delete(net);
  }
  // With parents only the child block is not read.
  MRQ_Network *net = network_of(3, {{0, 1}, {1, 2}});
  MRQ_IntArray *pairs = MRQ_Network_collect_udpaths_index(net, nullptr, 0, 2, -1, 0, 1);
  EXPECT_EQ(ints_of(pairs), (std::vector<int>{0, 1, 1, 2}));
  MRQ_IntArray_delete(pairs);
  MRQ_Network_delete(net);
}

// A search that called itself once per node would nest 100000 calls deep here, so this guards the
// depth that both searches can handle.
TEST(NetworkPaths, PathAlongAChainOfAHundredThousandNodes) {
  const int n = 100000;
  MRQ_Network *net = chain_of(n);
  const Paths paths = paths_of(net, 0, n - 1, -1, 0);
  // These two checks must stop the test on failure, because the loop below indexes paths[0] up to
  // n - 1.
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].size(), static_cast<size_t>(n));
  int out_of_place = 0;
  // Misplaced nodes are counted so that a wrong path gives one failure and not up to 100000 of
  // them.
  for (int k = 0; k < n; k++) out_of_place += paths[0][static_cast<size_t>(k)] != k;
  EXPECT_EQ(out_of_place, 0);
  // The chain has n - 1 edges: an exact bound of that length finds the path, and a bound one
  // shorter finds nothing.
  EXPECT_EQ(paths_of(net, 0, n - 1, n - 1, 1).size(), 1u);
  EXPECT_EQ(paths_of(net, 0, n - 1, n - 2, 0).size(), 0u);
  const std::vector<int> pairs = pairs_of(net, n - 1, 0, -1, 0, 0);
  ASSERT_EQ(pairs.size(), 2u * (n - 1));
  EXPECT_EQ(pairs[0], n - 2);  // reached against the edge: the pair reads parent, child
  EXPECT_EQ(pairs[1], n - 1);
  MRQ_Network_delete(net);
}

TEST(NetworkPathsDeathTest, NodeIndexesOutsideTheNetwork) {
  MRQ_Network *net = network_of(3, {{0, 1}, {1, 2}});
  MRQ_IntArray *children = MRQ_Network_get_all_children(net);
  // The calls that exit run in a child process, so net and children stay valid here and are still
  // freed at the end. The ^ and $ demand that the message is the whole error output.
  EXPECT_EXIT(
      MRQ_Network_collect_paths_index(net, 3, 1, 2, 0), testing::ExitedWithCode(1),
      "^FATAL ERROR: MRQ_Network_collect_paths_index\\(\\): node index 3 out of range \\(3 nodes\\).\n$");
  EXPECT_EXIT(
      MRQ_Network_collect_paths_index(net, -1, 1, 2, 0), testing::ExitedWithCode(1),
      "^FATAL ERROR: MRQ_Network_collect_paths_index\\(\\): node index -1 out of range \\(3 nodes\\).\n$");
  EXPECT_EXIT(
      MRQ_Network_collect_paths_index(net, 0, 7, 2, 0), testing::ExitedWithCode(1),
      "^FATAL ERROR: MRQ_Network_collect_paths_index\\(\\): node index 7 out of range \\(3 nodes\\).\n$");
  EXPECT_EXIT(
      MRQ_Network_collect_udpaths_index(net, children, 5, 0, 2, 0, 0), testing::ExitedWithCode(1),
      "^FATAL ERROR: MRQ_Network_collect_udpaths_index\\(\\): node index 5 out of range \\(3 nodes\\).\n$");
  EXPECT_EXIT(
      MRQ_Network_collect_udpaths_index(net, children, 0, -2, 2, 0, 0), testing::ExitedWithCode(1),
      "^FATAL ERROR: MRQ_Network_collect_udpaths_index\\(\\): node index -2 out of range \\(3 nodes\\).\n$");
  MRQ_IntArray_delete_ar(children, 3);
  MRQ_Network_delete(net);
}

}  // namespace
