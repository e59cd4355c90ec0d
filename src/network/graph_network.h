// Conversions between networks (MRQ_Network), data sets (MRQ_Data) and the
// parent-list and adjacency-matrix graphs. Every result is new and belongs to
// the caller. Warnings go to MOVRA_ERR. Local, not thread-safe.
#pragma once

#include "data/data.h"
#include "network/adj_graph.h"
#include "network/graph.h"
#include "network/network.h"

// A graph over the network's node indexes with one edge q -> j per entry q of
// node j's parent list (repeats dropped).
MRQ_Graph *MRQ_Network_graph(const MRQ_Network *net);
// A graph of d's p nodes: each network node maps to the data-set node of the same
// name; a node without one gives "WARNING: not found: %s" and is left out with
// every edge that touches it.
MRQ_Graph *MRQ_Network_graph_dataset(const MRQ_Network *net, const MRQ_Data *d);
// The same mapping into an adjacency-matrix graph; NULL (after AdjGraph_news's
// warning) when its matrix cannot be allocated.
AdjGraph *MRQ_Network_AdjGraph_dataset(const MRQ_Network *net, const MRQ_Data *d);
// A network with one node per data-set node (its name and alias) and an edge
// q -> i for each parent q of i in g. Sorts g's parent lists ascending in place.
// An edge end outside d's nodes is a FATAL ERROR.
MRQ_Network *MRQ_Network_from_graph(MRQ_Graph *g, const MRQ_Data *d);
// A network of only the nodes that take part in an edge of g, named after the
// nodes of the same index in names (nodes found again by name), with one edge
// per distinct (parent, child) pair in the order of names' nodes and g's lists.
// An edge end without a node in names is a FATAL ERROR.
MRQ_Network *MRQ_Network_from_graph_network(const MRQ_Graph *g, const MRQ_Network *names);
