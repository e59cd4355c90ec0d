// Simple paths between two nodes of a network: the directed paths from one node
// to another, and the paths in either edge direction given as edge pairs.
//
// maxlen bounds the number of edges of a path (negative: no bound); exact
// non-zero keeps only paths of exactly maxlen edges (none for a negative
// maxlen). The searches keep their own stack, so a path may be as long as the
// network; their work grows exponentially with maxlen on dense networks. A node
// index outside the network ends the process with a FATAL ERROR line, except
// to = -1, which finds nothing. Local; the network is only read.
#pragma once

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

struct MRQ_Network;

// New list (caller owns; free it with MRQ_Array_delete_allf and
// MRQ_IntArray_delete) of MRQ_IntArray paths, each the node indexes of one
// simple directed path from node from to node to, in search order (from to
// backwards, parents in parent-list order). from == to gives the one path [from].
MRQ_Array *MRQ_Network_collect_paths_index(const MRQ_Network *net, int from, int to, int maxlen, int exact);
// New MRQ_IntArray (caller owns) of the edges, as (parent, child) pairs, of every
// simple path of at least one edge between from and to whose steps follow edges
// in either direction (parents first, then children), path after path. children
// is the child block of MRQ_Network_get_all_children; with parents_only non-zero
// only directed paths from from to to are followed and children is not read.
MRQ_IntArray *MRQ_Network_collect_udpaths_index(const MRQ_Network *net, const MRQ_IntArray *children,
                                                int from, int to, int maxlen, int exact, int parents_only);
