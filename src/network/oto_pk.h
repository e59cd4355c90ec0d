// OTO_PK: a topological order of the nodes of an edge-slot graph kept while
// edges are added one at a time (dynamic topological sort). An edge that agrees
// with the order is added at once; one that runs against it starts a forward
// search from its child and a backward search from its parent, both bounded by
// the positions of the two ends: they either meet the other end (the edge would
// close a cycle and is refused) or give the two groups of nodes whose positions
// are then shuffled among themselves. The searches use an explicit stack kept
// with the order, so their depth is not limited by the call stack and no search
// allocates. An edge test clears only the marks of the nodes the previous
// searches met (those in the two search lists), so a test costs time in
// proportion to the region it searches, not to n.
//
// MRQ_PCGraph_DAG_fsc_th builds an acyclic graph from scored candidate edges:
// those at or above a threshold, best score first, each kept unless it closes a
// cycle.
//
// Ownership: an order belongs to its creator (OTO_PK_delete); it refers to no
// graph, the graph is passed to each call. Node indexes outside 0 .. n-1 end the
// process with a FATAL ERROR (exit 1). Local, not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/numeric_arrays.h"
#include "network/pc_graph.h"

struct OTO_PK_delta_t {
  int32_t node;  // the node met
  int32_t key;   // its position when it was met
};

struct OTO_PK {
  int32_t n;
  int *ord;                 // position of each node; a permutation of 0 .. n-1
  int *visited;             // marks of the current searches; one allocation with ord
  OTO_PK_delta_t *delta_f;  // nodes met by the forward search
  int32_t n_f;
  OTO_PK_delta_t *delta_b;  // nodes met by the backward search; one allocation with delta_f
  int32_t n_b;
  size_t *stack;  // the searches' list cursors, room for n (a search meets each node once)
};

// ord[i] = i.
OTO_PK *OTO_PK_new(int n);
// An order of g's nodes in which every edge between two different nodes runs
// forward, or NULL when g has a cycle through two or more nodes (self-loops are
// ignored), whatever the slot order of g's edges.
OTO_PK *OTO_PK_new_pcgraph(const MRQ_PCGraph *g);
// dst's positions become src's; different n: "FATAL ERROR: OTO_PK_copy(): size
// inconsisitent." and exit 1.
void OTO_PK_copy(const OTO_PK *src, OTO_PK *dst);
void OTO_PK_delete(OTO_PK *o);
// The edge test for x -> y; 0: the order is updated when needed and the edge is
// added to g; 1: the edge would close a cycle, g and the order stay unchanged.
int OTO_PK_add_edge(OTO_PK *o, int x, int y, MRQ_PCGraph *g);
// The edge test only (1 or 0); neither the order nor g changes.
int OTO_PK_check_cyclic(OTO_PK *o, int x, int y, const MRQ_PCGraph *g);
// The edge test and, on 0, the order update; g does not change.
int OTO_PK_check_cyclic_reorder(OTO_PK *o, int x, int y, const MRQ_PCGraph *g);
// Bounded forward search from v over children with positions below ub: 1 when it
// meets position ub. Marks and appends the nodes met to delta_f; the marks stay
// until the next edge test that searches, which clears those of the nodes in
// both lists.
int OTO_PK_dfs_f(OTO_PK *o, int v, const MRQ_PCGraph *g, int ub);
// The mirror over parents with positions above lb; appends to delta_b.
int OTO_PK_dfs_b(OTO_PK *o, int v, const MRQ_PCGraph *g, int lb);
// The nodes of both search lists take new positions among their old ones.
void OTO_PK_reorder(OTO_PK *o);
// Writes the keys of a and b (each ascending) as one ascending sequence; at equal
// keys a's entry goes first.
void OTO_PK_merge(const OTO_PK_delta_t *a, int na, const OTO_PK_delta_t *b, int nb, int *out);
// qsort comparison of search-list entries: first key minus second key.
int OTO_PK_cmp(const void *a, const void *b);
// "nodes: " then " %d" for the node at each position, "\n".
void OTO_PK_print_order(const OTO_PK *o, FILE *fp);

// out is cleared and receives g's edges of score at least th (score e is that of
// edge index e in score_list; a NaN never qualifies), best first, each unless
// it closes a cycle with those kept before it. score_list must hold a score for
// every edge and out must have at least g's nodes (FATAL ERROR otherwise).
void MRQ_PCGraph_DAG_fsc_th(const MRQ_PCGraph *g, const FloatArray *score_list, float th, MRQ_PCGraph *out);
// One candidate of the acyclic selection.
struct MRQ_PCGraph_DAG_pair {
  int64_t e;  // edge index
  float score;
};

// Comparison of MRQ_PCGraph_DAG_pair records: -1 when the first score is greater, 1
// when it is smaller, 0 when equal or unordered.
int MRQ_PCGraph_DAG_cmp(const void *a, const void *b);
