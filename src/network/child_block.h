// The children lists of every node of a network, built once in one pass over
// the parent lists, for code that asks for the children of many nodes of a
// network that does not change meanwhile. Local; no lock.
#pragma once

#include <cstddef>

#include "core/numeric_arrays.h"
#include "network/network.h"

namespace movra::network {

// The children of node v ascending, as MRQ_Network_copy_child_indexes lists them.
struct ChildBlock {
  explicit ChildBlock(const MRQ_Network *net)
      : n(MRQ_Network_num_nodes(net)), block(MRQ_Network_get_all_children(net)) {}
  ~ChildBlock() { MRQ_IntArray_delete_ar(block, n); }
  ChildBlock(const ChildBlock &) = delete;
  ChildBlock &operator=(const ChildBlock &) = delete;
  const MRQ_IntArray &of(int v) const { return block[v]; }
  size_t n;
  MRQ_IntArray *block;
};

}  // namespace movra::network
