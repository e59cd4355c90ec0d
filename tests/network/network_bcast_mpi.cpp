// MRQ_Network_MPI_Bcast under mpirun: from every root, every other rank ends
// with the root's nodes (names, aliases, properties) and edges (ends, typed
// properties) in order.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/type_table.h"
#include "network/network.h"
#include "support/mpi_test.h"

namespace {

using movra_test::nprocs;
using movra_test::rank;

// Null equals only null, so a missing alias that arrives as an empty string is a mismatch.
bool same_text(const char *a, const char *b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

// Two nodes share a name, one has no alias, names need escaping; a self-loop;
// properties of every type that travels.
MRQ_Network *sample_network() {
  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_add_node(net, MRQ_Node_new("tf<1>", "TF & one"));
  MRQ_Network_add_node(net, MRQ_Node_new("dup", "first"));
  MRQ_Network_add_node(net, MRQ_Node_new("dup", nullptr));
  MRQ_Network_add_node(net, MRQ_Node_new("", "empty name"));
  CSMLObject_add_property_string(MRQ_Network_get_node(net, 0)->obj, "probe", "P1");
  // Ends are given by index because two nodes are called dup: edges 0 -> 1 and 0 -> 2 would look
  // the same by name.
  const int edges[][2] = {{0, 1}, {0, 2}, {2, 1}, {3, 3}, {1, 3}};
  for (auto [p, c] : edges) {
    MRQ_Edge *e = MRQ_Network_add_edge_index(net, p, c);
    // Edge 0 -> 1 gets -0.37, which has no exact binary form; compare_properties uses ==, so every
    // bit has to survive the trip.
    MRQ_Edge_add_property_double(e, "edgeScore", 0.1 * p - 0.37 * c);
    MRQ_Edge_add_property_int(e, "EdgeType", (p + c) % 2);
  }
  // Edge 4, from node 1 to node 3, ends up with four properties while the others have two, so
  // property counts differ within one network.
  MRQ_Edge *last = MRQ_Network_get_edge(net, 4);
  MRQ_Edge_add_property_string(last, "label", "a\"b'c");
  MRQ_DoubleArray *series = MRQ_DoubleArray_new();
  MRQ_DoubleArray_add(series, -1.5);
  MRQ_DoubleArray_add(series, 1e300);
  MRQ_Edge_add_property(last, "series", MRQ_TYPE_DoubleArray, series);
  return net;
}

// Properties are compared by position, so their order counts as well as their keys and values. A
// count mismatch ends the comparison, since the loop indexes both lists up to n.
void compare_properties(const CSMLObject *got, const CSMLObject *want, const std::string &where) {
  const size_t n = CSMLObject_num_properties(want);
  EXPECT_TRUE(CSMLObject_num_properties(got) == n) << where + ": property count";
  if (CSMLObject_num_properties(got) != n) return;
  for (size_t i = 0; i < n; i++) {
    const std::string at = where + " property " + std::to_string(i);
    EXPECT_TRUE(same_text(CSMLObject_get_property_key(got, i), CSMLObject_get_property_key(want, i)))
        << at + " key";
    const MRQ_Object *g = CSMLObject_get_property_value(got, i);
    const MRQ_Object *w = CSMLObject_get_property_value(want, i);
    EXPECT_TRUE(MRQ_Object_type(g) == MRQ_Object_type(w)) << at + " type";
    // The value pointers are cast by want's type, so a pair with different types must not reach
    // the switch.
    if (MRQ_Object_type(g) != MRQ_Object_type(w)) continue;
    switch (MRQ_Object_type(w)) {
      case MRQ_TYPE_INT:
        EXPECT_TRUE(*static_cast<int *>(MRQ_Object_ptr(g)) == *static_cast<int *>(MRQ_Object_ptr(w)))
            << at + " int";
        break;
      case MRQ_TYPE_DOUBLE:
        EXPECT_TRUE(*static_cast<double *>(MRQ_Object_ptr(g)) == *static_cast<double *>(MRQ_Object_ptr(w)))
            << at + " double";
        break;
      case MRQ_TYPE_STRING:
        EXPECT_TRUE(same_text(static_cast<char *>(MRQ_Object_ptr(g)), static_cast<char *>(MRQ_Object_ptr(w))))
            << at + " text";
        break;
      case MRQ_TYPE_DoubleArray: {
        const auto *a = static_cast<MRQ_DoubleArray *>(MRQ_Object_ptr(g));
        const auto *b = static_cast<MRQ_DoubleArray *>(MRQ_Object_ptr(w));
        // The size test comes first and short-circuits, so memcmp does not read past the shorter
        // array.
        EXPECT_TRUE(a->size == b->size && memcmp(a->data, b->data, a->size * sizeof(double)) == 0)
            << at + " array";
        break;
      }
      default:
        // A new property type in sample_network needs its own case above, or the comparison fails
        // here.
        EXPECT_TRUE(false) << at + " unexpected type";
    }
  }
}

void compare_networks(const MRQ_Network *got, const MRQ_Network *want, const std::string &where) {
  const size_t n = MRQ_Network_num_nodes(want), e = MRQ_Network_num_edges(want);
  EXPECT_TRUE(MRQ_Network_num_nodes(got) == n && MRQ_Network_num_edges(got) == e) << where + ": counts";
  if (MRQ_Network_num_nodes(got) != n || MRQ_Network_num_edges(got) != e) return;
  for (int i = 0; i < static_cast<int>(n); i++) {
    const std::string at = where + " node " + std::to_string(i);
    EXPECT_TRUE(same_text(MRQ_Network_node_name(got, i), MRQ_Network_node_name(want, i))) << at + " name";
    EXPECT_TRUE(same_text(MRQ_Network_node_alias(got, i), MRQ_Network_node_alias(want, i))) << at + " alias";
    const MRQ_IntArray *gp = MRQ_Network_get_parent_indexes(got, i);
    const MRQ_IntArray *wp = MRQ_Network_get_parent_indexes(want, i);
    EXPECT_TRUE(MRQ_IntArray_equal(gp, wp)) << at + " parents";
    compare_properties(MRQ_Network_get_node(got, i)->obj, MRQ_Network_get_node(want, i)->obj, at);
  }
  for (size_t k = 0; k < e; k++) {
    const std::string at = where + " edge " + std::to_string(k);
    const MRQ_Edge *g = MRQ_Network_get_edge(got, k);
    const MRQ_Edge *w = MRQ_Network_get_edge(want, k);
    // parent and child point into their own network and differ between the two, so they are turned
    // into indexes first; names would not tell the two dup nodes apart.
    EXPECT_TRUE(MRQ_Network_find_node_index_node(got, g->parent) ==
                MRQ_Network_find_node_index_node(want, w->parent))
        << at + " parent";
    EXPECT_TRUE(MRQ_Network_find_node_index_node(got, g->child) ==
                MRQ_Network_find_node_index_node(want, w->child))
        << at + " child";
    compare_properties(g->obj, w->obj, at);
  }
}

// Each rank builds want for itself, so make must give the same network on every rank. The root
// builds a second one to send, which keeps want independent of what the broadcast does to mine.
void bcast_from(int root, MRQ_Network *(*make)()) {
  MRQ_Network *want = make();
  MRQ_Network *mine = rank() == root ? make() : nullptr;
  MRQ_Network *before = mine;
  // Collective: all ranks must get here with the same root. The others pass a null pointer and
  // receive a network that they delete below.
  MRQ_Network_MPI_Bcast(&mine, root, MPI_COMM_WORLD);
  const std::string where = "root " + std::to_string(root);
  if (rank() == root) {
    EXPECT_TRUE(mine == before) << where + ": the root's network was replaced";
  }
  EXPECT_TRUE(mine != nullptr) << where + ": no network";
  if (mine) compare_networks(mine, want, where);
  if (mine) MRQ_Network_delete(mine);
  MRQ_Network_delete(want);
}

}  // namespace

TEST(NetworkBcast, EveryRankEndsWithTheRootsNetwork) {
  for (int root = 0; root < nprocs(); root++) {
    bcast_from(root, sample_network);
    // MRQ_Network_new serves as the maker of an empty network: with no nodes or edges to send, the
    // other ranks must still end with a non-null one.
    bcast_from(root, MRQ_Network_new);
  }
}
