// The range check of node indexes that callers hand to the network operations
// (selections, seeds, path ends): an index outside the network ends the process.
#pragma once

#include "core/log.h"
#include "network/network.h"

namespace movra::network {

// Ends with "FATAL ERROR: <function>(): node index i out of range (N nodes)."
// unless 0 <= i < N.
inline void check_node_index(const MRQ_Network *net, int i, const char *function) {
  const size_t n = MRQ_Network_num_nodes(net);
  if (i < 0 || static_cast<size_t>(i) >= n)
    MRQ_fatal("FATAL ERROR: %s(): node index %d out of range (%zu nodes).\n", function, i, n);
}

}  // namespace movra::network
