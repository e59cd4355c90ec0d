// MRQ_PCGraph: a directed multigraph over node indexes 0 .. n-1 that keeps each
// edge in one slot of a single slot array, linked into two doubly linked lists
// at once: the parent list of its child and the child list of its parent (both
// in insertion order). Slots 0 .. n-1 are the node sentinels; an edge id is the
// slot id of an edge (n or more). Adding and removing take constant time apart
// from growth (by half again); freed slots are reused, the last freed first;
// MRQ_PCGraph_fill moves the live edges back into slots n .. n + num_edges - 1.
//
// Edge index: the position of a live edge among the live edges in slot order;
// on a graph without free slots this is its id - n. Edge iteration
// (MRQ_PCGraph_first_edge, MRQ_PCGraph_next_edge) visits the live edges in slot
// order and passes over free slots. Converting between an edge's slot and its
// index takes constant time on a graph without free slots; once a slot is free
// it takes O(log E) through an occupancy index over the slots (a Fenwick tree),
// built by the first conversion after a removal, kept up by add and remove
// (O(log E) each while it exists) and dropped by fill, clear, copy and any
// reallocation of the slot array.
//
// Links and ids are size_t; -1 (all bits set, MRQ_PCGRAPH_NIL) marks the end of
// a list or "none". Node indexes outside 0 .. n-1 end the process with "FATAL
// ERROR: <function>(): node index %d out of range (%d nodes)." (exit 1).
//
// Ownership: the graph owns its slot array and tail block; graphs from the
// constructors and conversions belong to the caller (MRQ_PCGraph_delete). Local,
// not thread-safe: even a conversion on a const graph may build its occupancy
// index. Messages go to MOVRA_ERR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/numeric_arrays.h"
#include "data/data.h"
#include "network/network.h"

constexpr size_t MRQ_PCGRAPH_NIL = static_cast<size_t>(-1);

struct MRQ_PCGraph_edge_t {
  int32_t pa;  // parent node; in a slot without an edge a marker (below)
  int32_t ch;  // child node, or the same marker
  size_t pa_next, ch_next, pa_prev, ch_prev;
};

// Markers in pa and ch of slots without an edge.
enum : int32_t {
  MRQ_PCGRAPH_FREE = -2,     // edge removed, slot on the free list
  MRQ_PCGRAPH_NEW = -3,      // sentinel of a new graph
  MRQ_PCGRAPH_CLEARED = -4,  // sentinel after MRQ_PCGraph_clear
  MRQ_PCGRAPH_VACANT = -5,   // edge slot not in use (vacated by fill, never used, or cleared)
};

struct MRQ_PCGraph {
  size_t n;
  size_t num_edges;
  size_t capacity;            // edge slots after the n sentinels
  MRQ_PCGraph_edge_t *edges;  // n + capacity slots
  size_t *pa_tail;            // per node the last slot of its parent list (its sentinel when empty)
  size_t *ch_tail;            // the same for child lists; one allocation with pa_tail
  size_t free_head;           // first free slot, MRQ_PCGRAPH_NIL when none
  size_t *live_index;         // occupancy index (capacity + 1 entries), NULL when not built
};

// ---- Life cycle ----

MRQ_PCGraph *MRQ_PCGraph_new(size_t n);
void MRQ_PCGraph_delete(MRQ_PCGraph *g);
// dst becomes a copy of src; different n: "FATAL ERROR: MRQ_PCGraph_copy(): size
// inconsisitent." and exit 1.
void MRQ_PCGraph_copy(const MRQ_PCGraph *src, MRQ_PCGraph *dst);
// capacity := the largest of m, num_edges and what the slots in use need; the
// slot array is reallocated (failure: FATAL ERROR and abort).
void MRQ_PCGraph_resize_buff(MRQ_PCGraph *g, size_t m);
// No edges; capacity and slot array kept, the next edge takes slot n.
void MRQ_PCGraph_clear(MRQ_PCGraph *g);
// Compaction (see above); prints "MRQ_PCGraph_fill(): Moving %d slots.
// (edges=%zu)" on MOVRA_ERR.
void MRQ_PCGraph_fill(MRQ_PCGraph *g);

// ---- Sizes ----

size_t MRQ_PCGraph_num_nodes(const MRQ_PCGraph *g);
size_t MRQ_PCGraph_num_edges(const MRQ_PCGraph *g);
int MRQ_PCGraph_num_parents(const MRQ_PCGraph *g, int i);
int MRQ_PCGraph_num_children(const MRQ_PCGraph *g, int i);
// Parents plus children (a self-loop counts twice).
int MRQ_PCGraph_degree(const MRQ_PCGraph *g, int i);

// ---- Edges ----

// Adds pa -> ch (parallel edges and self-loops allowed); returns its edge id.
size_t MRQ_PCGraph_add_edge(MRQ_PCGraph *g, int pa, int ch);
// Unlinks the live edge in slot id and frees the slot; a slot without a live
// edge: "FATAL ERROR: MRQ_PCGraph_remove_edge_id(): slot %zu holds no edge."
// and exit 1.
void MRQ_PCGraph_remove_edge_id(MRQ_PCGraph *g, size_t id);
// Removes one edge pa -> ch, nothing when there is none.
void MRQ_PCGraph_remove_edge(MRQ_PCGraph *g, int pa, int ch);
// 1 when an edge pa -> ch exists, else 0.
int MRQ_PCGraph_check_edge(const MRQ_PCGraph *g, int pa, int ch);
// The edge index of an edge pa -> ch, or -1.
size_t MRQ_PCGraph_check_edge_index(const MRQ_PCGraph *g, int pa, int ch);
// The edge id of an edge pa -> ch, or -1 (four cursors, from both ends of both lists).
size_t MRQ_PCGraph_check_edge_id(const MRQ_PCGraph *g, int pa, int ch);
// pa and ch of slot id.
void MRQ_PCGraph_get_edge(const MRQ_PCGraph *g, size_t id, int *pa, int *ch);
// pa and ch of the live edge of index e (e < num_edges).
void MRQ_PCGraph_get_edge_index(const MRQ_PCGraph *g, size_t e, int *pa, int *ch);
int MRQ_PCGraph_get_parent(const MRQ_PCGraph *g, size_t id);
int MRQ_PCGraph_get_child(const MRQ_PCGraph *g, size_t id);

// ---- List walking (slot ids, -1 at the end of a list) ----

size_t MRQ_PCGraph_first_parent_id(const MRQ_PCGraph *g, int i);
size_t MRQ_PCGraph_first_child_id(const MRQ_PCGraph *g, int i);
size_t MRQ_PCGraph_next_parent_id(const MRQ_PCGraph *g, size_t id);
size_t MRQ_PCGraph_next_child_id(const MRQ_PCGraph *g, size_t id);
// *pa := slot id's pa; returns its pa_next. The child form likewise.
size_t MRQ_PCGraph_parent_next(const MRQ_PCGraph *g, size_t id, int *pa);
size_t MRQ_PCGraph_child_next(const MRQ_PCGraph *g, size_t id, int *ch);
// The slot of the first live edge, and the slot of the live edge after id. On a
// graph without free slots these are n and id + 1; otherwise free slots are
// passed over and -1 comes after the last live edge (and first on a graph whose
// edges were all removed).
size_t MRQ_PCGraph_first_edge(const MRQ_PCGraph *g);
size_t MRQ_PCGraph_next_edge(const MRQ_PCGraph *g, size_t id);

// ---- Lists of neighbours ----

// Writes i's parents in list order into out (room for all) and returns the count.
int MRQ_PCGraph_get_parents(const MRQ_PCGraph *g, int i, int *out);
// list := i's parents in list order; returns the number appended.
int MRQ_PCGraph_parents(const MRQ_PCGraph *g, int i, MRQ_IntArray *list);
int MRQ_PCGraph_get_children(const MRQ_PCGraph *g, int i, int *out);

// ---- Structure ----

// 1 when t is an ancestor of s (one or more steps from a node to a parent);
// adding s -> t would close a cycle exactly then. s = t: 1 when s is on a cycle.
int MRQ_PCGraph_check_cyclic(const MRQ_PCGraph *g, int s, int t);

// ---- Printing ----

void MRQ_PCGraph_status(const MRQ_PCGraph *g, FILE *fp);
void MRQ_PCGraph_print_all_parents(const MRQ_PCGraph *g, FILE *fp);
void MRQ_PCGraph_print_parents(const MRQ_PCGraph *g, int i, FILE *fp);
void MRQ_PCGraph_print_children(const MRQ_PCGraph *g, int i, FILE *fp);

// ---- Conversions with networks ----

// One node per network node; for each node j and parent q in list order, q -> j.
MRQ_PCGraph *MRQ_Network_pcgraph(const MRQ_Network *net);
// One node per network node; the network's edges in edge order, so that edge
// index k is network edge k.
MRQ_PCGraph *MRQ_Network_pcgraph_ord(const MRQ_Network *net);
// A network of n nodes named after d (or "g_%d" with i + 1 when d is NULL) with
// the graph's edges in edge-index order (parallel edges become one).
MRQ_Network *MRQ_Network_from_pcgraph(const MRQ_PCGraph *g, const MRQ_Data *d);
