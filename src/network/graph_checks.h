// Checks shared by the graph kinds. A node index handed to a graph operation
// must name one of the graph's nodes, otherwise the process ends with a FATAL
// ERROR naming the operation (exit status 1) instead of touching memory outside
// the graph. An operation slot that a kind leaves empty ends the process the same
// way instead of a call through NULL. Local; safe from any thread.
#pragma once

#include <cstddef>

#include "core/log.h"
#include "network/node_index_check.h"

namespace movra::graph {

[[noreturn]] inline void unsupported_slot(const char *kind, const char *slot) {
  MRQ_fatal("FATAL ERROR: %s: operation %s is not supported.\n", kind, slot);
}

}  // namespace movra::graph
