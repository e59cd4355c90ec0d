// MRQ_Network: a directed network of named nodes and parent-to-child edges.
//
// Nodes and edges are numbered by their positions in the node and edge arrays
// (0-based, insertion order; removing one moves the later ones down). The only
// adjacency kept is one parent list per node (node indexes of its parents, in
// the order the edges were added); children are found by scanning every parent
// list and are reported in ascending order. At most one edge runs from a given
// parent to a given child; self-loops are allowed. Node names need not be
// unique: lookups by name take the first node in node order.
//
// Ownership: the network owns its nodes, edges, parent lists, primary-score key,
// property list and free drawing objects; MRQ_Network_delete frees them all.
// MRQ_Network_add_node always takes the node; MRQ_Network_add_edge takes the edge
// only when it adds it. Strings and lists handed out are borrowed unless a line
// says the caller owns them. Node indexes outside the network are answered as
// each line says. Networks are malloc'd records. No lock: one thread uses a
// network at a time (except MRQ_Network_MPI_Bcast, which is collective).
#pragma once

#include <mpi.h>

#include <cstddef>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"
#include "network/csml_object.h"
#include "network/edge.h"
#include "network/node.h"

struct MRQ_KeyValues;

struct MRQ_Network {
  MRQ_Array *nodes;           // MRQ_Node*, owned; position = node index
  MRQ_Array *edges;           // MRQ_Edge*, owned; position = edge index
  MRQ_Array *parents;         // MRQ_IntArray*, one per node at its index
  char *primary_score;        // key of the edge property used as the edge score, or NULL
  MRQ_KeyValues *properties;  // network properties, NULL until the first is added
  MRQ_Array *CSMLObjects;     // free drawing objects (CSMLObject*), NULL until the first
};

// ---- Records and copies ----

MRQ_Network *MRQ_Network_new();
void MRQ_Network_delete(MRQ_Network *net);
// Deep copy owned by the caller: cloned nodes and edges (each copied edge joins
// the copies of its own two end nodes), cloned free objects; no primary score and
// no properties. Node and edge properties must hold int, double or string values.
MRQ_Network *MRQ_Network_clone(const MRQ_Network *net);
size_t MRQ_Network_num_nodes(const MRQ_Network *net);
size_t MRQ_Network_num_edges(const MRQ_Network *net);

// ---- Nodes ----

// Appends node (adopted) with an empty parent list; no check of any kind.
void MRQ_Network_add_node(MRQ_Network *net, MRQ_Node *node);
// Node i, NULL when i is outside the network.
MRQ_Node *MRQ_Network_get_node(const MRQ_Network *net, int i);
// First node whose name equals name (strcmp): its index or -1 / the node or NULL.
int MRQ_Network_find_node_index(const MRQ_Network *net, const char *name);
MRQ_Node *MRQ_Network_find_node(const MRQ_Network *net, const char *name);
// Index of that very node, -1 when it is not in the network.
int MRQ_Network_find_node_index_node(const MRQ_Network *net, const MRQ_Node *node);
// Name / alias of node i; NULL outside the network.
const char *MRQ_Network_node_name(const MRQ_Network *net, int i);
const char *MRQ_Network_node_alias(const MRQ_Network *net, int i);
// Removes node i with every edge that touches it; later nodes move down one place
// and the parent lists are renumbered. Nothing happens outside the network.
void MRQ_Network_remove_node_index(MRQ_Network *net, int i);

// ---- Edges ----

// Adds e when both its nodes belong to net and no edge joins them yet: returns
// net (also when such an edge exists, in which case e stays the caller's), or
// NULL when an end node is not in net.
MRQ_Network *MRQ_Network_add_edge(MRQ_Network *net, MRQ_Edge *e);
// A new edge from node pa to node ch, or the existing one; NULL for an index
// outside the network.
MRQ_Edge *MRQ_Network_add_edge_index(MRQ_Network *net, int pa, int ch);
// Adds e (its end pointers set to nodes pa and ch) as the edge from node pa to
// node ch: 1 when added, 0 when such an edge exists (e stays the caller's). An
// index outside the network is a FATAL ERROR.
int MRQ_Network_add_edge_at(MRQ_Network *net, MRQ_Edge *e, int pa, int ch);
// The same without looking for an edge that joins pa and ch already, for a
// caller that knows there is none (it keeps track of the pairs it added): e is
// always adopted, in constant time however many parents ch has.
void MRQ_Network_add_new_edge_at(MRQ_Network *net, MRQ_Edge *e, int pa, int ch);
// Removes e from the network and frees it; nothing for an edge not in net.
void MRQ_Network_remove_edge(MRQ_Network *net, MRQ_Edge *e);
// The same for edge k; nothing outside the edge array.
void MRQ_Network_remove_edge_index(MRQ_Network *net, int k);
// Edge k, NULL outside the edge array.
MRQ_Edge *MRQ_Network_get_edge(const MRQ_Network *net, size_t k);
// First edge from node pa to node ch, NULL when none.
MRQ_Edge *MRQ_Network_get_edge_index(const MRQ_Network *net, int pa, int ch);
// 1 when pa stands in the parent list of ch, else 0.
int MRQ_Network_check_edge_index(const MRQ_Network *net, int pa, int ch);
// First edge with exactly these end nodes, NULL when none.
MRQ_Edge *MRQ_Network_find_edge(const MRQ_Network *net, const MRQ_Node *p, const MRQ_Node *c);
// The edge between the first node named pname and the first named cname.
MRQ_Edge *MRQ_Network_find_edge_name(const MRQ_Network *net, const char *pname, const char *cname);
// Position of that very edge, -1 when it is not in the network.
int MRQ_Network_find_edge_index(const MRQ_Network *net, const MRQ_Edge *e);

// ---- Adjacency (node i outside the network: no parents, no children) ----

// The network's own parent list of node i (borrowed); NULL outside the network.
MRQ_IntArray *MRQ_Network_get_parent_indexes(const MRQ_Network *net, int i);
// Entry k of that list; -1 when there is none.
int MRQ_Network_get_parent_index(const MRQ_Network *net, int i, int k);
int MRQ_Network_num_parents(const MRQ_Network *net, int i);
// New array (caller owns) of the children of node i, ascending.
MRQ_IntArray *MRQ_Network_get_child_indexes(const MRQ_Network *net, int i);
// The k-th child (0-based, ascending), -1 when node i has k or fewer children.
int MRQ_Network_get_child_index(const MRQ_Network *net, int i, int k);
// out is cleared and receives the children of node i ascending; returns out.
MRQ_IntArray *MRQ_Network_copy_child_indexes(const MRQ_Network *net, int i, MRQ_IntArray *out);
int MRQ_Network_num_children(const MRQ_Network *net, int i);
// out becomes the parent list of node i followed by each child not in it yet.
void MRQ_Network_get_neighbor(const MRQ_Network *net, int i, MRQ_IntArray *out);
// Block of N arrays, record v the children of node v ascending; free it with
// MRQ_IntArray_delete_ar(block, N).
MRQ_IntArray *MRQ_Network_get_all_children(const MRQ_Network *net);
// Number of parents plus number of children.
int MRQ_Network_node_degree(const MRQ_Network *net, int i);

// ---- Properties ----

// Stores a copy of key (NULL stores NULL).
void MRQ_Network_set_primary_score(MRQ_Network *net, const char *key);
const char *MRQ_Network_get_primary_score(const MRQ_Network *net);
// Appends (key copy, type, value adopted) to the network's properties.
void MRQ_Network_add_property(MRQ_Network *net, const char *key, int type, void *value);
void MRQ_Network_add_property_int(MRQ_Network *net, const char *key, int v);
int MRQ_Network_get_property_int(const MRQ_Network *net, const char *key, int dflt);
double MRQ_Network_get_property_double(const MRQ_Network *net, const char *key, double dflt);
// Copies every entry of kv in; an existing key has its value replaced.
void MRQ_Network_add_properties_KeyValues(MRQ_Network *net, const MRQ_KeyValues *kv);
void MRQ_Network_clear_all_edge_properties(MRQ_Network *net);
// The double property key (default 0.0) of the edge from pa to ch; the most
// negative finite double when there is no such edge.
double MRQ_Network_get_edge_property_double(const MRQ_Network *net, int pa, int ch, const char *key);

// ---- Checks and transfer ----

// CSMLObject_check_validity on every node's drawing object, then a closing line
// on MOVRA_ERR.
void MRQ_Network_check_validity(const MRQ_Network *net);
// Collective over comm. On the root *pnet is read and left as it is. Every other
// rank stores in *pnet a new network (caller owns; the previous pointer is
// neither read nor freed) holding the root's nodes in order (names, aliases,
// properties) and edges in order (ends, properties). Property values of types
// int, double, string and double array travel; another type is a FATAL ERROR
// that ends the job. Drawing attributes, network properties and free objects are
// not sent.
void MRQ_Network_MPI_Bcast(MRQ_Network **pnet, int root, MPI_Comm comm);
