#include "network/network_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "../core/text_stream.h"
#include "core/type_table.h"
#include "network/csml_object.h"
#include "network_builder.h"

namespace {

// A table read from tab-separated text, as the renaming files are.
MRQ_StrMatrix *table_of(const std::string &text) {
  FILE *fp = stream_of(text);
  MRQ_StrMatrix *t = MRQ_StrMatrix_read_fp(fp);
  fclose(fp);
  return t;
}

std::vector<std::string> node_aliases(const MRQ_Network *net) {
  std::vector<std::string> aliases;
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++) {
    const char *a = MRQ_Network_node_alias(net, static_cast<int>(i));
    aliases.push_back(a ? a : "(null)");
  }
  return aliases;
}

TEST(NetworkEdit, RenamingNodesTakesTheFirstMatchingRow) {
  MRQ_Network *net = network_of(5, {{0, 1}});
  MRQ_Node_set_name(MRQ_Network_get_node(net, 4), nullptr);  // matches no row
  MRQ_StrMatrix *table = table_of(
      "g9\tnine\n"
      "g1\tfirst\n"
      "g1\tsecond\n"  // a later row for g1 is not looked at
      "g2\n"          // too short: skipped
      "g2\ttwo\n"
      "g3\t\n");  // an empty field gives an empty name
  MRQ_Network_replace_node_names(net, table);
  EXPECT_EQ(MRQ_Network_node_name(net, 4), nullptr);
  MRQ_Network_remove_node_index(net, 4);
  EXPECT_EQ(node_names(net), (std::vector<std::string>{"g0", "first", "two", ""}));
  EXPECT_EQ(node_aliases(net), (std::vector<std::string>{"G0", "G1", "G2", "G3"}));
  EXPECT_EQ(MRQ_Network_find_edge_name(net, "g0", "first"), MRQ_Network_get_edge(net, 0));
  MRQ_StrMatrix_delete(table);
  MRQ_Network_delete(net);
}

TEST(NetworkEdit, RenamingAliasesMatchesTheAliasNotTheName) {
  MRQ_Network *net = network_of(5, {});
  MRQ_Node_set_alias(MRQ_Network_get_node(net, 4), nullptr);
  MRQ_StrMatrix *table = table_of(
      "G9\tg0\tby-name\n"  // g0 is a name, no alias
      "x\tG0\tzero\n"
      "x\tG0\tlater\n"
      "x\tG1\t\n"  // empty new field: the alias stays
      "x\tG2\n"    // no new column: skipped
      "x\tG2\ttwo\n"
      "x\t(null)\tnone\n");
  MRQ_Network_replace_node_aliases_cols(net, table, 1, 2);
  EXPECT_EQ(node_aliases(net), (std::vector<std::string>{"zero", "G1", "two", "G3", "(null)"}));
  EXPECT_EQ(node_names(net)[0], "g0");
  MRQ_StrMatrix_delete(table);

  MRQ_StrMatrix *two_columns = table_of("zero\tZ\nG3\tthree\n");
  MRQ_Network_replace_node_aliases(net, two_columns);
  EXPECT_EQ(node_aliases(net), (std::vector<std::string>{"Z", "G1", "two", "three", "(null)"}));
  MRQ_Network_replace_node_aliases_cols(net, two_columns, -1, 1);  // no such column: nothing
  EXPECT_EQ(node_aliases(net)[0], "Z");
  MRQ_StrMatrix_delete(two_columns);
  MRQ_Network_delete(net);
}

TEST(NetworkEdit, FilterKeepsTheEdgesThatPassTheTest) {
  // Edge k runs from node k to node k + 1.
  MRQ_Network *net = network_of(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}});
  auto edge = [&](int k) { return MRQ_Network_get_edge(net, static_cast<size_t>(k)); };
  MRQ_Edge_add_property_double(edge(0), "edgeScore", 0.9);
  MRQ_Edge_add_property_double(edge(1), "edgeScore", 0.5);  // not greater
  MRQ_Edge_add_property_int(edge(2), "edgeScore", 7);       // an int: removed
  // edge 3: no property
  MRQ_Edge_add_property_double(edge(4), "other", 0.9);
  MRQ_Edge_add_property_double(edge(4), "edgeScore", 0.7);
  MRQ_Edge_add_property_double(edge(5), "edgeScore", 0.1);  // the first entry counts
  MRQ_Edge_add_property_double(edge(5), "edgeScore", 0.8);
  double threshold = 0.5;
  MRQ_Network_filter(net, "edgeScore", MRQ_TYPE_DOUBLE, 3, &threshold);
  EXPECT_EQ(edge_indexes(net), (EdgeList{{0, 1}, {4, 5}}));
  EXPECT_EQ(MRQ_Network_num_parents(net, 2), 0);  // parent lists follow
  EXPECT_EQ(MRQ_Network_num_parents(net, 5), 1);
  MRQ_Network_delete(net);

  struct Case {
    int op;
    std::vector<int> kept;  // children of the kept edges, scores 0.4, 0.5, 0.6
  };
  const Case cases[] = {{0, {2}}, {1, {1}}, {2, {1, 2}}, {3, {3}}, {4, {2, 3}}};
  for (const Case &c : cases) {
    MRQ_Network *n3 = network_of(4, {{0, 1}, {0, 2}, {0, 3}});
    const double scores[] = {0.4, 0.5, 0.6};
    for (size_t k = 0; k < 3; k++) MRQ_Edge_add_property_double(MRQ_Network_get_edge(n3, k), "s", scores[k]);
    double v = 0.5;
    MRQ_Network_filter(n3, "s", MRQ_TYPE_DOUBLE, c.op, &v);
    std::vector<int> kept;
    for (auto [p, ch] : edge_indexes(n3)) kept.push_back(ch);
    EXPECT_EQ(kept, c.kept) << "op " << c.op;
    MRQ_Network_delete(n3);
  }
}

TEST(NetworkEdit, UnionJoinsNodesAndEdgesByName) {
  MRQ_Network *a = network_of(3, {{0, 1}, {1, 2}});
  MRQ_Node_set_position(MRQ_Network_get_node(a, 1), 12.5, 40);
  MRQ_Node_set_size(MRQ_Network_get_node(a, 1), 23.9);
  MRQ_Node_set_color(MRQ_Network_get_node(a, 1), 1, 2, 3, 4);
  CSMLObject_add_property_int(MRQ_Network_get_node(a, 1)->obj, "k", 1);
  MRQ_Edge_add_property_double(MRQ_Network_get_edge(a, 0), "edgeScore", 0.5);

  MRQ_Network *with_itself[] = {a, a};
  MRQ_Network *u = nullptr;
  EXPECT_EQ(logged([&] { u = MRQ_Network_merge_union(with_itself, 2); }),
            "MRQ_Network:  added 3 nodes.\nMRQ_Network:  added 0 nodes.\n");
  EXPECT_EQ(node_names(u), node_names(a));
  EXPECT_EQ(edge_indexes(u), edge_indexes(a));
  const MRQ_Node *copy = MRQ_Network_get_node(u, 1);
  EXPECT_EQ(MRQ_Network_node_alias(u, 1), std::string("G1"));
  EXPECT_EQ(MRQ_Node_get_position_x(copy), 12.5);
  EXPECT_EQ(MRQ_Node_get_position_y(copy), 40);
  EXPECT_EQ(MRQ_Node_get_size(copy), 23);
  EXPECT_EQ(CSMLObject_num_properties(copy->obj), 0u);
  EXPECT_EQ(MRQ_Node_get_line_width(copy), 2.0);  // a new node's, not the source's
  EXPECT_EQ(MRQ_Edge_get_property_size(MRQ_Network_get_edge(u, 0)), 0u);
  MRQ_Network_delete(u);

  // b shares g1 and g2 and the edge g1 -> g2, reversed as g2 -> g1 too.
  MRQ_Network *b = MRQ_Network_new();
  for (const char *name : {"x", "g2", "g1"}) MRQ_Network_add_node(b, MRQ_Node_new(name, name));
  MRQ_Network_add_edge_index(b, 2, 1);  // g1 -> g2, present
  MRQ_Network_add_edge_index(b, 1, 2);  // g2 -> g1, new
  MRQ_Network_add_edge_index(b, 0, 2);  // x -> g1, new
  MRQ_Network *pair[] = {a, b};
  EXPECT_EQ(logged([&] { u = MRQ_Network_merge_union(pair, 2); }),
            "MRQ_Network:  added 3 nodes.\nMRQ_Network:  added 1 nodes.\n");
  EXPECT_EQ(node_names(u), (std::vector<std::string>{"g0", "g1", "g2", "x"}));
  EXPECT_EQ(edge_indexes(u), (EdgeList{{0, 1}, {1, 2}, {2, 1}, {3, 1}}));
  EXPECT_EQ(MRQ_Network_num_edges(a), 2u);  // the sources stay
  EXPECT_EQ(MRQ_Network_num_nodes(b), 3u);
  MRQ_Network_delete(u);

  // A node without a name matches no node: it joins from every source, and its
  // edges, which have no named end to join, are left out.
  MRQ_Network *nameless = network_of(2, {{0, 1}, {1, 0}});
  MRQ_Node_set_name(MRQ_Network_get_node(nameless, 1), nullptr);
  MRQ_Network *twice[] = {nameless, nameless};
  EXPECT_EQ(logged([&] { u = MRQ_Network_merge_union(twice, 2); }),
            "MRQ_Network:  added 2 nodes.\nMRQ_Network:  added 1 nodes.\n");
  EXPECT_EQ(MRQ_Network_num_nodes(u), 3u);
  EXPECT_EQ(node_aliases(u), (std::vector<std::string>{"G0", "G1", "G1"}));
  EXPECT_EQ(MRQ_Network_num_edges(u), 0u);
  MRQ_Network_delete(u);
  MRQ_Network_delete(nameless);

  EXPECT_EQ(logged([&] { u = MRQ_Network_merge_union(pair, 0); }), "");
  EXPECT_EQ(MRQ_Network_num_nodes(u), 0u);
  MRQ_Network_delete(u);
  MRQ_Network_delete(b);
  MRQ_Network_delete(a);
}

}  // namespace
