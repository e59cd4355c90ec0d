/*
 * Stores a directed graph as one list of parent indexes per node, so an edge from -> to is an
 * entry `from` in the list of `to`. Questions about parents are direct lookups, while questions
 * about children scan the lists of the whole graph. Indexes passed by callers are checked on the
 * way to a list, and stored entries are checked again where they are used as indexes, because
 * whole lists can be swapped or copied in without a look at their contents. Calls through the
 * common head verify the type tag before the cast to this kind.
 */
#include "network/graph.h"

#include <cstdlib>
#include <vector>

#include "core/array_transfer.h"
#include "core/log.h"
#include "core/type_table.h"
#include "network/graph_checks.h"
#include "network/graph_search.h"

using movra::network::check_node_index;

namespace {

constexpr const char *kKind = "MRQ_Graph";

// The result points into the graph's own block, and it is writable even for a const graph, since
// const covers the record's pointer but not the lists behind it. It must not be used after the
// graph is deleted.
MRQ_IntArray *list_of(const MRQ_Graph *g, const char *function, int i) {
  check_node_index(i, g->n, function);
  return &g->parents[i];
}

const MRQ_Graph *as_graph(const GraphI *g) {
  // static_cast does no check at run time, and the union in the head may hold a matrix instead of
  // lists, so the tag has to be tested first.
  MRQ_Graph_check_type(g);
  return static_cast<const MRQ_Graph *>(g);
}

GraphI *clone_unsupported(const GraphI *) { movra::graph::unsupported_slot(kKind, "clone"); }
void add_edge_unsupported(GraphI *, int, int) { movra::graph::unsupported_slot(kKind, "add_edge"); }
void remove_edge_unsupported(GraphI *, int, int) { movra::graph::unsupported_slot(kKind, "remove_edge"); }

// A record with the tag and slots of the kind and no body yet.
MRQ_Graph *new_record(size_t n) {
  // calloc leaves the body pointer NULL until the caller attaches a block of exactly n lists; n is
  // later used as the length when the block is freed.
  MRQ_Graph *g = static_cast<MRQ_Graph *>(calloc(1, sizeof(MRQ_Graph)));
  if (!g) return nullptr;
  g->type = MRQ_TYPE_Graph;
  g->destroy = MRQ_Graph_deleteI;
  g->clone = clone_unsupported;
  g->num_nodes = MRQ_Graph_num_nodesI;
  g->add_edge = add_edge_unsupported;
  g->check_edge = MRQ_Graph_check_edgeI;
  g->remove_edge = remove_edge_unsupported;
  g->print_name = MRQ_Graph_print_nameI;
  g->n = n;
  return g;
}

void require_same_size(size_t a, size_t b, const char *function) {
  if (a != b) MRQ_fatal("FATAL ERROR: %s(): inconsistent numbers of nodes.\n", function);
}

void copy_lists(const MRQ_Graph *src, MRQ_Graph *dst) {
  for (size_t i = 0; i < src->n; i++) MRQ_IntArray_copy(&src->parents[i], &dst->parents[i]);
}

}  // namespace

MRQ_Graph *MRQ_Graph_new(size_t n) {
  MRQ_Graph *g = new_record(n);
  if (!g) return nullptr;
  g->parents = MRQ_IntArray_new_ar(n, 1);
  if (!g->parents) {
    // Only the record exists at this point, so plain free is enough.
    free(g);
    return nullptr;
  }
  return g;
}

void MRQ_Graph_delete(MRQ_Graph *g) {
  if (!g) return;
  MRQ_IntArray_delete_ar(g->parents, g->n);
  free(g);
}

void MRQ_Graph_deleteI(GraphI *g) {
  // Reading the tag requires a non-NULL graph here, unlike MRQ_Graph_delete.
  MRQ_Graph_check_type(g);
  MRQ_Graph_delete(static_cast<MRQ_Graph *>(g));
}

void MRQ_Graph_check_type(const GraphI *g) {
  if (g->type != MRQ_TYPE_Graph) MRQ_fatal("FATAL ERROR: MRQ_Graph: invalid type object received.\n");
}

GraphI *MRQ_Graph_to_GraphI(MRQ_Graph *g) { return g; }
size_t MRQ_Graph_num_nodes(const MRQ_Graph *g) { return g->n; }
int MRQ_Graph_num_nodesI(const GraphI *g) { return static_cast<int>(as_graph(g)->n); }

size_t MRQ_Graph_num_edges(const MRQ_Graph *g) {
  size_t total = 0;
  // Repeated entries count separately: a list {0, 0} adds 2.
  for (size_t i = 0; i < g->n; i++) total += g->parents[i].size;
  return total;
}

MRQ_IntArray *MRQ_Graph_parents(const MRQ_Graph *g, int i) { return list_of(g, "MRQ_Graph_parents", i); }

int MRQ_Graph_num_parents(const MRQ_Graph *g, int i) {
  return static_cast<int>(list_of(g, "MRQ_Graph_num_parents", i)->size);
}

MRQ_IntArray *MRQ_Graph_gen_children(const MRQ_Graph *g, int v) {
  check_node_index(v, g->n, "MRQ_Graph_gen_children");
  MRQ_IntArray *children = MRQ_IntArray_new();
  for (size_t i = 0; i < g->n; i++)
    if (MRQ_IntArray_find(&g->parents[i], v) >= 0) MRQ_IntArray_add(children, static_cast<int>(i));
  return children;
}

void MRQ_Graph_set_children_all(const MRQ_Graph *g, MRQ_IntArray *block) {
  // All lists are emptied before any is filled, since node i may add to any list of the block,
  // including ones with a lower index.
  for (size_t i = 0; i < g->n; i++) MRQ_IntArray_clear(&block[i]);
  for (size_t i = 0; i < g->n; i++) {
    const MRQ_IntArray &list = g->parents[i];
    for (size_t k = 0; k < list.size; k++) {
      check_node_index(list.data[k], g->n, "MRQ_Graph_set_children_all");
      // One entry is added per stored parent, so repeats carry over: with parents[2] = {0, 0},
      // block[0] becomes {2, 2}, whereas MRQ_Graph_gen_children gives {2} for node 0.
      MRQ_IntArray_add(&block[list.data[k]], static_cast<int>(i));
    }
  }
}

void MRQ_Graph_add_edge(MRQ_Graph *g, int from, int to) {
  check_node_index(from, g->n, "MRQ_Graph_add_edge");
  // The edge is filed under its end node: adding 0 -> 2 appends 0 to parents[2].
  MRQ_IntArray_add(list_of(g, "MRQ_Graph_add_edge", to), from);
}

void MRQ_Graph_add_edge_nr(MRQ_Graph *g, int from, int to) {
  check_node_index(from, g->n, "MRQ_Graph_add_edge_nr");
  MRQ_IntArray_add_nr(list_of(g, "MRQ_Graph_add_edge_nr", to), from);
}

int MRQ_Graph_check_edge(const MRQ_Graph *g, int from, int to) {
  if (!g) return 0;
  return MRQ_IntArray_find(list_of(g, "MRQ_Graph_check_edge", to), from) >= 0 ? 1 : 0;
}

int MRQ_Graph_check_edgeI(const GraphI *g, int from, int to) {
  // NULL is answered before as_graph, which would read the tag through the pointer.
  if (!g) return 0;
  return MRQ_Graph_check_edge(as_graph(g), from, to);
}

void MRQ_Graph_swap_parents(MRQ_Graph *g, int i, MRQ_IntArray *list) {
  // The entries of the incoming list are not checked here; functions that later use them as node
  // indexes do that.
  MRQ_IntArray_swap(list_of(g, "MRQ_Graph_swap_parents", i), list);
}

void MRQ_Graph_set_parents(MRQ_Graph *g, int i, const MRQ_IntArray *list) {
  MRQ_IntArray_copy(list, list_of(g, "MRQ_Graph_set_parents", i));
}

void MRQ_Graph_remove_parent_index(MRQ_Graph *g, int i, int k) {
  MRQ_IntArray *list = list_of(g, "MRQ_Graph_remove_parent_index", i);
  if (k < 0 || static_cast<size_t>(k) >= list->size)
    MRQ_fatal("FATAL ERROR: MRQ_Graph_remove_parent_index(): entry %d out of range (%zu parents).\n", k,
              list->size);
  // Later entries move down by one: removing entry 1 of {4, 7, 9} leaves {4, 9}, so a loop that
  // removes entries must look at the same k again.
  MRQ_IntArray_remove(list, static_cast<size_t>(k));
}

void MRQ_Graph_clear(MRQ_Graph *g) {
  for (size_t i = 0; i < g->n; i++) MRQ_IntArray_clear(&g->parents[i]);
}

void MRQ_Graph_copy(const MRQ_Graph *src, MRQ_Graph *dst) {
  require_same_size(src->n, dst->n, "MRQ_Graph_copy");
  copy_lists(src, dst);
}

void MRQ_Graph_copy_GraphI(const GraphI *src, MRQ_Graph *dst) {
  // The tag is verified before the slot call and before the lists of src are read.
  const MRQ_Graph *g = as_graph(src);
  require_same_size(static_cast<size_t>(src->num_nodes(src)), dst->n, "MRQ_Graph_copy_GraphI");
  copy_lists(g, dst);
}

MRQ_Graph *MRQ_Graph_convert(const MRQ_Graph *g, const MRQ_IntArray *map, int m) {
  if (map->size < g->n)
    MRQ_fatal("FATAL ERROR: MRQ_Graph_convert(): map of %zu entries for %zu nodes.\n", map->size, g->n);
  // A negative m is treated as 0; the result then has no nodes, and any edge in g fails the checks
  // below.
  MRQ_Graph *out = MRQ_Graph_new(m > 0 ? static_cast<size_t>(m) : 0);
  for (size_t i = 0; i < g->n; i++) {
    const MRQ_IntArray &list = g->parents[i];
    for (size_t k = 0; k < list.size; k++) {
      check_node_index(list.data[k], g->n, "MRQ_Graph_convert");
      // The map is read only for nodes on an edge, so an isolated node may have any entry, such as
      // -1.
      const int from = map->data[list.data[k]];
      const int to = map->data[i];
      check_node_index(from, out->n, "MRQ_Graph_convert");
      check_node_index(to, out->n, "MRQ_Graph_convert");
      // Plain append keeps repeats when nodes are merged: with map {0, 0, 1} and edges 0 -> 2 and
      // 1 -> 2, parents[1] of the result is {0, 0}. An edge between two merged nodes becomes an
      // edge from a node to itself.
      MRQ_IntArray_add(&out->parents[to], from);
    }
  }
  return out;
}

int MRQ_Graph_check_cyclic(const MRQ_Graph *g, int s, int t) {
  check_node_index(s, g->n, "MRQ_Graph_check_cyclic");
  check_node_index(t, g->n, "MRQ_Graph_check_cyclic");
  return movra::graph::reaches_ancestor(g->n, s, t, [g](int u, auto visit) {
    const MRQ_IntArray &list = g->parents[u];
    for (size_t k = 0; k < list.size; k++) {
      check_node_index(list.data[k], g->n, "MRQ_Graph_check_cyclic");
      // The visitor returns true once t is met, and leaving the loop then ends the search without
      // reading further parents.
      if (visit(list.data[k])) return;
    }
  });
}

MRQ_Graph *MRQ_Graph_collect_paths(const MRQ_Graph *g, const MRQ_IntArray *targets,
                                   const MRQ_IntArray *starts, int max_len, int exact) {
  MRQ_Graph *result = MRQ_Graph_new(g->n);
  std::vector<char> is_target(g->n, 0);
  for (size_t k = 0; k < targets->size; k++) {
    check_node_index(targets->data[k], g->n, "MRQ_Graph_collect_paths");
    is_target[static_cast<size_t>(targets->data[k])] = 1;
  }
  // Each path reaching a target at an accepted depth is counted and its edges
  // joined into the result; the walk goes on past targets.
  movra::graph::SimplePathWalk walk(g->n);
  int paths = 0;
  auto next_parent = [g](int u, int k) {
    const MRQ_IntArray &list = g->parents[u];
    // The walk asks for k = 0, 1, ... and takes -1 as the end of the list.
    if (static_cast<size_t>(k) >= list.size) return -1;
    check_node_index(list.data[k], g->n, "MRQ_Graph_collect_paths");
    return list.data[k];
  };
  auto arrive = [&](int v, int depth) {
    // With exact 0 any depth the walk reaches is accepted, with 1 only max_len; other values
    // accept nothing.
    if (is_target[static_cast<size_t>(v)] && (exact == 0 || (exact == 1 && depth == max_len))) {
      paths++;
      // Links lead from the target back to the start, and each step goes from a parent u to its
      // child w. For a walk 3, 1, 0 ending at target 0, link(0) = 1 and link(1) = 3, so edges 0 ->
      // 1 and 1 -> 3 are added. Paths that share edges add them once. A start that is itself a
      // target is counted at depth 0 but adds no edge.
      for (int u = v, w = walk.link(v); w >= 0; u = w, w = walk.link(w)) MRQ_Graph_add_edge_nr(result, u, w);
    }
    return false;
  };
  for (size_t k = 0; k < starts->size; k++) {
    fprintf(stderr, "MRQ_Graph: %d / %zu start.\n", static_cast<int>(k + 1), starts->size);
    check_node_index(starts->data[k], g->n, "MRQ_Graph_collect_paths");
    // One walk object serves all starts, because a finished run has reset the position of each
    // node it visited to -1.
    walk.run(starts->data[k], max_len, next_parent, arrive);
  }
  fprintf(stderr, "Found %d paths.\n", paths);
  return result;
}

void MRQ_Graph_show(FILE *fp, const MRQ_Graph *g) {
  for (size_t i = 0; i < g->n; i++) {
    fprintf(fp, "%d :", static_cast<int>(i));
    const MRQ_IntArray &list = g->parents[i];
    for (size_t k = 0; k < list.size; k++) fprintf(fp, " %d", list.data[k]);
    fputc('\n', fp);
  }
}

void MRQ_Graph_print_name(const MRQ_Graph *g, FILE *fp, const MRQ_StrArray *names) {
  for (size_t i = 0; i < g->n; i++) {
    fprintf(fp, "%s(%d) :", MRQ_StrArray_get(names, i), static_cast<int>(i));
    const MRQ_IntArray &list = g->parents[i];
    for (size_t k = 0; k < list.size; k++) {
      const int q = list.data[k];
      // The stored parent is checked before it is used as an index into names.
      check_node_index(q, g->n, "MRQ_Graph_print_name");
      fprintf(fp, " %s(%d)", MRQ_StrArray_get(names, static_cast<size_t>(q)), q);
    }
    fputc('\n', fp);
  }
}

void MRQ_Graph_print_nameI(const GraphI *g, FILE *fp, const MRQ_StrArray *names) {
  MRQ_Graph_print_name(as_graph(g), fp, names);
}

void MRQ_Graph_Bcast(MRQ_Graph **pg, int root, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  MRQ_IntArray *block = rank == root ? (*pg)->parents : nullptr;
  size_t n = rank == root ? (*pg)->n : 0;
  // The root passes in its own lists; the other ranks get a newly built block and its length back.
  MRQ_IntArray_MPI_Bcast_ar(&block, &n, root, comm);
  if (rank == root) return;
  // The record is built locally and not sent, since its slots hold function addresses that are
  // valid only within one process.
  MRQ_Graph *g = new_record(n);
  if (!g) MRQ_fatal("FATAL ERROR: MRQ_Graph_Bcast(): memory allocation failed.\n");
  g->parents = block;
  *pg = g;
}
