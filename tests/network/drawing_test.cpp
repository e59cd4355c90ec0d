/*
 * Exercises the drawing side of a network: one combined index over the drawing objects, bulk
 * setters for colour, size, line width and visibility, and the call that moves chosen objects to
 * the front. Most checks start from a small shared layout and read results back through the
 * CSMLObject held by a node or edge. A setter takes a list of indexes, and the tests fix what a
 * null list, an empty list, a bad index and an out-of-range colour value do. The front-moving test
 * checks resulting depths, and a last test calls the two comparison functions directly.
 */
#include "network/drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "network/network.h"

namespace {

// Nodes a, b, c (c named like a), edges a->b, b->c, and one free object.
MRQ_Network *sample_network() {
  MRQ_Network *net = MRQ_Network_new();
  for (const char *name : {"a", "b", "a"}) MRQ_Network_add_node(net, MRQ_Node_new(name, name));
  MRQ_Network_add_edge_index(net, 0, 1);
  MRQ_Network_add_edge_index(net, 1, 2);
  MRQ_Network_add_CSMLObject(net, CSMLObject_new());
  return net;
}

MRQ_IntArray *positions(std::vector<int> v) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int i : v) MRQ_IntArray_add(a, i);
  return a;
}

std::string fill_of(const MRQ_Network *net, int i) {
  return CSMLObject_fill_color_text(MRQ_Network_get_node(net, i)->obj);
}

TEST(Drawing, CombinedObjectIndex) {
  MRQ_Network *net = sample_network();
  // Combined indexes run through nodes, then edges, then free objects: here 0 to 2, 3 to 4, and 5,
  // which makes 3 + 2 + 1 = 6.
  EXPECT_EQ(MRQ_Network_total_CSMLObjects(net), 6u);
  EXPECT_EQ(MRQ_Network_get_total_CSMLObject(net, 0), MRQ_Network_get_node(net, 0)->obj);
  EXPECT_EQ(MRQ_Network_get_total_CSMLObject(net, 3), MRQ_Network_get_edge(net, 0)->obj);
  EXPECT_EQ(MRQ_Network_get_total_CSMLObject(net, 4), MRQ_Network_get_edge(net, 1)->obj);
  EXPECT_EQ(MRQ_Network_get_total_CSMLObject(net, 5), MRQ_Network_get_CSMLObject(net, 0));
  EXPECT_EQ(MRQ_Network_num_CSMLObjects(net), 1u);
  EXPECT_EQ(MRQ_Network_get_CSMLObject(net, 1), nullptr);
  MRQ_Network_clear_CSMLObject(net);
  EXPECT_EQ(MRQ_Network_num_CSMLObjects(net), 0u);
  EXPECT_NE(net->CSMLObjects, nullptr);  // the empty list stays
  EXPECT_EQ(MRQ_Network_total_CSMLObjects(net), 5u);
  MRQ_Network_delete(net);

  // The free-object calls must also work on a network that was never given such an object.
  MRQ_Network *bare = MRQ_Network_new();
  EXPECT_EQ(MRQ_Network_num_CSMLObjects(bare), 0u);
  EXPECT_EQ(MRQ_Network_get_CSMLObject(bare, 0), nullptr);
  MRQ_Network_clear_CSMLObject(bare);
  MRQ_Network_delete(bare);
}

TEST(Drawing, BulkSettersSelectSkipAndClamp) {
  MRQ_Network *net = sample_network();
  MRQ_IntArray *some = positions({2, 7, -1});  // 7 and -1 lie outside
  MRQ_IntArray *none = positions({});
  // Only node 2 is in range, so it alone changes, and alpha 999 is cut to 255. Node 0 keeps its
  // initial colour.
  MRQ_Network_set_node_color(net, some, 10, 20, 30, 999);
  EXPECT_EQ(fill_of(net, 2), "10 20 30 255");
  EXPECT_EQ(fill_of(net, 0), "0 0 255 255");
  // An empty list selects nothing, whereas the null list below selects every node. Callers must
  // not swap one for the other.
  MRQ_Network_set_node_color(net, none, 1, 1, 1, 1);
  EXPECT_EQ(fill_of(net, 2), "10 20 30 255");
  MRQ_Network_set_node_color(net, nullptr, 1, 2, 3, 4);
  EXPECT_EQ(fill_of(net, 0), "1 2 3 4");
  EXPECT_EQ(CSMLObject_line_color_text(MRQ_Network_get_node(net, 1)->obj), "1 2 3 4");

  MRQ_StrArray *names = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(names, "a");
  MRQ_StrArray_add_copy(names, "zz");
  // The name zz matches no node and is passed over without stopping the call.
  MRQ_Network_set_node_color_by_names(net, names, 5, 5, 5, 5);
  EXPECT_EQ(fill_of(net, 0), "5 5 5 5");  // the first node named a only
  EXPECT_EQ(fill_of(net, 2), "1 2 3 4");
  MRQ_StrArray_delete_all(names);

  MRQ_Node_set_position(MRQ_Network_get_node(net, 0), 100, 100);
  // Resizing also moves the stored position: both coordinates go from 100 to 95, so code that
  // reads a position after a resize sees the new value.
  MRQ_Network_set_node_size(net, nullptr, 20);
  EXPECT_EQ(MRQ_Node_get_position_x(MRQ_Network_get_node(net, 0)), 95.0);
  EXPECT_EQ(MRQ_Node_get_position_y(MRQ_Network_get_node(net, 0)), 95.0);
  EXPECT_EQ(CSMLObject_get_height(MRQ_Network_get_node(net, 0)->obj), 20.0);
  MRQ_Network_set_node_line_width(net, some, 3.5);
  EXPECT_EQ(MRQ_Node_get_line_width(MRQ_Network_get_node(net, 2)), 3.5);
  EXPECT_EQ(MRQ_Node_get_line_width(MRQ_Network_get_node(net, 1)), 2.0);

  // Edge index 2 does not exist and is skipped. On edge 1, red -4 becomes 0 and blue 400 becomes
  // 255.
  MRQ_IntArray *edge1 = positions({1, 2});
  MRQ_Network_set_edge_color(net, edge1, -4, 0, 400, 0);
  EXPECT_EQ(CSMLObject_line_color_text(MRQ_Network_get_edge(net, 1)->obj), "0 0 255 0");
  EXPECT_EQ(CSMLObject_line_color_text(MRQ_Network_get_edge(net, 0)->obj), "0 0 0 255");

  // Visibility uses combined indexes, unlike the node and edge setters: 0 is the first node, 4 the
  // second edge, 5 the free object, and 6 is past the end.
  MRQ_IntArray *objects = positions({0, 4, 5, 6});
  MRQ_Network_set_visible(net, objects, 0);
  EXPECT_EQ(CSMLObject_get_visible(MRQ_Network_get_node(net, 0)->obj), 0);
  EXPECT_EQ(CSMLObject_get_visible(MRQ_Network_get_edge(net, 1)->obj), 0);
  EXPECT_EQ(CSMLObject_get_visible(MRQ_Network_get_CSMLObject(net, 0)), 0);
  EXPECT_EQ(CSMLObject_get_visible(MRQ_Network_get_edge(net, 0)->obj), 1);
  for (MRQ_IntArray *a : {some, none, edge1, objects}) MRQ_IntArray_delete(a);
  MRQ_Network_delete(net);
}

TEST(Drawing, MoveFrontBringsChosenObjectsForward) {
  // Four objects at depths 0, 5, 2, 7: two nodes, an edge and a free object.
  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_add_node(net, MRQ_Node_new("a", "a"));
  MRQ_Network_add_node(net, MRQ_Node_new("b", "b"));
  MRQ_Network_add_edge_index(net, 0, 1);
  MRQ_Network_add_CSMLObject(net, CSMLObject_new());
  const int depths[] = {0, 5, 2, 7};
  for (size_t k = 0; k < 4; k++) CSMLObject_set_depth(MRQ_Network_get_total_CSMLObject(net, k), depths[k]);

  ObjArray *chosen = ObjArray_new();
  ObjArray_add_type(chosen, MRQ_Network_get_total_CSMLObject(net, 1), MRQ_TYPE_CSMLObject);  // depth 5
  ObjArray_add_type(chosen, MRQ_Network_get_total_CSMLObject(net, 0), MRQ_TYPE_CSMLObject);  // depth 0
  // The chosen objects take depths 1 and 2 by their old depth, not by list order: depth 0 becomes
  // 1 and depth 5 becomes 2. The others move back by the two chosen: 2 becomes 4 and 7 becomes 9.
  MRQ_Network_move_front(net, chosen);
  std::vector<int> after;
  for (size_t k = 0; k < 4; k++)
    after.push_back(CSMLObject_get_depth(MRQ_Network_get_total_CSMLObject(net, k)));
  EXPECT_EQ(after, (std::vector<int>{1, 2, 4, 9}));
  // This frees only the boxes. The boxed objects still belong to the network, which is deleted
  // last.
  for (size_t i = 0; i < ObjArray_size(chosen); i++) MRQ_Object_delete_ref(ObjArray_get(chosen, i));
  ObjArray_delete(chosen);
  MRQ_Network_delete(net);
}

TEST(Drawing, MoveFrontComparators) {
  CSMLObject *deep = CSMLObject_new();
  CSMLObject *front = CSMLObject_new();
  CSMLObject_set_depth(deep, 9);
  MRQ_Object *a = MRQ_Object_new_value(deep, MRQ_TYPE_CSMLObject);
  MRQ_Object *b = MRQ_Object_new_value(front, MRQ_TYPE_CSMLObject);
  MRQ_Object *other = MRQ_Object_new_int(0);
  // The comparators take pointers to box pointers, as qsort passes them. A positive result puts
  // the first argument later, so the greater depth sorts behind.
  EXPECT_GT(MRQ_Network_move_front_cmp(&a, &b), 0);
  EXPECT_LT(MRQ_Network_move_front_cmp(&b, &a), 0);
  EXPECT_LT(MRQ_Network_move_front_cmp(&a, &other), 0);  // other types last
  EXPECT_GT(MRQ_Network_move_front_cmp(&other, &b), 0);
  EXPECT_EQ(MRQ_Network_move_front_cmp(&other, &other), 0);

  MRQ_Node *n = MRQ_Node_new("n", "n");
  MRQ_Edge *e = MRQ_Edge_new(n, n);
  MRQ_Node_set_depth(n, 3);
  MRQ_Object *boxed_node = MRQ_Object_new_value(n, MRQ_TYPE_Node);
  MRQ_Object *boxed_edge = MRQ_Object_new_value(e, MRQ_TYPE_Edge);
  // This comparator orders boxed nodes and edges; the node at depth 3 sorts after the edge left at
  // its initial depth.
  EXPECT_GT(MRQ_Network_move_front_cmp_old(&boxed_node, &boxed_edge), 0);
  EXPECT_LT(MRQ_Network_move_front_cmp_old(&boxed_edge, &a), 0);  // a drawing object is "other" here
  for (MRQ_Object *o : {a, b, boxed_node, boxed_edge}) MRQ_Object_delete_ref(o);
  // The int box has no separate object behind it, so it is deleted outright, while the boxes above
  // leave their contents to the deletes below.
  MRQ_Object_delete(other);
  MRQ_Edge_delete(e);
  MRQ_Node_delete(n);
  CSMLObject_delete(deep);
  CSMLObject_delete(front);
}

}  // namespace
