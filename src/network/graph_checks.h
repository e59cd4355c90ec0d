// Checks shared by the graph kinds. A node index handed to a graph operation
// must name one of the graph's nodes, otherwise the process ends with a FATAL
// ERROR naming the operation (exit status 1) instead of touching memory outside
// the graph. An operation slot that a kind leaves empty ends the process the same
// way instead of a call through NULL. Local; safe from any thread.
#pragma once

#include <cstddef>

#include "core/log.h"

namespace movra::graph {

inline void check_node_index(const char *function, long long i, size_t n) {
  if (i < 0 || static_cast<unsigned long long>(i) >= n)
    MRQ_fatal("FATAL ERROR: %s(): node index %lld out of range (%zu nodes).\n", function, i, n);
}

[[noreturn]] inline void unsupported_slot(const char *kind, const char *slot) {
  MRQ_fatal("FATAL ERROR: %s: operation %s is not supported.\n", kind, slot);
}

}  // namespace movra::graph
