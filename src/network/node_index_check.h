// The range check of node indexes that callers hand to the network operations
// (selections, seeds, path ends): an index outside the network ends the process.
#pragma once

#include "core/log.h"
#include "network/network.h"

namespace movra::network {

// Ends with "FATAL ERROR: <function>(): node index i out of range (n nodes)."
// unless 0 <= i < n. Shared with the graph kinds.
inline void check_node_index(long long i, size_t n, const char *function) {
  if (i < 0 || static_cast<unsigned long long>(i) >= n)
    MRQ_fatal("FATAL ERROR: %s(): node index %lld out of range (%zu nodes).\n", function, i, n);
}

// The same for the nodes of a network.
inline void check_node_index(const MRQ_Network *net, int i, const char *function) {
  check_node_index(i, MRQ_Network_num_nodes(net), function);
}

}  // namespace movra::network
