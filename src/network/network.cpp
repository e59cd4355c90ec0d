/*
 * Keeps the network's node array, edge array and parent lists in step. Each edge is stored twice,
 * as an MRQ_Edge in the edge array and as its parent's index in the parent list of its child.
 * Additions therefore go through append_edge and removals through unlink_edge, which change both.
 * Adjacency questions are answered from the parent lists by index, while edge lookups compare node
 * pointers along the edge array. Index checks happen in the public functions, since the small
 * accessors read the arrays unchecked.
 */
#include "network/network.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/key_values.h"
#include "core/log.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "network/node_index_check.h"

namespace {

// Lets callers pass on the -1 of a failed lookup: it is refused here like any index past the end.
bool is_node_index(const MRQ_Network *net, int i) {
  return i >= 0 && static_cast<size_t>(i) < net->nodes->size;
}

MRQ_Node *node_at(const MRQ_Network *net, size_t i) { return static_cast<MRQ_Node *>(net->nodes->data[i]); }
MRQ_Edge *edge_at(const MRQ_Network *net, size_t k) { return static_cast<MRQ_Edge *>(net->edges->data[k]); }
// Relies on the parents array having one list per node at the same position; i must already be
// checked.
MRQ_IntArray *parents_of(const MRQ_Network *net, size_t i) {
  return static_cast<MRQ_IntArray *>(net->parents->data[i]);
}

bool holds(const MRQ_IntArray *list, int v) { return MRQ_IntArray_find(list, v) >= 0; }

// Adds e as the edge from node p to node c, which no edge joins yet.
void append_edge(MRQ_Network *net, MRQ_Edge *e, int p, int c) {
  // The index goes into the child's list and the edge into the edge array together. With only one
  // of them, MRQ_Network_check_edge_index and MRQ_Network_find_edge would disagree about the pair.
  movra::allocated(MRQ_IntArray_add(parents_of(net, static_cast<size_t>(c)), p));
  movra::allocated(MRQ_Array_add(net->edges, e));
}

// Adds e as the edge from node p to node c unless p already is a parent of c.
bool link_edge(MRQ_Network *net, MRQ_Edge *e, int p, int c) {
  // The search costs time in proportion to the child's parent count. On false nothing has changed
  // and e has not been adopted, so the caller must keep or free it.
  if (holds(parents_of(net, static_cast<size_t>(c)), p)) return false;
  append_edge(net, e, p, c);
  return true;
}

// Points e at nodes pa and ch, which must be nodes of net.
void set_edge_ends(MRQ_Network *net, MRQ_Edge *e, int pa, int ch, const char *function) {
  // Both indexes are checked before node_at reads the array and before e is changed.
  movra::network::check_node_index(net, pa, function);
  movra::network::check_node_index(net, ch, function);
  MRQ_Edge_set(e, node_at(net, static_cast<size_t>(pa)), node_at(net, static_cast<size_t>(ch)));
}

// Removes edge k from the edge array and its entry from its child's parent list,
// then frees it.
void unlink_edge(MRQ_Network *net, size_t k) {
  MRQ_Edge *e = edge_at(net, k);
  // Both ends are looked up by pointer, so the end nodes must still be in the node array. This is
  // why MRQ_Network_remove_node_index unlinks edges before it takes the node out.
  const int p = MRQ_Network_find_node_index_node(net, e->parent);
  const int c = MRQ_Network_find_node_index_node(net, e->child);
  // Takes the pointer out of the array without freeing the edge; e stays usable until
  // MRQ_Edge_delete below.
  MRQ_Array_remove(net->edges, k);
  if (c >= 0) MRQ_IntArray_remove_value(parents_of(net, static_cast<size_t>(c)), p);
  MRQ_Edge_delete(e);
}

// Calls visit(j) for every child j of node i, ascending.
template <class Visit>
void for_each_child(const MRQ_Network *net, int i, Visit visit) {
  // An index outside the network visits nothing, which gives the callers their empty list, 0 or -1
  // without a check of their own.
  if (!is_node_index(net, i)) return;
  const size_t n = net->nodes->size;
  // Searches the parent list of every node, so one call costs time in proportion to nodes plus
  // edges. visit must not change the parent lists while this runs.
  for (size_t j = 0; j < n; j++)
    if (holds(parents_of(net, j), i)) visit(static_cast<int>(j));
}

// Creates the list on first use. Only the writing functions call it; the getters take a const
// network and treat a NULL list as empty.
MRQ_KeyValues *properties_of(MRQ_Network *net) {
  if (!net->properties) net->properties = MRQ_KeyValues_new();
  return net->properties;
}

}  // namespace

MRQ_Network *MRQ_Network_new() {
  // Zeroed memory leaves primary_score, properties and CSMLObjects NULL, which the other functions
  // read as "none yet".
  MRQ_Network *net = movra::allocated(static_cast<MRQ_Network *>(calloc(1, sizeof(MRQ_Network))));
  net->nodes = movra::allocated(MRQ_Array_new());
  net->edges = movra::allocated(MRQ_Array_new());
  net->parents = movra::allocated(MRQ_Array_new());
  return net;
}

void MRQ_Network_delete(MRQ_Network *net) {
  // One loop serves nodes and parent lists because both arrays have the same length.
  for (size_t i = 0; i < net->nodes->size; i++) {
    MRQ_Node_delete(node_at(net, i));
    MRQ_IntArray_delete(parents_of(net, i));
  }
  for (size_t k = 0; k < net->edges->size; k++) MRQ_Edge_delete(edge_at(net, k));
  MRQ_Array_delete(net->nodes);
  MRQ_Array_delete(net->edges);
  MRQ_Array_delete(net->parents);
  free(net->primary_score);
  MRQ_KeyValues_delete(net->properties);
  if (net->CSMLObjects) {
    for (size_t j = 0; j < net->CSMLObjects->size; j++)
      CSMLObject_delete(static_cast<CSMLObject *>(net->CSMLObjects->data[j]));
    MRQ_Array_delete(net->CSMLObjects);
  }
  free(net);
}

MRQ_Network *MRQ_Network_clone(const MRQ_Network *net) {
  MRQ_Network *copy = MRQ_Network_new();
  // Maps each original node to its position, so an edge's ends are found without scanning the node
  // array for each edge.
  std::unordered_map<const MRQ_Node *, int> index_of;
  for (size_t i = 0; i < net->nodes->size; i++) {
    index_of.emplace(node_at(net, i), static_cast<int>(i));
    MRQ_Network_add_node(copy, MRQ_Node_clone(node_at(net, i)));
  }
  // Each copied edge joins the copies of its own end nodes (by position, not by
  // name), so nodes that share a name stay distinct in the copy.
  for (size_t k = 0; k < net->edges->size; k++) {
    const MRQ_Edge *e = edge_at(net, k);
    const auto p = index_of.find(e->parent);
    const auto c = index_of.find(e->child);
    MRQ_Edge *clone = MRQ_Edge_clone(e);
    // An edge with an end that is not in the node array has no copied node to join, so its clone
    // is freed and left out.
    if (p == index_of.end() || c == index_of.end()) {
      MRQ_Edge_delete(clone);
      continue;
    }
    MRQ_Edge_set(clone, node_at(copy, p->second), node_at(copy, c->second));
    // Rebuilds the copy's parent lists in edge order. A second edge for the same pair is refused
    // by link_edge, and its clone is freed here because nobody else owns it.
    if (!link_edge(copy, clone, p->second, c->second)) MRQ_Edge_delete(clone);
  }
  if (net->CSMLObjects) {
    copy->CSMLObjects = MRQ_Array_new();
    for (size_t j = 0; j < net->CSMLObjects->size; j++)
      MRQ_Array_add(copy->CSMLObjects,
                    CSMLObject_clone(static_cast<CSMLObject *>(net->CSMLObjects->data[j])));
  }
  return copy;
}

size_t MRQ_Network_num_nodes(const MRQ_Network *net) { return net->nodes->size; }
size_t MRQ_Network_num_edges(const MRQ_Network *net) { return net->edges->size; }

// A node and its empty parent list are appended as a pair, so that position i means the same node
// in both arrays.
void MRQ_Network_add_node(MRQ_Network *net, MRQ_Node *node) {
  movra::allocated(MRQ_Array_add(net->nodes, node));
  movra::allocated(MRQ_Array_add(net->parents, movra::allocated(MRQ_IntArray_new())));
}

MRQ_Node *MRQ_Network_get_node(const MRQ_Network *net, int i) {
  return is_node_index(net, i) ? node_at(net, static_cast<size_t>(i)) : nullptr;
}

// Nodes without a name are skipped and a NULL name matches nothing, so strcmp never receives NULL.
int MRQ_Network_find_node_index(const MRQ_Network *net, const char *name) {
  for (size_t i = 0; i < net->nodes->size; i++) {
    const char *node_name = node_at(net, i)->name;
    if (node_name && name && strcmp(node_name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

MRQ_Node *MRQ_Network_find_node(const MRQ_Network *net, const char *name) {
  return MRQ_Network_get_node(net, MRQ_Network_find_node_index(net, name));
}

int MRQ_Network_find_node_index_node(const MRQ_Network *net, const MRQ_Node *node) {
  return static_cast<int>(MRQ_Array_find(net->nodes, node));
}

const char *MRQ_Network_node_name(const MRQ_Network *net, int i) {
  const MRQ_Node *node = MRQ_Network_get_node(net, i);
  return node ? node->name : nullptr;
}

const char *MRQ_Network_node_alias(const MRQ_Network *net, int i) {
  const MRQ_Node *node = MRQ_Network_get_node(net, i);
  return node ? node->alias : nullptr;
}

void MRQ_Network_remove_node_index(MRQ_Network *net, int i) {
  if (!is_node_index(net, i)) return;
  const MRQ_Node *node = node_at(net, static_cast<size_t>(i));
  // Runs from the last edge down because unlinking edge k moves the later ones down a place; an
  // upward loop would skip the edge that slides into k.
  for (size_t k = net->edges->size; k-- > 0;) {
    const MRQ_Edge *e = edge_at(net, k);
    if (e->parent == node || e->child == node) unlink_edge(net, k);
  }
  MRQ_Node_delete(static_cast<MRQ_Node *>(MRQ_Array_remove(net->nodes, static_cast<size_t>(i))));
  MRQ_IntArray_delete(static_cast<MRQ_IntArray *>(MRQ_Array_remove(net->parents, static_cast<size_t>(i))));
  // Index i itself no longer occurs, since its edges are gone, and higher indexes drop by one.
  // Removing node 2 turns the list {0, 2, 4} into {0, 4} by unlinking and then {0, 3} here.
  for (size_t j = 0; j < net->parents->size; j++) {
    MRQ_IntArray *list = parents_of(net, j);
    for (size_t m = 0; m < list->size; m++)
      if (list->data[m] > i) list->data[m]--;
  }
}

MRQ_Network *MRQ_Network_add_edge(MRQ_Network *net, MRQ_Edge *e) {
  const int p = MRQ_Network_find_node_index_node(net, e->parent);
  if (p < 0) return nullptr;
  const int c = MRQ_Network_find_node_index_node(net, e->child);
  if (c < 0) return nullptr;
  // The result is dropped, so net is returned whether or not e was adopted. A caller that must
  // know who owns e can ask MRQ_Network_find_edge_index, which gives -1 if e was not added.
  link_edge(net, e, p, c);
  return net;
}

MRQ_Edge *MRQ_Network_add_edge_index(MRQ_Network *net, int pa, int ch) {
  if (!is_node_index(net, pa) || !is_node_index(net, ch)) return nullptr;
  // A repeated pair leaves the edge count unchanged; unpack_network relies on that to reject a
  // message with duplicate edges.
  if (MRQ_Network_check_edge_index(net, pa, ch)) return MRQ_Network_get_edge_index(net, pa, ch);
  MRQ_Edge *e = MRQ_Edge_new(node_at(net, static_cast<size_t>(pa)), node_at(net, static_cast<size_t>(ch)));
  link_edge(net, e, pa, ch);
  return e;
}

int MRQ_Network_add_edge_at(MRQ_Network *net, MRQ_Edge *e, int pa, int ch) {
  // The end pointers are set before the duplicate test, so e points at pa and ch even when 0 is
  // returned.
  set_edge_ends(net, e, pa, ch, "MRQ_Network_add_edge_at");
  return link_edge(net, e, pa, ch) ? 1 : 0;
}

void MRQ_Network_add_new_edge_at(MRQ_Network *net, MRQ_Edge *e, int pa, int ch) {
  set_edge_ends(net, e, pa, ch, "MRQ_Network_add_new_edge_at");
  append_edge(net, e, pa, ch);
}

void MRQ_Network_remove_edge(MRQ_Network *net, MRQ_Edge *e) {
  const int k = MRQ_Network_find_edge_index(net, e);
  if (k >= 0) unlink_edge(net, static_cast<size_t>(k));
}

void MRQ_Network_remove_edge_index(MRQ_Network *net, int k) {
  if (k >= 0 && static_cast<size_t>(k) < net->edges->size) unlink_edge(net, static_cast<size_t>(k));
}

MRQ_Edge *MRQ_Network_get_edge(const MRQ_Network *net, size_t k) {
  return k < net->edges->size ? edge_at(net, k) : nullptr;
}

MRQ_Edge *MRQ_Network_get_edge_index(const MRQ_Network *net, int pa, int ch) {
  const MRQ_Node *p = MRQ_Network_get_node(net, pa);
  const MRQ_Node *c = MRQ_Network_get_node(net, ch);
  // Rejects missing nodes before the pointer search; this also covers unknown names from
  // MRQ_Network_find_edge_name, which arrive as -1.
  if (!p || !c) return nullptr;
  return MRQ_Network_find_edge(net, p, c);
}

int MRQ_Network_check_edge_index(const MRQ_Network *net, int pa, int ch) {
  if (!is_node_index(net, ch)) return 0;
  // Reads only the child's parent list, which is usually much shorter than the edge array that
  // MRQ_Network_find_edge scans.
  return holds(parents_of(net, static_cast<size_t>(ch)), pa) ? 1 : 0;
}

MRQ_Edge *MRQ_Network_find_edge(const MRQ_Network *net, const MRQ_Node *p, const MRQ_Node *c) {
  for (size_t k = 0; k < net->edges->size; k++) {
    MRQ_Edge *e = edge_at(net, k);
    if (e->parent == p && e->child == c) return e;
  }
  return nullptr;
}

MRQ_Edge *MRQ_Network_find_edge_name(const MRQ_Network *net, const char *pname, const char *cname) {
  return MRQ_Network_get_edge_index(net, MRQ_Network_find_node_index(net, pname),
                                    MRQ_Network_find_node_index(net, cname));
}

int MRQ_Network_find_edge_index(const MRQ_Network *net, const MRQ_Edge *e) {
  return static_cast<int>(MRQ_Array_find(net->edges, e));
}

// Hands out the live list: changing it directly would put it out of step with the edge array, and
// removing nodes or edges can alter it.
MRQ_IntArray *MRQ_Network_get_parent_indexes(const MRQ_Network *net, int i) {
  return is_node_index(net, i) ? parents_of(net, static_cast<size_t>(i)) : nullptr;
}

int MRQ_Network_get_parent_index(const MRQ_Network *net, int i, int k) {
  const MRQ_IntArray *list = MRQ_Network_get_parent_indexes(net, i);
  if (!list || k < 0 || static_cast<size_t>(k) >= list->size) return -1;
  return list->data[k];
}

int MRQ_Network_num_parents(const MRQ_Network *net, int i) {
  const MRQ_IntArray *list = MRQ_Network_get_parent_indexes(net, i);
  return list ? static_cast<int>(list->size) : 0;
}

MRQ_IntArray *MRQ_Network_get_child_indexes(const MRQ_Network *net, int i) {
  return MRQ_Network_copy_child_indexes(net, i, MRQ_IntArray_new());
}

int MRQ_Network_get_child_index(const MRQ_Network *net, int i, int k) {
  int seen = 0;
  int found = -1;
  for_each_child(net, i, [&](int j) {
    // Counts children as they are visited and keeps the one numbered k. The scan continues to the
    // last node even after a match, so looping over k repeats the whole scan each time;
    // MRQ_Network_copy_child_indexes gets them all in one.
    if (seen++ == k) found = j;
  });
  return found;
}

MRQ_IntArray *MRQ_Network_copy_child_indexes(const MRQ_Network *net, int i, MRQ_IntArray *out) {
  // out is emptied before the scan, so it must not be one of the network's own parent lists.
  MRQ_IntArray_clear(out);
  for_each_child(net, i, [&](int j) { MRQ_IntArray_add(out, j); });
  return out;
}

int MRQ_Network_num_children(const MRQ_Network *net, int i) {
  int count = 0;
  for_each_child(net, i, [&](int) { count++; });
  return count;
}

void MRQ_Network_get_neighbor(const MRQ_Network *net, int i, MRQ_IntArray *out) {
  const MRQ_IntArray *list = MRQ_Network_get_parent_indexes(net, i);
  if (list)
    MRQ_IntArray_copy(list, out);
  else
    MRQ_IntArray_clear(out);
  // A node that is both parent and child appears once, at its parent position: parents {3, 1} and
  // children {1, 4} give {3, 1, 4}.
  for_each_child(net, i, [&](int j) { MRQ_IntArray_add_nr(out, j); });
}

MRQ_IntArray *MRQ_Network_get_all_children(const MRQ_Network *net) {
  const size_t n = net->nodes->size;
  MRQ_IntArray *block = MRQ_IntArray_new_ar(n, 1);
  // One pass over the parent lists: visiting children v in ascending order keeps
  // every child list ascending.
  for (size_t v = 0; v < n; v++) {
    const MRQ_IntArray *list = parents_of(net, v);
    // Files v under each of its parents. Parent lists {}, {0}, {0, 1} give child lists {1, 2},
    // {2}, {}. This takes one pass in total, where calling MRQ_Network_get_child_indexes for each
    // node would take N.
    for (size_t m = 0; m < list->size; m++) MRQ_IntArray_add(&block[list->data[m]], static_cast<int>(v));
  }
  return block;
}

int MRQ_Network_node_degree(const MRQ_Network *net, int i) {
  // Counts edge ends, not distinct neighbours: a node that is both parent and child counts twice,
  // and a self-loop adds 2.
  return MRQ_Network_num_parents(net, i) + MRQ_Network_num_children(net, i);
}

void MRQ_Network_set_primary_score(MRQ_Network *net, const char *key) {
  free(net->primary_score);
  net->primary_score = MRQ_Str_copy(key);
}

// The pointer is valid only until the next MRQ_Network_set_primary_score or the deletion of the
// network.
const char *MRQ_Network_get_primary_score(const MRQ_Network *net) { return net->primary_score; }

void MRQ_Network_add_property(MRQ_Network *net, const char *key, int type, void *value) {
  MRQ_KeyValues_add(properties_of(net), key, type, value);
}

void MRQ_Network_add_property_int(MRQ_Network *net, const char *key, int v) {
  MRQ_KeyValues_put_int(properties_of(net), key, v);
}

int MRQ_Network_get_property_int(const MRQ_Network *net, const char *key, int dflt) {
  return net->properties ? MRQ_KeyValues_get_int_def(net->properties, key, dflt) : dflt;
}

double MRQ_Network_get_property_double(const MRQ_Network *net, const char *key, double dflt) {
  return net->properties ? MRQ_KeyValues_get_double(net->properties, key, dflt) : dflt;
}

void MRQ_Network_add_properties_KeyValues(MRQ_Network *net, const MRQ_KeyValues *kv) {
  MRQ_KeyValues_add_KeyValues_nr(properties_of(net), kv);
}

void MRQ_Network_clear_all_edge_properties(MRQ_Network *net) {
  for (size_t k = 0; k < net->edges->size; k++) MRQ_Edge_clear_properties(edge_at(net, k));
}

double MRQ_Network_get_edge_property_double(const MRQ_Network *net, int pa, int ch, const char *key) {
  const MRQ_Edge *e = MRQ_Network_get_edge_index(net, pa, ch);
  // Keeps two cases apart: an existing edge without the property gives 0.0, while a missing edge
  // gives a value no larger than any finite score.
  return e ? MRQ_Edge_get_property_double(e, key, 0.0) : -DBL_MAX;
}

void MRQ_Network_check_validity(const MRQ_Network *net) {
  for (size_t i = 0; i < net->nodes->size; i++) CSMLObject_check_validity(node_at(net, i)->obj);
  fprintf(MOVRA_ERR, "MRQ_Network_check_validity(): Validated.\n");
}
