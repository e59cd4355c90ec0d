#include "network/network_edit.h"

#include <cstring>

#include "core/log.h"
#include "core/object.h"
#include "core/type_table.h"
#include "network/csml_object.h"
#include "network/network.h"

namespace {

MRQ_Node *node_at(const MRQ_Network *net, size_t i) { return static_cast<MRQ_Node *>(net->nodes->data[i]); }

// Field newcol of the first row whose field keycol equals key; NULL when no row
// with both fields matches (or for a NULL key or a negative column).
const char *replacement_for(const MRQ_StrMatrix *table, const char *key, int keycol, int newcol) {
  if (!key || keycol < 0 || newcol < 0) return nullptr;
  for (size_t row = 0; row < MRQ_StrMatrix_rows(table); row++) {
    const char *field = MRQ_StrMatrix_get(table, row, static_cast<size_t>(keycol));
    const char *replacement = MRQ_StrMatrix_get(table, row, static_cast<size_t>(newcol));
    if (field && replacement && strcmp(field, key) == 0) return replacement;
  }
  return nullptr;
}

// Whether edge e passes the property test of MRQ_Network_filter.
bool passes(const MRQ_Edge *e, const char *key, int type, int op, const void *value) {
  const int i = CSMLObject_find_property(e->obj, key);
  if (i < 0) return false;
  if (CSMLObject_get_property_type(e->obj, static_cast<size_t>(i)) != type) return false;
  const MRQ_Object *o = CSMLObject_get_property_value(e->obj, static_cast<size_t>(i));
  return MRQ_Type_compare_op(type, op, o->value, value) != 0;
}

}  // namespace

void MRQ_Network_replace_node_names(MRQ_Network *net, const MRQ_StrMatrix *table) {
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++) {
    MRQ_Node *node = node_at(net, i);
    const char *name = replacement_for(table, node->name, 0, 1);
    if (name) MRQ_Node_set_name(node, name);
  }
}

void MRQ_Network_replace_node_aliases(MRQ_Network *net, const MRQ_StrMatrix *table) {
  MRQ_Network_replace_node_aliases_cols(net, table, 0, 1);
}

void MRQ_Network_replace_node_aliases_cols(MRQ_Network *net, const MRQ_StrMatrix *table, int keycol,
                                           int newcol) {
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++) {
    MRQ_Node *node = node_at(net, i);
    const char *alias = replacement_for(table, node->alias, keycol, newcol);
    if (alias && alias[0] != '\0') MRQ_Node_set_alias(node, alias);
  }
}

void MRQ_Network_filter(MRQ_Network *net, const char *key, int type, int op, void *value) {
  size_t k = 0;
  while (k < MRQ_Network_num_edges(net)) {
    if (passes(MRQ_Network_get_edge(net, k), key, type, op, value))
      k++;
    else
      MRQ_Network_remove_edge_index(net, static_cast<int>(k));  // the next edge moves down to k
  }
}

MRQ_Network *MRQ_Network_merge_union(MRQ_Network **nets, int count) {
  MRQ_Network *result = MRQ_Network_new();
  for (int s = 0; s < count; s++) {
    const MRQ_Network *src = nets[s];
    int added = 0;
    for (size_t i = 0; i < MRQ_Network_num_nodes(src); i++) {
      const MRQ_Node *node = node_at(src, i);
      if (MRQ_Network_find_node_index(result, node->name) >= 0) continue;
      MRQ_Node *copy = MRQ_Node_new(node->name, node->alias);
      MRQ_Node_set_position(copy, MRQ_Node_get_position_x(node), MRQ_Node_get_position_y(node));
      MRQ_Node_set_size(copy, MRQ_Node_get_size(node));
      MRQ_Network_add_node(result, copy);
      added++;
    }
    fprintf(MOVRA_ERR, "MRQ_Network:  added %d nodes.\n", added);
    for (size_t k = 0; k < MRQ_Network_num_edges(src); k++) {
      const MRQ_Edge *e = MRQ_Network_get_edge(src, k);
      const char *pname = MRQ_Edge_parent_name(e);
      const char *cname = MRQ_Edge_child_name(e);
      // A node without a name has no node to join in the union (it is added
      // each time, as no name matches it): its edges are left out. An edge the
      // union holds already stays as it is.
      const int p = MRQ_Network_find_node_index(result, pname);
      const int c = MRQ_Network_find_node_index(result, cname);
      if (p >= 0 && c >= 0) MRQ_Network_add_edge_index(result, p, c);
    }
  }
  return result;
}
