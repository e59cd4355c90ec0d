/*
 * Exercises the network structure: adjacency queries, adding and removing nodes and edges,
 * cloning, properties, node accessors and the validity check. A typical test builds a small graph
 * with network_of, changes it, and reads it back through ints, node_names and edge_names, which
 * turn library data into vectors that gtest can compare and print. An edge shows up both in the
 * edge list and in its child's parent list, so tests that change the structure look at both views.
 * Ownership runs through the tests: edges and nodes the network refused are freed by the test,
 * while accepted ones are left to MRQ_Network_delete.
 */
#include "network/network.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/object.h"
#include "core/type_table.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

// A null array becomes an empty vector, so a query on a node outside the network may answer with
// either and still match an empty expectation.
std::vector<int> ints(const MRQ_IntArray *a) {
  return a ? std::vector<int>(a->data, a->data + a->size) : std::vector<int>{};
}

// Nodes named by the letters of names (alias: the upper-case letter), edges given
// as pairs of node indexes.
MRQ_Network *network_of(const std::string &names, const std::vector<std::pair<int, int>> &edges) {
  MRQ_Network *net = MRQ_Network_new();
  for (char c : names) {
    const std::string name(1, c), alias(1, static_cast<char>(toupper(c)));
    MRQ_Network_add_node(net, MRQ_Node_new(name.c_str(), alias.c_str()));
  }
  // The call returns nullptr for an index outside the network but the existing edge for a repeated
  // pair, so a bad index fails here while a duplicate pair passes and adds nothing.
  for (auto [p, c] : edges) EXPECT_NE(MRQ_Network_add_edge_index(net, p, c), nullptr);
  return net;
}

std::vector<std::string> node_names(const MRQ_Network *net) {
  std::vector<std::string> names;
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++)
    names.push_back(MRQ_Network_node_name(net, static_cast<int>(i)));
  return names;
}

// "p->c" for every edge in edge order, by node names.
std::vector<std::string> edge_names(const MRQ_Network *net) {
  std::vector<std::string> edges;
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    edges.push_back(std::string(MRQ_Edge_parent_name(e)) + "->" + MRQ_Edge_child_name(e));
  }
  return edges;
}

// One graph serves all the queries. It has a node with several parents, a self-loop and a leaf, so
// the different views of adjacency can be checked against each other for the same node.
TEST(Network, AdjacencyQueries) {
  // a->b, a->c, b->c, d->c, c->c (a self-loop), c->e
  MRQ_Network *net = network_of("abcde", {{0, 1}, {0, 2}, {1, 2}, {3, 2}, {2, 2}, {2, 4}});
  // The parents and children are listed in edge order, and the counts expected below are taken
  // from the sizes of these vectors.
  struct Case {
    int node;
    std::vector<int> parents, children, neighbours;
    int degree;
  };
  // Node 2 is the telling row. Its parents are 0, 1, 3 and, through the self-loop, 2; its children
  // are 2 and 4. The neighbours are the parents followed by the children not yet listed, so 2
  // appears once, but the degree is 4 + 2 = 6 because the self-loop counts at both ends.
  const Case cases[] = {
      {0, {}, {1, 2}, {1, 2}, 2}, {1, {0}, {2}, {0, 2}, 2}, {2, {0, 1, 3, 2}, {2, 4}, {0, 1, 3, 2, 4}, 6},
      {3, {}, {2}, {2}, 1},       {4, {2}, {}, {2}, 1},     {5, {}, {}, {}, 0},  // outside the network
      {-1, {}, {}, {}, 0}};
  // One block holds a child list per node, indexed by node, and is released as a whole with the
  // node count, 5.
  MRQ_IntArray *block = MRQ_Network_get_all_children(net);
  // Shared by two queries in all rounds of the loop, so each query has to replace the old
  // contents; anything left over from the previous node would show up as a wrong list.
  MRQ_IntArray *out = MRQ_IntArray_new();
  for (const Case &c : cases) {
    SCOPED_TRACE("node " + std::to_string(c.node));
    // The parent list is read in place and not freed here, whereas the child list fetched below is
    // deleted by the caller.
    EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, c.node)), c.parents);
    EXPECT_EQ(MRQ_Network_num_parents(net, c.node), static_cast<int>(c.parents.size()));
    MRQ_IntArray *children = MRQ_Network_get_child_indexes(net, c.node);
    EXPECT_EQ(ints(children), c.children);
    MRQ_IntArray_delete(children);
    EXPECT_EQ(ints(MRQ_Network_copy_child_indexes(net, c.node, out)), c.children);
    EXPECT_EQ(MRQ_Network_num_children(net, c.node), static_cast<int>(c.children.size()));
    for (size_t k = 0; k < c.children.size(); k++)
      EXPECT_EQ(MRQ_Network_get_child_index(net, c.node, static_cast<int>(k)), c.children[k]);
    // One past the last child gives -1. For nodes 5 and -1 the child count is 0, so this also asks
    // for child 0 of a node that does not exist.
    EXPECT_EQ(MRQ_Network_get_child_index(net, c.node, static_cast<int>(c.children.size())), -1);
    MRQ_Network_get_neighbor(net, c.node, out);
    EXPECT_EQ(ints(out), c.neighbours);
    EXPECT_EQ(MRQ_Network_node_degree(net, c.node), c.degree);
    // The block has entries for nodes 0 to 4, so the two rows outside the network must not index
    // it.
    if (c.node >= 0 && c.node < 5) {
      EXPECT_EQ(ints(&block[c.node]), c.children);
    }
  }
  // The parent list of node 2 is {0, 1, 3, 2}: position 3 holds the self-loop's parent 2, and
  // position 4 is past the end.
  EXPECT_EQ(MRQ_Network_get_parent_index(net, 2, 3), 2);
  EXPECT_EQ(MRQ_Network_get_parent_index(net, 2, 4), -1);
  EXPECT_EQ(MRQ_Network_check_edge_index(net, 3, 2), 1);
  EXPECT_EQ(MRQ_Network_check_edge_index(net, 2, 3), 0);
  MRQ_IntArray_delete(out);
  MRQ_IntArray_delete_ar(block, 5);
  MRQ_Network_delete(net);
}

// Nodes are matched by record and not by name, and a second edge between the same parent and child
// is turned down.
TEST(Network, AddEdgeRefusesForeignNodesAndSecondEdges) {
  MRQ_Network *net = network_of("ab", {});
  MRQ_Node *a = MRQ_Network_get_node(net, 0);
  MRQ_Node *b = MRQ_Network_get_node(net, 1);
  MRQ_Node *stranger = MRQ_Node_new("a", "A");  // same name, other record
  MRQ_Edge *foreign = MRQ_Edge_new(stranger, b);
  EXPECT_EQ(MRQ_Network_add_edge(net, foreign), nullptr);
  // The same edge record is tried again with the foreign node at the child end, so both ends are
  // covered.
  MRQ_Edge_set(foreign, a, stranger);
  EXPECT_EQ(MRQ_Network_add_edge(net, foreign), nullptr);
  EXPECT_EQ(MRQ_Network_num_edges(net), 0u);

  MRQ_Edge *first = MRQ_Edge_new(a, b);
  MRQ_Edge *second = MRQ_Edge_new(a, b);
  EXPECT_EQ(MRQ_Network_add_edge(net, first), net);
  // A duplicate returns net just as an accepted edge does, unlike the nullptr for a foreign node.
  // The edge count and the parent list below show that it was not taken.
  EXPECT_EQ(MRQ_Network_add_edge(net, second), net);  // refused: stays ours
  EXPECT_EQ(MRQ_Network_num_edges(net), 1u);
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 1)), std::vector<int>{0});
  EXPECT_EQ(MRQ_Network_add_edge_index(net, 0, 1), first);  // the existing edge
  // Index 2 is the first one outside a network of two nodes.
  EXPECT_EQ(MRQ_Network_add_edge_index(net, 0, 2), nullptr);
  EXPECT_EQ(MRQ_Network_num_edges(net), 1u);
  EXPECT_EQ(MRQ_Network_find_edge(net, a, b), first);
  EXPECT_EQ(MRQ_Network_find_edge(net, b, a), nullptr);
  EXPECT_EQ(MRQ_Network_find_edge_name(net, "a", "b"), first);
  EXPECT_EQ(MRQ_Network_find_edge_name(net, "x", "b"), nullptr);
  EXPECT_EQ(MRQ_Network_find_edge_index(net, first), 0);
  // Edges are looked up by record: second joins the same nodes as first, yet it is not found.
  EXPECT_EQ(MRQ_Network_find_edge_index(net, second), -1);
  EXPECT_EQ(MRQ_Network_get_edge(net, 1), nullptr);
  MRQ_Network_remove_edge(net, second);  // not in the network: nothing happens
  EXPECT_EQ(MRQ_Network_num_edges(net), 1u);
  // second, foreign and stranger never became part of the network, so they are freed here; first
  // goes with the network.
  MRQ_Edge_delete(second);
  MRQ_Edge_delete(foreign);
  MRQ_Node_delete(stranger);
  MRQ_Network_delete(net);
}

TEST(Network, AddEdgeAtJoinsTheNodesOfTheIndexes) {
  MRQ_Network *net = network_of("abc", {});
  // The edge starts without end nodes; add_edge_at fills them in from the two indexes.
  MRQ_Edge *e = MRQ_Edge_new(nullptr, nullptr);
  EXPECT_EQ(MRQ_Network_add_edge_at(net, e, 2, 0), 1);
  EXPECT_EQ(MRQ_Edge_parent(e), MRQ_Network_get_node(net, 2));
  EXPECT_EQ(MRQ_Edge_child(e), MRQ_Network_get_node(net, 0));
  MRQ_Edge *again = MRQ_Edge_new(nullptr, nullptr);
  EXPECT_EQ(MRQ_Network_add_edge_at(net, again, 2, 0), 0);  // refused: stays ours
  EXPECT_EQ(edge_names(net), std::vector<std::string>{"c->a"});
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 0)), std::vector<int>{2});
  // EXPECT_EXIT runs the statement in a child process, so net and again are unchanged here
  // afterwards. The text is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(MRQ_Network_add_edge_at(net, again, 0, 3), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Network_add_edge_at\\(\\): node index 3 out of range \\(3 nodes\\).\n");
  EXPECT_EXIT(MRQ_Network_add_edge_at(net, again, -1, 0), testing::ExitedWithCode(1),
              "node index -1 out of range");
  // Without the look-up the edge is always taken, in the parent list too.
  MRQ_Network_add_new_edge_at(net, again, 1, 0);
  // The network has now taken again, so the test no longer deletes it.
  EXPECT_EQ(edge_names(net), (std::vector<std::string>{"c->a", "b->a"}));
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 0)), (std::vector<int>{2, 1}));
  MRQ_Edge *outside = MRQ_Edge_new(nullptr, nullptr);
  EXPECT_EXIT(MRQ_Network_add_new_edge_at(net, outside, 3, 0), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Network_add_new_edge_at\\(\\): node index 3 out of range \\(3 nodes\\).\n");
  // The call that would have added this edge ended in the child process, so in this process the
  // edge still belongs to the test.
  MRQ_Edge_delete(outside);
  MRQ_Network_delete(net);
}

TEST(Network, NodesSharingANameStayDistinct) {
  MRQ_Network *net = MRQ_Network_new();
  for (const char *alias : {"first", "second", "third"})
    MRQ_Network_add_node(net, MRQ_Node_new("same", alias));
  // Both edges run between the second and third node. Code that found end nodes by name would put
  // them on node 0, the first one called "same".
  MRQ_Network_add_edge_index(net, 1, 2);
  MRQ_Network_add_edge_index(net, 2, 1);
  EXPECT_EQ(MRQ_Network_find_node_index(net, "same"), 0);
  EXPECT_STREQ(MRQ_Node_alias(MRQ_Network_find_node(net, "same")), "first");
  EXPECT_EQ(MRQ_Network_find_node(net, "other"), nullptr);
  // A look-up by record tells the three apart, where the look-up by name stops at index 0.
  EXPECT_EQ(MRQ_Network_find_node_index_node(net, MRQ_Network_get_node(net, 2)), 2);

  MRQ_Network *copy = MRQ_Network_clone(net);
  ASSERT_EQ(MRQ_Network_num_edges(copy), 2u);
  for (size_t k = 0; k < 2; k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    const MRQ_Edge *c = MRQ_Network_get_edge(copy, k);
    EXPECT_STREQ(MRQ_Node_alias(c->parent), MRQ_Node_alias(e->parent));
    EXPECT_STREQ(MRQ_Node_alias(c->child), MRQ_Node_alias(e->child));
    // Names cannot show a mix-up here, so the ends are compared by alias and by node index.
    EXPECT_EQ(MRQ_Network_find_node_index_node(copy, c->parent),
              MRQ_Network_find_node_index_node(net, e->parent));
  }
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(copy, 1)), std::vector<int>{2});
  // Node 0 has no edges in the original. Had the clone resolved its edges by name, they would have
  // become self-loops on this node.
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(copy, 0)), std::vector<int>{});
  MRQ_Network_delete(copy);
  MRQ_Network_delete(net);
}

TEST(Network, CloneCopiesNodesEdgesAndFreeObjectsButNoProperties) {
  MRQ_Network *net = network_of("abc", {{0, 1}, {1, 2}});
  MRQ_Edge_add_property_double(MRQ_Network_get_edge(net, 1), "edgeScore", 0.5);
  MRQ_Node_set_position(MRQ_Network_get_node(net, 2), 3, 4);
  MRQ_Network_set_primary_score(net, "edgeScore");
  MRQ_Network_add_property_int(net, "k", 1);
  CSMLObject *note = CSMLObject_new();
  CSMLObject_add_property_string(note, "text", "hello");
  // The list is attached directly to the field. The test does not free the array or note itself,
  // as they go with net.
  net->CSMLObjects = MRQ_Array_new();
  MRQ_Array_add(net->CSMLObjects, note);

  MRQ_Network *copy = MRQ_Network_clone(net);
  EXPECT_EQ(node_names(copy), node_names(net));
  EXPECT_EQ(edge_names(copy), (std::vector<std::string>{"a->b", "b->c"}));
  // Equal names are not enough: the copy needs node records of its own.
  EXPECT_NE(MRQ_Network_get_node(copy, 0), MRQ_Network_get_node(net, 0));
  EXPECT_EQ(MRQ_Edge_get_property_double(MRQ_Network_get_edge(copy, 1), "edgeScore", 0), 0.5);
  EXPECT_EQ(MRQ_Node_get_position_x(MRQ_Network_get_node(copy, 2)), 3.0);
  // The edge property edgeScore is copied, but the network's choice of it as primary score is not,
  // and neither are the network's properties.
  EXPECT_EQ(MRQ_Network_get_primary_score(copy), nullptr);
  EXPECT_EQ(copy->properties, nullptr);
  ASSERT_NE(copy->CSMLObjects, nullptr);
  ASSERT_EQ(copy->CSMLObjects->size, 1u);
  EXPECT_NE(copy->CSMLObjects->data[0], note);
  // The original is deleted first, so anything the copy still shared with it would be touched
  // again when the copy is deleted.
  MRQ_Network_delete(net);
  MRQ_Network_delete(copy);
}

TEST(Network, RemovingNodesAndEdgesRenumbers) {
  MRQ_Network *chain = network_of("abc", {{0, 1}, {1, 2}});
  // Removing a drops a->b and moves b and c down to indexes 0 and 1, so the parent list of c has
  // to change from {1} to {0}.
  MRQ_Network_remove_node_index(chain, 0);
  EXPECT_EQ(node_names(chain), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(edge_names(chain), std::vector<std::string>{"b->c"});
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(chain, 1)), std::vector<int>{0});
  MRQ_Network_remove_node_index(chain, 7);  // outside: nothing happens
  EXPECT_EQ(MRQ_Network_num_nodes(chain), 2u);
  MRQ_Network_delete(chain);

  // a->b, c->b, b->d, c->d, d->d; remove c (index 2)
  MRQ_Network *net = network_of("abcd", {{0, 1}, {2, 1}, {1, 3}, {2, 3}, {3, 3}});
  // Two edges go with c, and d moves from index 3 to 2. Its parents were {1, 2, 3}: the entry 2 is
  // dropped and the self-loop's 3 becomes 2, which leaves {1, 2}.
  MRQ_Network_remove_node_index(net, 2);
  EXPECT_EQ(edge_names(net), (std::vector<std::string>{"a->b", "b->d", "d->d"}));
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 1)), std::vector<int>{0});
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 2)), (std::vector<int>{1, 2}));
  // Edge 1 is b->d by now. Only the self-loop remains among the parents of d.
  MRQ_Network_remove_edge_index(net, 1);
  EXPECT_EQ(edge_names(net), (std::vector<std::string>{"a->b", "d->d"}));
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 2)), std::vector<int>{2});
  // An index past the end changes nothing, as the edge list after the next removal confirms.
  MRQ_Network_remove_edge_index(net, 9);
  MRQ_Network_remove_edge(net, MRQ_Network_get_edge(net, 0));
  EXPECT_EQ(edge_names(net), std::vector<std::string>{"d->d"});
  EXPECT_EQ(ints(MRQ_Network_get_parent_indexes(net, 1)), std::vector<int>{});
  MRQ_Network_delete(net);
}

TEST(Network, NetworkAndEdgeProperties) {
  MRQ_Network *net = network_of("ab", {{0, 1}});
  // A network without properties answers with the caller's default.
  EXPECT_EQ(MRQ_Network_get_property_int(net, "k", -1), -1);
  EXPECT_EQ(MRQ_Network_get_property_double(net, "x", -1.5), -1.5);
  MRQ_Network_add_property_int(net, "k", 3);
  MRQ_Network_add_property_int(net, "k", 4);  // appended; the first wins
  EXPECT_EQ(MRQ_Network_get_property_int(net, "k", -1), 3);
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_KeyValues_put_int(kv, "k", 9);
  MRQ_KeyValues_put_double(kv, "x", 2.5);
  // Unlike the add calls above, this replaces an existing key: "k" now reads 9, not the 3 that
  // came first. A key not there yet, such as "x", is added.
  MRQ_Network_add_properties_KeyValues(net, kv);
  // kv is deleted before the look-ups, so the network has to hold its own values.
  MRQ_KeyValues_delete(kv);
  EXPECT_EQ(MRQ_Network_get_property_int(net, "k", -1), 9);
  EXPECT_EQ(MRQ_Network_get_property_double(net, "x", -1), 2.5);
  MRQ_Network_set_primary_score(net, "edgeScore");
  EXPECT_STREQ(MRQ_Network_get_primary_score(net), "edgeScore");
  MRQ_Network_set_primary_score(net, nullptr);
  EXPECT_EQ(MRQ_Network_get_primary_score(net), nullptr);

  MRQ_Edge *e = MRQ_Network_get_edge(net, 0);
  // The edge has no properties yet, and these calls must cope with that: the default, a size of 0,
  // nullptr or -1 comes back.
  EXPECT_EQ(MRQ_Edge_get_property_double(e, "edgeScore", -7), -7);
  EXPECT_EQ(MRQ_Edge_get_property_size(e), 0u);
  EXPECT_EQ(MRQ_Edge_get_property_key(e, 0), nullptr);
  EXPECT_EQ(MRQ_Edge_get_property_value(e, 0), nullptr);
  EXPECT_EQ(MRQ_Edge_get_property_int_index(e, 0), -1);
  EXPECT_EQ(MRQ_Edge_find_property(e, "edgeScore"), -1);
  // The two misses differ: an existing edge without the property reads 0.0, while a missing edge
  // (1 -> 0) reads -DBL_MAX.
  EXPECT_EQ(MRQ_Network_get_edge_property_double(net, 0, 1, "edgeScore"), 0.0);
  EXPECT_EQ(MRQ_Network_get_edge_property_double(net, 1, 0, "edgeScore"), -DBL_MAX);

  // The order of these five calls fixes the positions used below: edgeScore 0, EdgeType 1, label
  // 2, n 3, d 4.
  MRQ_Edge_add_property_double(e, "edgeScore", -0.25);
  MRQ_Edge_add_property_int(e, "EdgeType", 1);
  MRQ_Edge_add_property_string(e, "label", "7x");
  // The int parsed from text, like the object on the next line, is handed over to the edge and not
  // freed here.
  MRQ_Edge_add_property(e, "n", MRQ_TYPE_INT, MRQ_Type_int_new_str("5"));
  MRQ_Edge_add_property_Object(e, "d", MRQ_Object_new_double(1));
  // The value is replaced in place, so edgeScore keeps position 0 and the size stays 5.
  MRQ_Edge_set_property_double(e, "edgeScore", -0.5);
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Edge_print_properties(e, fp); }),
            "edgeScore=-0.500000, EdgeType=1, label=7x, n=5, d=1.000000");
  EXPECT_EQ(MRQ_Network_get_edge_property_double(net, 0, 1, "edgeScore"), -0.5);
  EXPECT_EQ(MRQ_Edge_get_property_double(e, "EdgeType", -7), -7);  // an int is no double
  EXPECT_EQ(MRQ_Edge_find_property_key(e, "label"), 2);
  EXPECT_EQ(MRQ_Edge_get_property_int_index(e, 1), 1);
  EXPECT_EQ(MRQ_Edge_get_property_int_index(e, 2), 7);   // atoi of the text
  EXPECT_EQ(MRQ_Edge_get_property_int_index(e, 0), -1);  // a double
  EXPECT_EQ(MRQ_Edge_get_property_type(e, 3), MRQ_TYPE_INT);
  // Asking with the wrong type gives nullptr and does not convert, whereas the int getter by index
  // turned the same text into 7.
  EXPECT_EQ(MRQ_Edge_get_property_with_type(e, "label", MRQ_TYPE_INT), nullptr);
  EXPECT_STREQ(static_cast<const char *>(MRQ_Edge_get_property_with_type(e, "label", MRQ_TYPE_STRING)), "7x");
  // The return value is checked inside the callback because printed hands back the captured text:
  // 1 means the key was found, 0 on the next line that it was not.
  EXPECT_EQ(printed([&](FILE *fp) { EXPECT_EQ(MRQ_Edge_print_property_value(e, "n", fp), 1); }), "5");
  EXPECT_EQ(MRQ_Edge_print_property_value(e, "none", stderr), 0);
  MRQ_KeyValues *more = MRQ_KeyValues_parse("x=1");
  MRQ_Edge_add_properties(e, more);
  MRQ_KeyValues_delete(more);
  // The parsed "x" joins the five properties added before.
  EXPECT_EQ(MRQ_Edge_get_property_size(e), 6u);
  // Clearing empties the edges but keeps them in the network, so e may still be used.
  MRQ_Network_clear_all_edge_properties(net);
  EXPECT_EQ(MRQ_Edge_get_property_size(e), 0u);
  MRQ_Network_delete(net);
}

TEST(Network, NodeAccessors) {
  MRQ_Node *node = MRQ_Node_new("g<1>", nullptr);
  EXPECT_EQ(MRQ_Node_alias(node), nullptr);
  MRQ_Node_set_alias(node, "G & 1");
  MRQ_Node_set_name(node, "g2");
  EXPECT_STREQ(MRQ_Node_name(node), "g2");
  EXPECT_STREQ(MRQ_Node_alias(node), "G & 1");
  MRQ_Node_set_size_move(node, 6.0);
  EXPECT_EQ(MRQ_Node_get_size(node), 6.0);
  // The size is held by the node's drawing object, where it reads as the height.
  EXPECT_EQ(CSMLObject_get_height(MRQ_Node_get_CSMLObject(node)), 6.0);
  EXPECT_EQ(MRQ_Node_get_position_x(node), 2.0);
  EXPECT_EQ(MRQ_Node_get_position_y(node), 2.0);
  MRQ_Node_set_size(node, 14.9);  // truncated
  EXPECT_EQ(MRQ_Node_get_size(node), 14.0);
  // Both coordinates were 2 after set_size_move and plain set_size left them alone, so moving y by
  // -1 gives 1.
  MRQ_Node_move_position(node, 1, -1);
  EXPECT_EQ(MRQ_Node_get_position_y(node), 1.0);
  MRQ_Node_set_depth(node, 2000);
  // The depth is capped at 1000.
  EXPECT_EQ(MRQ_Node_get_depth(node), 1000);
  MRQ_Node_set_color(node, 300, 1, 2, 3);
  char buf[COLOR_EXPR_SIZE];
  MRQ_Node_get_color_expr(node, buf);
  // 300 is cut to 255. The line colour follows this call too, until set_line_color gives it a
  // value of its own.
  EXPECT_STREQ(buf, "255 1 2 3");
  MRQ_Node_get_line_color_expr(node, buf);
  EXPECT_STREQ(buf, "255 1 2 3");
  Color *c = Color_new_RGB(4, 5, 6, 7);
  MRQ_Node_set_line_color(node, c);
  // The colour is deleted before it is read back, so the node must have copied it.
  Color_delete(c);
  MRQ_Node_get_line_color_expr(node, buf);
  EXPECT_STREQ(buf, "4 5 6 7");

  MRQ_Node_set_properties(node, MRQ_KeyValues_parse("probe=P1,n=2"));  // consumed
  EXPECT_STREQ(static_cast<const char *>(MRQ_Object_ptr(MRQ_Node_get_property(node, "probe"))), "P1");
  EXPECT_EQ(MRQ_Node_get_property(node, "none"), nullptr);
  MRQ_Node *copy = MRQ_Node_clone(node);
  // Replacing the properties of the original must leave the clone's alone, which still has
  // "probe".
  MRQ_Node_set_properties(node, MRQ_KeyValues_parse("other=1"));
  EXPECT_NE(MRQ_Node_get_property(copy, "probe"), nullptr);
  // Copying replaces the whole set instead of merging: "probe" disappears and "other" arrives.
  MRQ_Node_copy_properties(copy, node);
  EXPECT_EQ(MRQ_Node_get_property(copy, "probe"), nullptr);
  EXPECT_NE(MRQ_Node_get_property(copy, "other"), nullptr);
  MRQ_Node_delete(copy);
  MRQ_Node_delete(node);
}

TEST(Network, CheckValidityVisitsNodes) {
  MRQ_Network *net = network_of("ab", {{0, 1}});
  CSMLObject_add_property_int(MRQ_Network_get_node(net, 1)->obj, "k", 1);
  // The log follows node order. Node 0 has no properties and yields the NULL line; node 1 lists
  // the key and type of its one property before it is reported as validated.
  EXPECT_EQ(
      logged([&] { MRQ_Network_check_validity(net); }),
      "CSMLObject_check_validity(): NULL\n[0] key=k\n[0] type=1\nCSMLObject_check_validity(): Validated\n"
      "MRQ_Network_check_validity(): Validated.\n");
  MRQ_Network_delete(net);
}

}  // namespace
