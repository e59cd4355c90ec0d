// Whole-network edits: renaming nodes or aliases from a string table, removing
// edges by a property test, and the union of several networks by node names.
// Local; no lock: one thread uses a network at a time.
#pragma once

#include "core/str_matrix.h"

struct MRQ_Network;

// Each node whose name equals field 0 of a row takes field 1 of the first such
// row as its new name (an empty field gives an empty name). Rows without both
// fields are skipped; a node without a name, or that no row names, keeps it.
void MRQ_Network_replace_node_names(MRQ_Network *net, const MRQ_StrMatrix *table);
// MRQ_Network_replace_node_aliases_cols with key column 0 and new column 1.
void MRQ_Network_replace_node_aliases(MRQ_Network *net, const MRQ_StrMatrix *table);
// Each node whose alias equals field keycol of a row takes field newcol of the
// first such row as its alias, unless that field is empty. Rows without both
// fields are skipped; a node without an alias keeps it.
void MRQ_Network_replace_node_aliases_cols(MRQ_Network *net, const MRQ_StrMatrix *table, int keycol,
                                           int newcol);
// Removes every edge whose first property with key is absent, has another type
// id than type, or fails MRQ_Type_compare_op(type, op, its value, value) (op 0
// ==, 1 <, 2 <=, 3 >, 4 >=; defined for doubles, type 4). The kept edges keep
// their order. An operator or type that cannot be compared ends the process.
void MRQ_Network_filter(MRQ_Network *net, const char *key, int type, int op, void *value);
// New network (caller owns) of the nodes and edges of nets[0 .. count - 1] by
// name: a node joins once, at the first name that names it (name, alias,
// position and size copied; nothing else), and an edge joins once between the
// union's nodes of its end names, without properties. Writes
// "MRQ_Network:  added %d nodes.\n" per source on MOVRA_ERR. The sources stay.
MRQ_Network *MRQ_Network_merge_union(MRQ_Network **nets, int count);
