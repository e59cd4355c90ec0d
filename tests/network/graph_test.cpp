/*
 * Tests two directed graph types behind the common GraphI interface, one keeping a parent list for
 * each node and one keeping a matrix of cells, along with conversions between graphs, networks and
 * data sets. An edge from one node to another is stored at its child end, so most expectations are
 * written as parent lists indexed by child. Small builders turn literal edge lists and names into
 * inputs, and flattening helpers turn results into vectors, which makes the order of entries part
 * of what is checked. Printed text, warnings and progress lines are captured and compared as well.
 * The last test gathers the calls that must end the process with a fatal line.
 */
#include "network/graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings.h"
#include "core/type_table.h"
#include "network/adj_graph.h"
#include "network/graph_network.h"
#include "network_builder.h"
#include "support/fatal_cases.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

// Edges are added in the order given, so that order is also the order inside each parent list.
MRQ_Graph *graph_of(size_t n, const EdgeList &edges) {
  MRQ_Graph *g = MRQ_Graph_new(n);
  for (auto [from, to] : edges) MRQ_Graph_add_edge(g, from, to);
  return g;
}

// Entry i holds the parents of node i in stored order with repeats kept, so comparing two results
// also compares order.
std::vector<std::vector<int>> parent_lists(const MRQ_Graph *g) {
  std::vector<std::vector<int>> lists;
  for (size_t i = 0; i < g->n; i++) lists.push_back(ints_of(MRQ_Graph_parents(g, static_cast<int>(i))));
  return lists;
}

// Each string is copied because the array is later released with MRQ_StrArray_delete_all, which
// frees the strings too.
MRQ_StrArray *names_of(const std::vector<std::string> &names) {
  MRQ_StrArray *a = MRQ_StrArray_new();
  for (const std::string &s : names) MRQ_StrArray_add(a, MRQ_Str_copy(s.c_str()));
  return a;
}

// A data set of named nodes without values (aliases: the names upper-cased).
MRQ_Data *dataset_of(const std::vector<std::string> &names) {
  MRQ_Data *d = MRQ_Data_new();
  for (const std::string &s : names) {
    std::string alias = s;
    for (char &c : alias) c = static_cast<char>(toupper(c));
    MRQ_StrArray_add(d->names, MRQ_Str_copy(s.c_str()));
    MRQ_StrArray_add(d->aliases, MRQ_Str_copy(alias.c_str()));
  }
  // The names go straight into the lists, so the count p has to be set here to agree with them.
  d->p = static_cast<int>(names.size());
  return d;
}

// A node's index is its position in names, and the edge pairs refer to those indexes.
MRQ_Network *network_of(const std::vector<std::string> &names, const EdgeList &edges) {
  MRQ_Network *net = MRQ_Network_new();
  for (const std::string &s : names) MRQ_Network_add_node(net, MRQ_Node_new(s.c_str(), s.c_str()));
  for (auto [p, c] : edges) MRQ_Network_add_edge_index(net, p, c);
  return net;
}

// Edges are listed by edge index, so a test using this fixes the order in which a conversion
// creates them.
std::vector<std::string> edge_names(const MRQ_Network *net) {
  std::vector<std::string> out;
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    out.push_back(std::string(e->parent->name) + "->" + e->child->name);
  }
  return out;
}

TEST(Graph, NewGraphCarriesItsTagAndSlots) {
  MRQ_Graph *g = MRQ_Graph_new(3);
  GraphI *gi = MRQ_Graph_to_GraphI(g);
  EXPECT_EQ(gi->type, MRQ_TYPE_Graph);
  EXPECT_EQ(gi->num_nodes(gi), 3);
  EXPECT_EQ(MRQ_Graph_num_nodes(g), 3u);
  // Even a list without parents has room reserved for at least one entry.
  for (size_t i = 0; i < 3; i++) EXPECT_GE(g->parents[i].capacity, 1u);
  MRQ_Graph_add_edge(g, 2, 0);
  EXPECT_EQ(gi->check_edge(gi, 2, 0), 1);
  EXPECT_EQ(gi->check_edge(gi, 0, 2), 0);
  // A null graph answers 0 here, while a bad index on a real graph is fatal, as the last test
  // shows.
  EXPECT_EQ(MRQ_Graph_check_edge(nullptr, 0, 0), 0);
  EXPECT_EQ(MRQ_Graph_check_edgeI(nullptr, 0, 0), 0);
  // The destroy slot frees g itself, so no MRQ_Graph_delete(g) may follow.
  gi->destroy(gi);
  MRQ_Graph_delete(nullptr);
}

TEST(Graph, RepeatedEdgesAndTheNoRepeatForm) {
  MRQ_Graph *g = MRQ_Graph_new(3);
  MRQ_Graph_add_edge(g, 0, 1);
  MRQ_Graph_add_edge(g, 0, 1);
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 1)), (std::vector<int>{0, 0}));
  EXPECT_EQ(MRQ_Graph_num_edges(g), 2u);
  // The second 0 -> 2 is dropped, so node 2 gains two parents from three calls. With the repeated
  // 0 -> 1 kept, the graph counts 2 + 2 = 4 edges.
  MRQ_Graph_add_edge_nr(g, 0, 2);
  MRQ_Graph_add_edge_nr(g, 0, 2);
  MRQ_Graph_add_edge_nr(g, 1, 2);
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 2)), (std::vector<int>{0, 1}));
  EXPECT_EQ(MRQ_Graph_num_parents(g, 2), 2);
  EXPECT_EQ(MRQ_Graph_num_edges(g), 4u);
  MRQ_Graph_delete(g);
}

TEST(Graph, ListOperations) {
  // 0 -> 2, 1 -> 2, 3 -> 2, 0 -> 1, 2 -> 3
  MRQ_Graph *g = graph_of(4, {{0, 2}, {1, 2}, {3, 2}, {0, 1}, {2, 3}});
  // Children come out in ascending order although 0 -> 2 was added before 0 -> 1. The caller owns
  // the returned array.
  MRQ_IntArray *children = MRQ_Graph_gen_children(g, 0);
  EXPECT_EQ(ints_of(children), (std::vector<int>{1, 2}));
  MRQ_IntArray_delete(children);
  // The block needs one array for each node of the graph, and the same count must be passed when
  // it is deleted.
  MRQ_IntArray *block = MRQ_IntArray_new_ar(4, 0);
  MRQ_IntArray_add(&block[3], 99);  // cleared first
  MRQ_Graph_set_children_all(g, block);
  EXPECT_EQ(ints_of(&block[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(ints_of(&block[1]), (std::vector<int>{2}));
  EXPECT_EQ(ints_of(&block[2]), (std::vector<int>{3}));
  EXPECT_EQ(ints_of(&block[3]), (std::vector<int>{2}));
  MRQ_IntArray_delete_ar(block, 4);

  // The last argument is a position in the parent list, not a node: entry 1 of {0, 1, 3} goes and
  // the order of the rest is kept.
  MRQ_Graph_remove_parent_index(g, 2, 1);
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 2)), (std::vector<int>{0, 3}));
  MRQ_IntArray *list = int_array({3, 1});
  // Contents are exchanged, not copied: node 0 takes {3, 1} and the caller's list receives the
  // node's former, empty list.
  MRQ_Graph_swap_parents(g, 0, list);
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 0)), (std::vector<int>{3, 1}));
  EXPECT_TRUE(ints_of(list).empty());
  MRQ_IntArray_add(list, 2);
  // Setting replaces the old list, so the earlier parent 0 of node 1 is gone.
  MRQ_Graph_set_parents(g, 1, list);
  MRQ_IntArray_add(list, 3);  // the graph holds its own copy
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 1)), (std::vector<int>{2}));
  MRQ_IntArray_delete(list);

  MRQ_Graph *copy = MRQ_Graph_new(4);
  // This edge exists only in the target, to show that copying replaces the old lists instead of
  // adding to them.
  MRQ_Graph_add_edge(copy, 1, 1);
  MRQ_Graph_copy(g, copy);
  EXPECT_EQ(parent_lists(copy), parent_lists(g));
  // Clearing removes the edges but keeps the four nodes; the copy below needs equal node counts.
  MRQ_Graph_clear(copy);
  MRQ_Graph_copy_GraphI(MRQ_Graph_to_GraphI(g), copy);
  EXPECT_EQ(parent_lists(copy), parent_lists(g));
  MRQ_Graph_clear(g);
  EXPECT_EQ(MRQ_Graph_num_edges(g), 0u);
  MRQ_Graph_delete(copy);
  MRQ_Graph_delete(g);
}

TEST(Graph, ConvertMapsEndsAndKeepsRepeats) {
  MRQ_Graph *g = graph_of(3, {{0, 1}, {2, 1}, {0, 2}});
  MRQ_IntArray *map = int_array({1, 0, 1});  // 0 and 2 merge into 1
  // With 0 and 2 mapped to 1, and 1 mapped to 0, the edges 0 -> 1 and 2 -> 1 both become 1 -> 0,
  // and 0 -> 2 becomes the self-loop 1 -> 1. Neither the repeat nor the loop is dropped.
  MRQ_Graph *out = MRQ_Graph_convert(g, map, 2);
  EXPECT_EQ(parent_lists(out), (std::vector<std::vector<int>>{{1, 1}, {1}}));
  MRQ_Graph_delete(out);
  MRQ_IntArray_delete(map);
  MRQ_Graph_delete(g);
}

TEST(Graph, AncestorTest) {
  // parents[1] = {0}, parents[2] = {1}; a second graph with the cycle 3 -> 4 -> 3 and
  // a self-loop at 5.
  MRQ_Graph *g = graph_of(6, {{0, 1}, {1, 2}, {3, 4}, {4, 3}, {5, 5}});
  // The answer is 1 when t can be reached from s by following parent links for at least one step.
  // So (2, 0) gives 1 by way of node 1, (1, 1) gives 0, and (3, 3) gives 1 because of the cycle.
  struct Case {
    int s, t, want;
  } cases[] = {{2, 0, 1}, {0, 2, 0}, {1, 1, 0}, {2, 1, 1}, {3, 3, 1},
               {4, 3, 1}, {5, 5, 1}, {2, 3, 0}, {0, 0, 0}};
  for (const Case &c : cases) EXPECT_EQ(MRQ_Graph_check_cyclic(g, c.s, c.t), c.want) << c.s << "," << c.t;
  MRQ_Graph_delete(g);
}

TEST(Graph, PathEnumeration) {
  // Paths are walked from a start up the parent links to a target, so in the chain 0 -> 1 -> 2 the
  // start is 2 and the target 0.
  struct Case {
    const char *name;
    size_t n;
    EdgeList edges;
    std::vector<int> targets, starts;
    // Length counts edges, and -1 sets no limit. With exact set, only paths of just max_len edges
    // count: the two-edge chain passes for 2 and fails for 3.
    int max_len, exact;
    int paths;
    // The result has as many nodes as the input but only the edges on found paths, each once even
    // when paths share it: in "past a target" both paths use 1 -> 2. A start that is itself a
    // target counts as one path and adds no edge.
    std::vector<std::vector<int>> result;  // parent lists of the result
  } cases[] = {
      {"chain", 3, {{0, 1}, {1, 2}}, {0}, {2}, -1, 0, 1, {{}, {0}, {1}}},
      {"chain too long", 3, {{0, 1}, {1, 2}}, {0}, {2}, 1, 0, 0, {{}, {}, {}}},
      {"chain exact", 3, {{0, 1}, {1, 2}}, {0}, {2}, 2, 1, 1, {{}, {0}, {1}}},
      {"exact shorter", 3, {{0, 1}, {1, 2}}, {0}, {2}, 3, 1, 0, {{}, {}, {}}},
      {"start is target", 2, {{0, 1}}, {1}, {1}, -1, 0, 1, {{}, {}}},
      // Two routes 3 <- 1 <- 0 and 3 <- 2 <- 0, and the cycle 0 -> 3 is never followed twice.
      {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 0}}, {0}, {3}, -1, 0, 2, {{}, {0}, {0}, {1, 2}}},
      // The walk continues past a target: both 1 and 0 end paths from 2.
      {"past a target", 3, {{0, 1}, {1, 2}}, {0, 1}, {2}, -1, 0, 2, {{}, {0}, {1}}},
      {"two starts", 3, {{0, 1}, {0, 2}}, {0}, {1, 2}, -1, 0, 2, {{}, {0}, {0}}},
  };
  for (const Case &c : cases) {
    MRQ_Graph *g = graph_of(c.n, c.edges);
    MRQ_IntArray *targets = int_array(c.targets);
    MRQ_IntArray *starts = int_array(c.starts);
    MRQ_Graph *result = nullptr;
    // Progress and the path count go to standard error, so the capture must begin before the call
    // and end before the text is compared.
    testing::internal::CaptureStderr();
    result = MRQ_Graph_collect_paths(g, targets, starts, c.max_len, c.exact);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string want;
    for (size_t k = 0; k < c.starts.size(); k++)
      want += "MRQ_Graph: " + std::to_string(k + 1) + " / " + std::to_string(c.starts.size()) + " start.\n";
    want += "Found " + std::to_string(c.paths) + " paths.\n";
    EXPECT_EQ(err, want) << c.name;
    EXPECT_EQ(parent_lists(result), c.result) << c.name;
    MRQ_Graph_delete(result);
    MRQ_IntArray_delete(targets);
    MRQ_IntArray_delete(starts);
    MRQ_Graph_delete(g);
  }
}

// The single path has 199999 edges. A walk that made a nested call for every step could exhaust
// the stack at this depth, so a rewrite of the search has to keep its own stack.
TEST(Graph, PathEnumerationRunsDeepWithoutRecursion) {
  const int n = 200000;
  MRQ_Graph *g = MRQ_Graph_new(n);
  for (int i = 1; i < n; i++) MRQ_Graph_add_edge(g, i - 1, i);
  MRQ_IntArray *targets = int_array({0});
  MRQ_IntArray *starts = int_array({n - 1});
  testing::internal::CaptureStderr();
  MRQ_Graph *result = MRQ_Graph_collect_paths(g, targets, starts, -1, 0);
  // Only the count line is looked for, since a progress line for the start comes before it.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Found 1 paths."), std::string::npos);
  EXPECT_EQ(MRQ_Graph_num_edges(result), static_cast<size_t>(n - 1));
  MRQ_Graph_delete(result);
  MRQ_IntArray_delete(targets);
  MRQ_IntArray_delete(starts);
  MRQ_Graph_delete(g);
}

TEST(Graph, Printing) {
  MRQ_Graph *g = graph_of(3, {{2, 0}, {1, 0}, {0, 2}});
  MRQ_StrArray *names = names_of({"a", "b", "c"});
  // Parents print in stored order, so node 0 shows 2 before 1, and a node without parents ends
  // right after the colon.
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Graph_show(fp, g); }), "0 : 2 1\n1 :\n2 : 0\n");
  const std::string named = "a(0) : c(2) b(1)\nb(1) :\nc(2) : a(0)\n";
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Graph_print_name(g, fp, names); }), named);
  GraphI *gi = MRQ_Graph_to_GraphI(g);
  // The interface slot must give the same text as the direct call.
  EXPECT_EQ(printed([&](FILE *fp) { gi->print_name(gi, fp, names); }), named);
  MRQ_StrArray_delete_all(names);
  MRQ_Graph_delete(g);
}

TEST(AdjGraph, CellsAndRanges) {
  AdjGraph *g = AdjGraph_news(3);
  GraphI *gi = AdjGraph_to_GraphI(g);
  EXPECT_EQ(gi->type, MRQ_TYPE_AdjGraph);
  gi->add_edge(gi, 0, 2);
  AdjGraph_add_edge(g, 3, 0);   // out of range: ignored
  AdjGraph_add_edge(g, -1, 0);  // likewise
  // The row is the child and the column the parent: edge 0 -> 2 among three nodes sits in cell 2 *
  // 3 + 0 = 6.
  EXPECT_EQ(g->matrix[2 * 3 + 0], 1);
  struct Case {
    // Indexes outside the graph simply answer 0 here, whereas the parent-list graph treats them as
    // fatal.
    int from, to, want;
  } cases[] = {{0, 2, 1}, {2, 0, 0}, {3, 0, 0}, {0, 3, 0}, {-1, 0, 0}, {1, 1, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(AdjGraph_check_edge(g, c.from, c.to), c.want) << c.from << "," << c.to;
  // The clone has its own matrix, so it still holds 0 -> 2 after the edge is removed from g.
  AdjGraph *copy = AdjGraph_clone(g);
  gi->remove_edge(gi, 0, 2);
  AdjGraph_remove_edge(g, 5, 5);
  EXPECT_EQ(AdjGraph_check_edge(g, 0, 2), 0);
  EXPECT_EQ(AdjGraph_check_edge(copy, 0, 2), 1);
  // Completing fills the diagonal as well, so every node becomes its own parent; index 3 is still
  // outside and answers 0.
  AdjGraph_complete(g);
  for (int i = 0; i < 3; i++) EXPECT_EQ(AdjGraph_check_edge(g, i, i), 1);
  EXPECT_EQ(AdjGraph_check_edge(g, 3, 3), 0);
  // This clone is taken after the completion, which is why it has 1 -> 0, an edge never added by
  // hand. It is freed through its own destroy slot.
  GraphI *ci = gi->clone(gi);
  EXPECT_EQ(ci->check_edge(ci, 1, 0), 1);
  ci->destroy(ci);
  AdjGraph_delete(copy);
  AdjGraph_delete(g);

  // A graph without nodes has no matrix at all, so the check must answer from the range before it
  // reads a cell.
  AdjGraph *empty = AdjGraph_new();
  EXPECT_EQ(empty->n, 0u);
  EXPECT_EQ(empty->matrix, nullptr);
  EXPECT_EQ(AdjGraph_check_edge(empty, 0, 0), 0);
  AdjGraph_delete(empty);
}

TEST(AdjGraph, PrintsParentsAscending) {
  AdjGraph *g = AdjGraph_news(3);
  // Parent 2 is added before parent 1, yet 1 prints first: a matrix keeps no insertion order,
  // unlike the parent lists.
  AdjGraph_add_edge(g, 2, 0);
  AdjGraph_add_edge(g, 1, 0);
  AdjGraph_add_edge(g, 0, 2);
  MRQ_StrArray *names = names_of({"a", "b", "c"});
  EXPECT_EQ(printed([&](FILE *fp) { AdjGraph_print_name(g, fp, names); }),
            "a(0) : b(1) c(2)\nb(1) :\nc(2) : a(0)\n");
  MRQ_StrArray_delete_all(names);
  AdjGraph_delete(g);
}

TEST(AdjGraph, MatrixTooLargeWarnsAndGivesNull) {
  AdjGraph *g = nullptr;
  // The square of SIZE_MAX / 2 does not fit in size_t and would wrap round to 1. A size computed
  // by plain multiplication would then pass as a tiny request, so the overflow has to be caught
  // before allocating.
  const std::string log = logged([&] { g = AdjGraph_news(SIZE_MAX / 2); });
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(log, "WARNING: AdjGraph_news(): failed to allocate memory.\n");
}

TEST(GraphConversions, NetworkAndDataSet) {
  MRQ_Network *net = network_of({"a", "b", "c", "x"}, {{0, 2}, {1, 2}, {3, 2}, {0, 3}, {2, 1}});
  MRQ_Graph *g = MRQ_Network_graph(net);
  // Without a data set the graph keeps the network's own node indexes and the order of its parent
  // lists.
  EXPECT_EQ(parent_lists(g), (std::vector<std::vector<int>>{{}, {2}, {0, 1, 3}, {0}}));
  MRQ_Graph_delete(g);

  // Data set order c, b, a; "x" is not in it: warned once, its edges left out.
  MRQ_Data *d = dataset_of({"c", "b", "a"});
  std::string log = logged([&] { g = MRQ_Network_graph_dataset(net, d); });
  EXPECT_EQ(log, "WARNING: not found: x\n");
  // In the data set c is 0, b is 1 and a is 2. So a -> c and b -> c give node 0 the parents {2,
  // 1}, and c -> b gives node 1 the parent 0.
  EXPECT_EQ(parent_lists(g), (std::vector<std::vector<int>>{{2, 1}, {0}, {}}));
  AdjGraph *adj = nullptr;
  log = logged([&] { adj = MRQ_Network_AdjGraph_dataset(net, d); });
  EXPECT_EQ(log, "WARNING: not found: x\n");
  // Both conversions must agree on all nine pairs, including the edges left out because of x.
  for (int from = 0; from < 3; from++)
    for (int to = 0; to < 3; to++)
      EXPECT_EQ(AdjGraph_check_edge(adj, from, to), MRQ_Graph_check_edge(g, from, to)) << from << "->" << to;
  AdjGraph_delete(adj);

  // Back to a network: nodes named after the data set, parent lists sorted in place.
  MRQ_Network *back = MRQ_Network_from_graph(g, d);
  // The conversion changes its input: node 0 had {2, 1} before the call. Anything relying on the
  // old order must read g first.
  EXPECT_EQ(ints_of(MRQ_Graph_parents(g, 0)), (std::vector<int>{1, 2}));
  // Edges are created child by child, and for each child in the sorted parent order.
  EXPECT_EQ(edge_names(back), (std::vector<std::string>{"b->c", "a->c", "c->b"}));
  // The alias comes from the data set, whose builder upper-cased the name.
  EXPECT_STREQ(MRQ_Network_node_alias(back, 2), "A");
  MRQ_Network_delete(back);
  MRQ_Graph_delete(g);
  MRQ_Data_delete(d);
  MRQ_Network_delete(net);
}

TEST(GraphConversions, FromGraphNetworkKeepsOnlyNodesOnEdges) {
  // names: p, q, r, s (r and s unused); edges 1 -> 0, 0 -> 0, 1 -> 3 repeated.
  MRQ_Network *names = network_of({"p", "q", "r", "s"}, {});
  MRQ_Graph *g = graph_of(4, {{1, 0}, {0, 0}, {1, 3}, {1, 3}});
  // Nodes are created when an edge first needs them, parent before child: 1 -> 0 brings q then p,
  // and 1 -> 3 brings s. Node r lies on no edge and gets no counterpart, so indexes in the new
  // network differ from those in g.
  MRQ_Network *net = MRQ_Network_from_graph_network(g, names);
  EXPECT_EQ(MRQ_Network_num_nodes(net), 3u);
  EXPECT_STREQ(MRQ_Network_node_name(net, 0), "q");
  EXPECT_STREQ(MRQ_Network_node_name(net, 1), "p");
  EXPECT_STREQ(MRQ_Network_node_name(net, 2), "s");
  // The self-loop is kept, but the repeated 1 -> 3 becomes a single edge.
  EXPECT_EQ(edge_names(net), (std::vector<std::string>{"q->p", "p->p", "q->s"}));
  MRQ_Network_delete(net);
  MRQ_Graph_delete(g);
  MRQ_Network_delete(names);
}

using GraphDeathTest = testing::Test;

TEST(GraphDeathTest, FatalLines) {
  MRQ_Graph *g = MRQ_Graph_new(2);
  MRQ_Graph *three = MRQ_Graph_new(3);
  AdjGraph *adj = AdjGraph_news(2);
  // Each graph is also held through the interface, so that a call can be handed the other kind and
  // its type check tried.
  GraphI *gi = MRQ_Graph_to_GraphI(g);
  GraphI *ai = AdjGraph_to_GraphI(adj);
  MRQ_IntArray *empty = MRQ_IntArray_new();
  MRQ_Graph *edge = graph_of(2, {{0, 1}});
  MRQ_IntArray *map = int_array({0, 5});    // node 1 maps outside the 2 new nodes
  MRQ_Graph *wide = graph_of(3, {{0, 2}});  // node 2 has no name below
  MRQ_Network *two_names = network_of({"p", "q"}, {});
  MRQ_Data *two_genes = dataset_of({"p", "q"});
  // A parent index past the network's nodes, added only in the dying process.
  auto add_stray_parent = [&] { MRQ_IntArray_add(MRQ_Network_get_parent_indexes(two_names, 1), 5); };
  // Each case gives a label, a call that must not return, and the exact line expected. The calls
  // share the objects built above, so a new case must not count on changes made by another.
  expect_fatal_exits({
      {"graph type", [&] { MRQ_Graph_num_nodesI(ai); },
       "FATAL ERROR: MRQ_Graph: invalid type object received.\n"},
      {"graph type delete", [&] { MRQ_Graph_deleteI(ai); },
       "FATAL ERROR: MRQ_Graph: invalid type object received.\n"},
      {"adj type", [&] { AdjGraph_check_edge(static_cast<AdjGraph *>(gi), 0, 0); },
       "FATAL ERROR: AdjGraph: invalid type object received.\n"},
      {"copy", [&] { MRQ_Graph_copy(g, three); },
       "FATAL ERROR: MRQ_Graph_copy(): inconsistent numbers of nodes.\n"},
      {"copy GraphI type", [&] { MRQ_Graph_copy_GraphI(ai, g); },
       "FATAL ERROR: MRQ_Graph: invalid type object received.\n"},
      {"copy GraphI", [&] { MRQ_Graph_copy_GraphI(gi, three); },
       "FATAL ERROR: MRQ_Graph_copy_GraphI(): inconsistent numbers of nodes.\n"},
      {"graph clone slot", [&] { gi->clone(gi); },
       "FATAL ERROR: MRQ_Graph: operation clone is not supported.\n"},
      {"graph add slot", [&] { gi->add_edge(gi, 0, 1); },
       "FATAL ERROR: MRQ_Graph: operation add_edge is not supported.\n"},
      {"graph remove slot", [&] { gi->remove_edge(gi, 0, 1); },
       "FATAL ERROR: MRQ_Graph: operation remove_edge is not supported.\n"},
      {"adj num_nodes slot", [&] { ai->num_nodes(ai); },
       "FATAL ERROR: AdjGraph: operation num_nodes is not supported.\n"},
      {"add_edge to", [&] { MRQ_Graph_add_edge(g, 0, 2); },
       "FATAL ERROR: MRQ_Graph_add_edge(): node index 2 out of range (2 nodes).\n"},
      {"add_edge from", [&] { MRQ_Graph_add_edge(g, -1, 0); },
       "FATAL ERROR: MRQ_Graph_add_edge(): node index -1 out of range (2 nodes).\n"},
      {"check_edge", [&] { MRQ_Graph_check_edge(g, 0, 5); },
       "FATAL ERROR: MRQ_Graph_check_edge(): node index 5 out of range (2 nodes).\n"},
      {"parents", [&] { MRQ_Graph_parents(g, 2); },
       "FATAL ERROR: MRQ_Graph_parents(): node index 2 out of range (2 nodes).\n"},
      {"cyclic", [&] { MRQ_Graph_check_cyclic(g, 0, 7); },
       "FATAL ERROR: MRQ_Graph_check_cyclic(): node index 7 out of range (2 nodes).\n"},
      {"remove entry", [&] { MRQ_Graph_remove_parent_index(g, 0, 0); },
       "FATAL ERROR: MRQ_Graph_remove_parent_index(): entry 0 out of range (0 parents).\n"},
      {"convert map", [&] { MRQ_Graph_convert(g, empty, 2); },
       "FATAL ERROR: MRQ_Graph_convert(): map of 0 entries for 2 nodes.\n"},
      {"convert map entry", [&] { MRQ_Graph_convert(edge, map, 2); },
       "FATAL ERROR: MRQ_Graph_convert(): node index 5 out of range (2 nodes).\n"},
      {"edge into a node without a name", [&] { MRQ_Network_from_graph_network(wide, two_names); },
       "FATAL ERROR: MRQ_Network_from_graph_network(): node index 2 out of range (2 nodes).\n"},
      {"stray parent, graph",
       [&] {
         // The stray index is written straight into the parent list. Both names are in the data
         // set, so no "not found" warning comes before the fatal line.
         add_stray_parent();
         MRQ_Network_graph_dataset(two_names, two_genes);
       },
       "FATAL ERROR: MRQ_Network_graph_dataset(): node index 5 out of range (2 nodes).\n"},
      {"stray parent, adjacency graph",
       [&] {
         add_stray_parent();
         // The matrix conversion has to stop on the same stray index; its fatal line differs only
         // in the function name.
         MRQ_Network_AdjGraph_dataset(two_names, two_genes);
       },
       "FATAL ERROR: MRQ_Network_AdjGraph_dataset(): node index 5 out of range (2 nodes).\n"},
  });
  // These deletes run in the surviving process, where two_names never received the stray parent.
  MRQ_Data_delete(two_genes);
  MRQ_Network_delete(two_names);
  MRQ_Graph_delete(wide);
  MRQ_IntArray_delete(map);
  MRQ_Graph_delete(edge);
  MRQ_IntArray_delete(empty);
  AdjGraph_delete(adj);
  MRQ_Graph_delete(three);
  MRQ_Graph_delete(g);
}

}  // namespace
