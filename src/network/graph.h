// Light-weight directed graphs over node indexes 0 .. n-1 for structure
// algorithms: the common head GraphI, and the parent-list graph MRQ_Graph (one
// list of parent indexes per node, in insertion order; repeats possible).
//
// GraphI carries a type tag (MRQ_TYPE_Graph 39, MRQ_TYPE_AdjGraph 40) and a
// table of operation slots, so that code can use a graph of either kind through
// it. A slot that a kind does not support holds a function that ends the process
// with "FATAL ERROR: <kind>: operation <slot> is not supported." (exit 1).
// Functions named ...I take a graph of either kind and check its tag first; a
// wrong tag ends the process (exit 1).
//
// Node indexes handed to MRQ_Graph operations are checked: one outside 0 .. n-1
// ends the process with "FATAL ERROR: <function>(): node index %d out of range
// (%d nodes)." (exit 1).
//
// Ownership: a graph owns its body; graphs returned by the constructors,
// conversions and the path enumeration belong to the caller, who frees them with
// MRQ_Graph_delete. Records are malloc'd. Local, not thread-safe (one thread
// uses a graph at a time); only MRQ_Graph_Bcast is collective.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

struct GraphI {
  int32_t type;
  void (*destroy)(GraphI *g);
  GraphI *(*clone)(const GraphI *g);
  int (*num_nodes)(const GraphI *g);
  void (*add_edge)(GraphI *g, int from, int to);
  int (*check_edge)(const GraphI *g, int from, int to);
  void (*remove_edge)(GraphI *g, int from, int to);
  void (*print_name)(const GraphI *g, FILE *fp, const MRQ_StrArray *names);
  size_t n;
  union {
    MRQ_IntArray *parents;  // MRQ_Graph: block of n lists, record `to` the parents of `to`
    unsigned char *matrix;  // AdjGraph: n*n cells, edge from -> to at to*n + from
  };
};

// The parent-list kind; its type tag is MRQ_TYPE_Graph.
struct MRQ_Graph : GraphI {};

// ---- Construction and access ----

// n nodes with empty parent lists (room for one entry each); NULL when an
// allocation fails.
MRQ_Graph *MRQ_Graph_new(size_t n);
// Frees lists and record; NULL is ignored.
void MRQ_Graph_delete(MRQ_Graph *g);
// The same after the type check.
void MRQ_Graph_deleteI(GraphI *g);
// Tag other than 39: "FATAL ERROR: MRQ_Graph: invalid type object received.", exit 1.
void MRQ_Graph_check_type(const GraphI *g);
GraphI *MRQ_Graph_to_GraphI(MRQ_Graph *g);
size_t MRQ_Graph_num_nodes(const MRQ_Graph *g);
int MRQ_Graph_num_nodesI(const GraphI *g);
// Sum of the parent-list sizes.
size_t MRQ_Graph_num_edges(const MRQ_Graph *g);
// Node i's parent list (borrowed) and its size.
MRQ_IntArray *MRQ_Graph_parents(const MRQ_Graph *g, int i);
int MRQ_Graph_num_parents(const MRQ_Graph *g, int i);
// New list (caller owns) of the nodes, ascending, whose parent list holds v.
MRQ_IntArray *MRQ_Graph_gen_children(const MRQ_Graph *g, int v);
// block holds n lists: all cleared, then block[q] receives q's children ascending.
void MRQ_Graph_set_children_all(const MRQ_Graph *g, MRQ_IntArray *block);
// Appends from to parents[to]; the _nr form only when from is not there yet.
void MRQ_Graph_add_edge(MRQ_Graph *g, int from, int to);
void MRQ_Graph_add_edge_nr(MRQ_Graph *g, int from, int to);
// 1 when parents[to] holds from, else 0; 0 for a NULL graph.
int MRQ_Graph_check_edge(const MRQ_Graph *g, int from, int to);
int MRQ_Graph_check_edgeI(const GraphI *g, int from, int to);
// Exchanges node i's parent list with list.
void MRQ_Graph_swap_parents(MRQ_Graph *g, int i, MRQ_IntArray *list);
// Node i's parent list becomes a copy of list.
void MRQ_Graph_set_parents(MRQ_Graph *g, int i, const MRQ_IntArray *list);
// Removes entry k of node i's parent list, order of the rest kept; k outside the
// list is a FATAL ERROR.
void MRQ_Graph_remove_parent_index(MRQ_Graph *g, int i, int k);
void MRQ_Graph_clear(MRQ_Graph *g);
// dst's lists become copies of src's; different node counts: FATAL ERROR, exit 1.
void MRQ_Graph_copy(const MRQ_Graph *src, MRQ_Graph *dst);
// src must be an MRQ_Graph with dst's node count (FATAL ERROR otherwise).
void MRQ_Graph_copy_GraphI(const GraphI *src, MRQ_Graph *dst);
// New graph of m nodes: for each node i and parent q of g, map[q] is appended to
// parents[map[i]]. map must hold an entry for every node of g, and the entries
// of nodes on an edge must lie in 0 .. m-1 (FATAL ERROR otherwise).
MRQ_Graph *MRQ_Graph_convert(const MRQ_Graph *g, const MRQ_IntArray *map, int m);

// ---- Structure ----

// 1 when t is an ancestor of s (reached from s by one or more steps from a node
// to one of its parents), else 0; with t = s, 1 exactly when s lies on a cycle.
int MRQ_Graph_check_cyclic(const MRQ_Graph *g, int s, int t);
// New graph holding the edges of every simple path that starts at a start node,
// follows parent links and ends at a target (at most max_len steps when max_len
// >= 0; exactly max_len when exact is 1). Progress lines go to standard error.
// Exhaustive: the time can grow exponentially with the graph.
MRQ_Graph *MRQ_Graph_collect_paths(const MRQ_Graph *g, const MRQ_IntArray *targets,
                                   const MRQ_IntArray *starts, int max_len, int exact);

// ---- Printing ----

// Per node: "%d :" then " %d" per parent, "\n".
void MRQ_Graph_show(FILE *fp, const MRQ_Graph *g);
// Per node: "%s(%d) :" then " %s(%d)" per parent, "\n"; names must hold n entries.
void MRQ_Graph_print_name(const MRQ_Graph *g, FILE *fp, const MRQ_StrArray *names);
void MRQ_Graph_print_nameI(const GraphI *g, FILE *fp, const MRQ_StrArray *names);

// ---- Transfer ----

// Collective over comm. Only the root's *pg is read; every other rank stores in
// *pg a new graph equal to the root's (caller owns; the previous pointer is
// neither read nor freed). Lists of more than INT_MAX entries travel in pieces.
void MRQ_Graph_Bcast(MRQ_Graph **pg, int root, MPI_Comm comm);
