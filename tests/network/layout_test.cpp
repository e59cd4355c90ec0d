/*
 * Runs the network layout functions on small graphs and compares positions, sizes and depths with
 * values worked out by hand or, for random layouts, with a reference generator started from the
 * same seed. Graphs are built by node index, laid out in place and read back through helpers that
 * return text or integer vectors. Argument errors end the process, so they are checked in child
 * processes.
 */
#include "network/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/dsfmt.h"
#include "core/key_values.h"
#include "core/log.h"
#include "core/object.h"
#include "network/network.h"
#include "support/log_capture.h"

namespace {

MRQ_Network *network_of(int n, const std::vector<std::pair<int, int>> &edges) {
  MRQ_Network *net = MRQ_Network_new();
  for (int i = 0; i < n; i++) {
    char name[16];
    snprintf(name, sizeof name, "g%d", i);
    MRQ_Network_add_node(net, MRQ_Node_new(name, name));
  }
  for (auto [p, c] : edges) MRQ_Network_add_edge_index(net, p, c);
  return net;
}

MRQ_Node *node(MRQ_Network *net, int i) { return MRQ_Network_get_node(net, i); }

std::string position_text(MRQ_Network *net, int i) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f %f", MRQ_Node_get_position_x(node(net, i)),
           MRQ_Node_get_position_y(node(net, i)));
  return buf;
}

// Also checks that each node's size equals the height of its object, so a layout must keep the two
// in step.
std::vector<int> sizes(MRQ_Network *net) {
  std::vector<int> s;
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++) {
    EXPECT_EQ(MRQ_Node_get_size(node(net, static_cast<int>(i))),
              CSMLObject_get_height(node(net, static_cast<int>(i))->obj));
    s.push_back(static_cast<int>(MRQ_Node_get_size(node(net, static_cast<int>(i)))));
  }
  return s;
}

std::vector<int> node_depths(MRQ_Network *net) {
  std::vector<int> d;
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++)
    d.push_back(MRQ_Node_get_depth(node(net, static_cast<int>(i))));
  return d;
}

std::vector<int> edge_depths(MRQ_Network *net) {
  std::vector<int> d;
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++)
    d.push_back(MRQ_Edge_get_depth(MRQ_Network_get_edge(net, k)));
  return d;
}

TEST(Layout, CirclePositionsStartAtTheBottomAndTurn) {
  MRQ_Network *net = network_of(4, {});
  MRQ_Node_set_depth(node(net, 1), 7);
  MRQ_Network_layout_circle(net);
  // 1.570796325 lies just below pi/2, hence the last digits.
  EXPECT_EQ(position_text(net, 0), "500.000001 750.000000");
  // The circle has centre (500, 400) and radius 350, and the angle grows by a quarter turn per
  // node: 90 degrees gives y = 400 + 350 = 750, then 180 degrees gives x = 500 - 350 = 150.
  EXPECT_EQ(position_text(net, 1), "150.000000 400.000001");
  EXPECT_EQ(position_text(net, 2), "499.999999 50.000000");
  EXPECT_EQ(position_text(net, 3), "850.000000 399.999999");
  EXPECT_EQ(sizes(net), (std::vector<int>{10, 10, 10, 10}));
  EXPECT_EQ(node_depths(net), (std::vector<int>{0, 7, 0, 0}));  // depths untouched
  MRQ_Network_delete(net);

  MRQ_Network *empty = MRQ_Network_new();
  MRQ_Network_layout_circle(empty);
  EXPECT_EQ(MRQ_Network_num_nodes(empty), 0u);
  MRQ_Network_delete(empty);
}

// Sizes run from 10 for no children to 40 for the largest child count D, as 10 + 30 / D *
// children. In the star D = 3, so the hub gets 10 + 10 * 3 = 40.
TEST(Layout, CircleSizesByChildrenCount) {
  struct Case {
    const char *what;
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"star", 4, {{0, 1}, {0, 2}, {0, 3}}, {40, 10, 10, 10}},
      // D = 7, one child: 10 + 30 / 7 = 14.28... truncated
      {"seven and one",
       9,
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 8}},
       {40, 14, 10, 10, 10, 10, 10, 10, 10}},
      {"self-loop counts", 2, {{1, 1}, {1, 0}}, {10, 40}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MRQ_Network *net = network_of(c.n, c.edges);
    MRQ_Network_layout_circle(net);
    EXPECT_EQ(sizes(net), c.sizes);
    MRQ_Network_delete(net);
  }
}

TEST(Layout, RandomDrawsXThenYFromTheSeededStream) {
  MRQ_Network *net = network_of(3, {});
  // The x bounds are given high to low and must be put in order, so x spans 0 to 100. y1 and y2
  // fall back to 10 and 480, hence the 470 and 10 below.
  MRQ_KeyValues *args = MRQ_KeyValues_parse("x1=100,x2=0,seed=7");
  MRQ_Network_layout_random(net, nullptr, args);
  // Reference: the same generator, x from the first number, y from the second.
  dsfmt_t ref;
  dsfmt_chk_init_gen_rand(&ref, 7, 19937);
  for (int i = 0; i < 3; i++) {
    // The generator yields [1, 2), so subtracting 1 gives a fraction in [0, 1). x must be drawn
    // before y, because each call advances the stream.
    const double x = std::fma(100, dsfmt_genrand_close1_open2(&ref) - 1.0, 0);
    const double y = std::fma(470, dsfmt_genrand_close1_open2(&ref) - 1.0, 10);
    EXPECT_EQ(MRQ_Node_get_position_x(node(net, i)), x);
    EXPECT_EQ(MRQ_Node_get_position_y(node(net, i)), y);
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 100.0);
  }
  const std::string first = position_text(net, 2);
  MRQ_Network_layout_random(net, nullptr, args);
  EXPECT_EQ(position_text(net, 2), first);
  MRQ_KeyValues_delete(args);

  MRQ_Network_layout_random(net, nullptr, nullptr);  // seed 0 gives another layout
  EXPECT_NE(position_text(net, 2), first);
  // (-1, -1) lies outside the default rectangle, so node 0 can keep it only if the next layout
  // leaves it alone.
  MRQ_Node_set_position(node(net, 0), -1, -1);
  MRQ_Array *some = MRQ_Array_new();
  MRQ_Array_add(some, node(net, 1));
  const std::string before = position_text(net, 1);
  MRQ_Network_layout_random(net, some, nullptr);  // only node 1, from the first numbers
  EXPECT_EQ(position_text(net, 0), "-1.000000 -1.000000");
  // In the full layout node 1 used the third and fourth numbers of seed 0; alone it gets the first
  // two, so it moves.
  EXPECT_NE(position_text(net, 1), before);
  MRQ_Array_delete(some);
  MRQ_Network_delete(net);
}

TEST(Layout, RandomCoordinatesAreRoundedOnce) {
  // Fractional bounds: x1 + (x2 - x1) u rounded once differs in the last bit
  // from the product and the sum rounded one after the other for some draws.
  const int n = 50;
  MRQ_Network *net = network_of(n, {});
  MRQ_KeyValues *args = MRQ_KeyValues_parse("x1=0.1,x2=0.7,y1=-0.3,y2=0.9,seed=3");
  MRQ_Network_layout_random(net, nullptr, args);
  MRQ_KeyValues_delete(args);
  dsfmt_t ref;
  dsfmt_chk_init_gen_rand(&ref, 3, 19937);
  int rounded_twice_differs = 0;
  for (int i = 0; i < n; i++) {
    const double u = dsfmt_genrand_close1_open2(&ref) - 1.0;
    const double v = dsfmt_genrand_close1_open2(&ref) - 1.0;
    EXPECT_EQ(MRQ_Node_get_position_x(node(net, i)), std::fma(0.7 - 0.1, u, 0.1));
    EXPECT_EQ(MRQ_Node_get_position_y(node(net, i)), std::fma(0.9 - -0.3, v, -0.3));
    // volatile forces the product to be stored as a rounded double and keeps the compiler from
    // fusing it with the addition, which would hide the difference being counted.
    volatile double product = (0.7 - 0.1) * u;
    if (product + 0.1 != std::fma(0.7 - 0.1, u, 0.1)) rounded_twice_differs++;
  }
  EXPECT_GT(rounded_twice_differs, 0);  // the case tells the two apart
  MRQ_Network_delete(net);
}

TEST(Layout, RandomLayoutOfManyNodesCrossesAStateRefill) {
  // 382 doubles per state: 400 nodes use 800 numbers, all inside the rectangle.
  MRQ_Network *net = network_of(400, {});
  MRQ_Network_layout_random(net, nullptr, nullptr);
  for (int i = 0; i < 400; i++) {
    EXPECT_GE(MRQ_Node_get_position_x(node(net, i)), 10.0);
    EXPECT_LT(MRQ_Node_get_position_x(node(net, i)), 640.0);
    EXPECT_GE(MRQ_Node_get_position_y(node(net, i)), 10.0);
    EXPECT_LT(MRQ_Node_get_position_y(node(net, i)), 480.0);
  }
  // Two numbers per node: node 191 takes numbers 382 and 383 counting from 0, the first after a
  // refill, and would match node 0 if the block repeated.
  EXPECT_NE(position_text(net, 0), position_text(net, 191));  // no repeat after a refill
  MRQ_Network_delete(net);
}

TEST(Layout, FitMapsTheBoundingBox) {
  MRQ_Network *net = network_of(3, {});
  MRQ_Node_set_position(node(net, 0), -10, 5);
  MRQ_Node_set_position(node(net, 1), 30, 25);
  MRQ_Node_set_position(node(net, 2), 10, -15);
  MRQ_Network_layout_fit(net, nullptr);
  // x runs from -10 to 30 and y from -15 to 25, mapped by default onto 50 to 900 and 50 to 600.
  // Node 0 has y = 5, halfway, so it lands at 50 + 0.5 * 550 = 325.
  EXPECT_EQ(position_text(net, 0), "50.000000 325.000000");
  EXPECT_EQ(position_text(net, 1), "900.000000 600.000000");
  EXPECT_EQ(position_text(net, 2), "475.000000 50.000000");
  // The swapped x bounds are put in order, and x and y are offsets added after scaling. Node 0 is
  // leftmost and halfway down, giving 0 + 1000 and 50 - 5 = 45.
  MRQ_KeyValues *args = MRQ_KeyValues_parse("x1=10,x2=0,y1=0,y2=100,x=1000,y=-5");
  MRQ_Network_layout_fit(net, args);
  MRQ_KeyValues_delete(args);
  EXPECT_EQ(position_text(net, 0), "1000.000000 45.000000");
  EXPECT_EQ(position_text(net, 1), "1010.000000 95.000000");

  // One column: no horizontal extent, so every node goes to the low bound.
  MRQ_Node_set_position(node(net, 0), 3, 0);
  MRQ_Node_set_position(node(net, 1), 3, 10);
  MRQ_Node_set_position(node(net, 2), 3, 20);
  MRQ_Network_layout_fit(net, nullptr);
  EXPECT_EQ(position_text(net, 0), "50.000000 50.000000");
  EXPECT_EQ(position_text(net, 2), "50.000000 600.000000");
  MRQ_Network_delete(net);
}

TEST(Layout, HubSizeRanksNodesThenEdges) {
  // children: g0 1, g1 3, g2 0, g3 1
  MRQ_Network *net = network_of(4, {{1, 0}, {1, 2}, {1, 3}, {0, 2}, {3, 2}});
  MRQ_Network_layout_hub_size(net);
  EXPECT_EQ(sizes(net), (std::vector<int>{20, 40, 10, 20}));
  // Depth is the rank by child count, largest first; the edges then go on from the last node rank,
  // 5 to 9 after four nodes.
  EXPECT_EQ(node_depths(net), (std::vector<int>{2, 1, 4, 3}));  // ties keep node order
  EXPECT_EQ(edge_depths(net), (std::vector<int>{5, 6, 7, 8, 9}));
  MRQ_Network_delete(net);

  std::vector<std::pair<int, int>> chain;
  for (int i = 0; i + 1 < 1200; i++) chain.push_back({i, i + 1});
  MRQ_Network *big = network_of(1200, chain);
  MRQ_Network_layout_hub_size(big);
  // Nodes 0 to 1198 tie with one child each, so depth is index + 1, capped at 1000. Node 1100
  // would get 1101 and the first edge 1201.
  EXPECT_EQ(MRQ_Node_get_depth(node(big, 998)), 999);
  EXPECT_EQ(MRQ_Node_get_depth(node(big, 1100)), 1000);
  EXPECT_EQ(MRQ_Edge_get_depth(MRQ_Network_get_edge(big, 0)), 1000);
  MRQ_Network_delete(big);
}

TEST(Layout, PropertySizeRanksByValue) {
  MRQ_Network *net = network_of(4, {{0, 1}});
  CSMLObject_add_property_double(node(net, 0)->obj, "score", 0.4);
  CSMLObject_add_property_double(node(net, 1)->obj, "score", 0.9);
  CSMLObject_add_property_int(node(net, 3)->obj, "score", 0);
  MRQ_Network_layout_prop_node_size(net, "score");
  EXPECT_EQ(sizes(net), (std::vector<int>{23, 40, 10, 10}));  // 10 + 30 / 0.9 * 0.4 = 23.3
  // Node 3 has a score of 0 and node 2 none at all: both get size 10, but the missing score ranks
  // last.
  EXPECT_EQ(node_depths(net), (std::vector<int>{2, 1, 4, 3}));
  EXPECT_EQ(edge_depths(net), std::vector<int>{5});
  MRQ_Network_delete(net);

  MRQ_Network *flat = network_of(2, {});
  CSMLObject_add_property_int(node(flat, 1)->obj, "score", 0);  // no positive value: no scale
  MRQ_Network_layout_prop_node_size(flat, "score");
  EXPECT_EQ(sizes(flat), (std::vector<int>{10, 10}));
  EXPECT_EQ(node_depths(flat), (std::vector<int>{2, 1}));
  MRQ_Network_delete(flat);
}

TEST(Layout, Comparators) {
  MRQ_Network_int_t few = {0, 1, 5}, many = {1, 4, 0};
  // A positive result puts the first argument later, so sorting is in descending order. few has
  // the larger third value, yet comes after many because of 1 against 4 in the second.
  EXPECT_GT(MRQ_Network_int_t_cmp(&few, &many), 0);
  EXPECT_LT(MRQ_Network_int_t_cmp(&many, &few), 0);
  MRQ_Network_double_t low = {0, 0.4}, high = {1, 0.9};
  EXPECT_GT(MRQ_Network_double_t_cmp(&low, &high), 0);
  EXPECT_LT(MRQ_Network_double_t_cmp(&high, &low), 0);
  EXPECT_EQ(MRQ_Network_double_t_cmp(&low, &low), 0);
}

class LayoutDeathTest : public testing::Test {
 protected:
  // The threadsafe style runs the test binary again for each death check, and the child goes
  // through SetUp before it reaches the failing call, so MRQ_init has run there too.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MRQ_init();
  }
};

TEST_F(LayoutDeathTest, UnknownArgumentsAndUnsupportedProperties) {
  MRQ_Network *net = network_of(2, {});
  MRQ_KeyValues *z = MRQ_KeyValues_parse("x1=0,z=1");
  // The pattern is anchored at both ends, so stderr must hold this message and nothing else. The
  // exit happens in a child, which leaves net and z usable here.
  EXPECT_EXIT(MRQ_Network_layout_random(net, nullptr, z), testing::ExitedWithCode(1),
              "^ERROR: MRQ_Network_layout_random\\(\\): unknown argument specified: z\n$");
  EXPECT_EXIT(MRQ_Network_layout_fit(net, z), testing::ExitedWithCode(1),
              "^ERROR: MRQ_Network_layout_fit\\(\\): unknown argument specified: z\n$");
  // seed is a known key, but a negative value is turned down with the same message as an unknown
  // one.
  MRQ_KeyValues *bad = MRQ_KeyValues_parse("seed=-1");
  EXPECT_EXIT(MRQ_Network_layout_random(net, nullptr, bad), testing::ExitedWithCode(1),
              "unknown argument specified: seed\n");
  CSMLObject_add_property_string(node(net, 1)->obj, "score", "high");
  EXPECT_EXIT(MRQ_Network_layout_prop_node_size(net, "score"), testing::ExitedWithCode(1),
              "^FATAL ERROR: MRQ_Network_layout_prop_node_size\\(\\): Unsupported type: string\n$");
  MRQ_KeyValues_delete(z);
  MRQ_KeyValues_delete(bad);
  MRQ_Network_delete(net);
}

}  // namespace
