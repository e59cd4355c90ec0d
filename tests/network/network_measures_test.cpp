#include "network/network_measures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "core/object.h"
#include "network/csml_object.h"
#include "network_builder.h"

namespace {

int int_property(const MRQ_Network *net, int i, const char *key) {
  return CSMLObject_get_property_int(MRQ_Network_get_node(net, i)->obj, key, -999);
}

double double_property(const MRQ_Network *net, int i, const char *key) {
  return MRQ_Object_double_value(CSMLObject_get_property(MRQ_Network_get_node(net, i)->obj, key), -999.0);
}

std::vector<double> betweenness(const MRQ_Network *net) {
  std::vector<double> cb(MRQ_Network_num_nodes(net), -1.0);
  MRQ_Network_calc_betweenness(net, cb.data());
  return cb;
}

TEST(NetworkMeasures, HubnessAndHubRanks) {
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    std::vector<int> hubness, ranks, hub_list;
  };
  const Case cases[] = {
      {"star", 4, {{0, 1}, {0, 2}, {0, 3}}, {3, 0, 0, 0}, {1, 2, 2, 2}, {0, 1, 2, 3}},
      // Children 1, 2, 2, 0: equal counts share a rank, the next gets its position.
      {"ties",
       5,
       {{0, 4}, {1, 4}, {1, 0}, {2, 3}, {2, 0}},
       {1, 2, 2, 0, 0},
       {3, 1, 1, 4, 4},
       {1, 2, 0, 3, 4}},
      {"no edges", 2, {}, {0, 0}, {1, 1}, {0, 1}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    CSMLObject_set_property_int(MRQ_Network_get_node(net, 0)->obj, "hubness", 77);  // replaced, not repeated
    MRQ_Network_gen_prop_hub_rank(net);
    std::vector<int> hubness, ranks;
    for (int i = 0; i < c.n; i++) {
      hubness.push_back(int_property(net, i, "hubness"));
      ranks.push_back(int_property(net, i, "hubness.rank"));
    }
    EXPECT_EQ(hubness, c.hubness) << c.what;
    EXPECT_EQ(ranks, c.ranks) << c.what;
    EXPECT_EQ(CSMLObject_num_properties(MRQ_Network_get_node(net, 0)->obj), 2u) << c.what;
    std::vector<int> hubs(static_cast<size_t>(c.n), -1);
    MRQ_Network_get_hub_list(net, hubs.data());
    EXPECT_EQ(hubs, c.hub_list) << c.what;
    MRQ_Network_delete(net);
  }
  MRQ_Network *net = network_of(3, {{2, 0}});
  MRQ_Network_gen_prop_hubness(net);
  EXPECT_EQ(int_property(net, 2, "hubness"), 1);
  EXPECT_EQ(int_property(net, 0, "hubness.rank"), 2);
  MRQ_Network_delete(net);
}

TEST(NetworkMeasures, BetweennessFollowsEdgeDirection) {
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    std::vector<double> cb;
    std::vector<int> ranks;
  };
  const Case cases[] = {
      {"chain", 3, {{0, 1}, {1, 2}}, {0, 1, 0}, {2, 1, 2}},
      {"reversed edge", 3, {{0, 1}, {2, 1}}, {0, 0, 0}, {1, 1, 1}},
      {"two shortest paths", 4, {{0, 1}, {1, 3}, {0, 2}, {2, 3}}, {0, 0.5, 0.5, 0}, {3, 1, 1, 3}},
      // Node k of a chain of five lies on k (4 - k) paths: 3 and 4 rank 4 first.
      {"chain of five", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {0, 3, 4, 3, 0}, {4, 2, 1, 2, 4}},
      {"shortcut", 4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}}, {0, 0, 2, 0}, {2, 2, 1, 2}},
      {"cycle with self-loop", 3, {{0, 1}, {1, 2}, {2, 0}, {1, 1}}, {1, 1, 1}, {1, 1, 1}},
      {"empty", 0, {}, {}, {}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    EXPECT_EQ(betweenness(net), c.cb) << c.what;
    MRQ_Network_gen_prop_betweenness(net);
    for (int i = 0; i < c.n; i++) {
      EXPECT_EQ(double_property(net, i, "betweenness"), c.cb[static_cast<size_t>(i)])
          << c.what << " node " << i;
      EXPECT_EQ(int_property(net, i, "betweenness.rank"), c.ranks[static_cast<size_t>(i)])
          << c.what << " node " << i;
    }
    MRQ_Network_delete(net);
  }
}

TEST(NetworkMeasures, BetweennessAndComponentsOfALongChain) {
  // Node k of a chain of N lies on the k (N - 1 - k) paths from an earlier to a
  // later node; the components walk follows the chain in one list.
  const int n = 5000;
  MRQ_Network *net = chain_of(n);
  const std::vector<double> cb = betweenness(net);
  int wrong = 0;
  for (int k = 0; k < n; k++) wrong += cb[static_cast<size_t>(k)] != static_cast<double>(k) * (n - 1 - k);
  EXPECT_EQ(wrong, 0);
  const std::vector<std::vector<int>> components = take_int_lists(MRQ_Network_connected_components(net));
  ASSERT_EQ(components.size(), 1u);
  std::vector<int> in_order(n);
  for (int k = 0; k < n; k++) in_order[static_cast<size_t>(k)] = k;
  EXPECT_EQ(components[0], in_order);
  MRQ_Network_delete(net);
}

TEST(NetworkMeasures, BetweennessWithMoreShortestPathsThanAnIntCounts) {
  // Forty diamonds in a row: hub h_i = 3i, its children 3i + 1 and 3i + 2, both
  // parents of h_(i+1). From h_0 there are 2^40 shortest paths to h_40.
  const int d = 40;
  EdgeList edges;
  for (int i = 0; i < d; i++)
    for (int side : {1, 2}) {
      edges.emplace_back(3 * i, 3 * i + side);
      edges.emplace_back(3 * i + side, 3 * i + 3);
    }
  MRQ_Network *net = network_of(3 * d + 1, edges);
  // Every path from one of the 3k nodes before hub k to one of the 3 (d - k)
  // after it passes the hub; a side node carries half of the paths from the
  // 3i + 1 nodes up to its hub to the 3 (d - i) - 2 nodes past the next hub.
  std::vector<double> expected(static_cast<size_t>(3 * d + 1));
  for (int k = 0; k <= d; k++) expected[static_cast<size_t>(3 * k)] = 9.0 * k * (d - k);
  for (int i = 0; i < d; i++)
    for (int side : {1, 2})
      expected[static_cast<size_t>(3 * i + side)] = (3.0 * i + 1) * (3.0 * (d - i) - 2) / 2;
  EXPECT_EQ(betweenness(net), expected);
  MRQ_Network_delete(net);
}

TEST(NetworkMeasures, ConnectedComponents) {
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    std::vector<std::vector<int>> components;
  };
  const Case cases[] = {
      {"two edges", 4, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
      {"isolated node", 3, {{2, 0}}, {{0, 2}, {1}}},
      {"parents before children", 3, {{2, 0}, {1, 2}}, {{0, 2, 1}}},
      // Node 0's parents in parent-list order (3, then 1), then its child 2.
      {"breadth first", 5, {{3, 0}, {1, 0}, {0, 2}, {4, 1}}, {{0, 3, 1, 2, 4}}},
      {"self-loop", 2, {{1, 1}}, {{0}, {1}}},
      {"no nodes", 0, {}, {}},
  };
  for (const Case &c : cases) {
    MRQ_Network *net = network_of(c.n, c.edges);
    EXPECT_EQ(take_int_lists(MRQ_Network_connected_components(net)), c.components) << c.what;
    MRQ_Network_delete(net);
  }
}

TEST(NetworkMeasures, CompareStructure) {
  const EdgeList edges = {{0, 1}, {0, 2}, {1, 2}};
  const EdgeList reordered = {{1, 2}, {0, 2}, {0, 1}};
  struct Case {
    const char *what;
    int n;
    EdgeList edges;
    int same;
  };
  const Case cases[] = {
      {"same edges in another order", 3, reordered, 1},
      {"node order permuted", 3, {{1, 0}, {1, 2}, {0, 2}}, 0},
      {"one edge less", 3, {{0, 1}, {0, 2}}, 0},
      {"one node more", 4, edges, 0},
      {"same count, other parents", 3, {{0, 1}, {0, 2}, {2, 1}}, 0},
  };
  MRQ_Network *base = network_of(3, edges);
  for (const Case &c : cases) {
    MRQ_Network *other = network_of(c.n, c.edges);
    EXPECT_EQ(MRQ_Network_compare_structure(base, other), c.same) << c.what;
    EXPECT_EQ(MRQ_Network_compare_structure(other, base), c.same) << c.what;
    MRQ_Network_delete(other);
  }
  // Names are not compared.
  MRQ_Network *renamed = network_of(3, edges);
  MRQ_Node_set_name(MRQ_Network_get_node(renamed, 0), "other");
  EXPECT_EQ(MRQ_Network_compare_structure(base, renamed), 1);
  MRQ_Network_delete(renamed);
  MRQ_Network_delete(base);
}

// Local score: 10 times the node plus the sum of its parents, counting calls.
double parent_sum_score(void *ctx, int node, const int *parents, int num_parents) {
  ++*static_cast<int *>(ctx);
  double s = 10.0 * node;
  for (int k = 0; k < num_parents; k++) s += parents[k];
  return s + 0.25;
}

TEST(NetworkMeasures, ScoreSumsTheLocalScoresAndLogsEach) {
  MRQ_Network *net = network_of(3, {{2, 1}, {0, 1}, {1, 2}});
  int calls = 0;
  const MRQ_Network_Scorer scorer{parent_sum_score, &calls};
  double total = 0.0;
  const std::string log = logged([&] { total = MRQ_Network_calc_score(net, &scorer); });
  EXPECT_EQ(log, "[0] 0.250000\n[1] 12.250000\n[2] 21.250000\n");
  EXPECT_EQ(total, 0.25 + 12.25 + 21.25);
  EXPECT_EQ(calls, 3);
  MRQ_Network_delete(net);

  MRQ_Network *empty = MRQ_Network_new();
  EXPECT_EQ(logged([&] { total = MRQ_Network_calc_score(empty, &scorer); }), "");
  EXPECT_EQ(total, 0.0);
  MRQ_Network_delete(empty);
}

}  // namespace
