// Subnetworks cut out of a network: the nodes of a selection with the edges
// among them, the selection joined by its bounded directed paths, and the
// neighbourhood grown from seed nodes.
//
// The results are new networks (caller owns) whose nodes are clones of the
// source nodes (names, aliases, drawing attributes, properties). A node index
// outside the source network ends the process with a FATAL ERROR line; a node
// named twice in a selection is taken once, at its first place. The source is
// only read. Local; no lock.
#pragma once

#include "core/numeric_arrays.h"

struct MRQ_Network;

// The selected nodes in selection order and a clone (properties kept) of every
// source edge between two of them.
MRQ_Network *MRQ_Network_subnetwork_index(const MRQ_Network *net, const MRQ_IntArray *sel);
// The selected nodes in selection order, then the nodes of every directed path of
// at most dist edges (negative: no bound) between two selected nodes in the
// order the paths are found, joined by new plain edges (no properties), each
// edge once. dist 0 gives the selected nodes alone.
MRQ_Network *MRQ_Network_subnetwork_index_dist(const MRQ_Network *net, const MRQ_IntArray *sel, int dist);
// The nodes within dist steps of a seed along edges in either direction, in
// order of discovery, with a clone of every source edge that has an end within
// dist - 1 steps. dist 0 gives a network without nodes; a negative dist ends the
// process with an ERROR line.
MRQ_Network *MRQ_Network_subnetwork_index_collect(const MRQ_Network *net, const MRQ_IntArray *seeds,
                                                  int dist);
