// A hash table of small fixed-size slots: open addressing with linear probing
// over a power-of-two array kept at most half full. A lookup reads one run of
// neighbouring slots, so that a large table costs about one cache miss per
// lookup (a chained table costs one per bucket and one per node). The CSML
// reader keeps its entity ids and its (parent, child) pairs in such tables.
//
// Traits gives the slot type and three static functions: free() the value of
// an unused slot, is_free(slot), and hash(slot) the hash a used slot was placed
// by. Local; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace movra::network {

template <class Traits>
class OpenTable {
 public:
  using Slot = typename Traits::Slot;

  // The used slot for which match(slot) holds among the slots placed by hash,
  // else the free slot where such an entry belongs; NULL while the table is
  // empty and has no slots.
  template <class Match>
  Slot *find(uint64_t hash, Match match) {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot &slot = slots_[i];
      if (Traits::is_free(slot) || match(slot)) return &slot;
    }
  }

  // Room for one more entry: the table doubles when it would be more than half
  // full. Call before the find that looks for a slot to fill.
  void make_room() {
    if ((used_ + 1) * 2 > slots_.size()) grow();
  }

  // Fills the free slot that find returned.
  void fill(Slot *slot, const Slot &value) {
    *slot = value;
    used_++;
  }

 private:
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size(), Traits::free());
    std::swap(old, slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &slot : old) {
      if (Traits::is_free(slot)) continue;
      size_t i = Traits::hash(slot) & mask;
      while (!Traits::is_free(slots_[i])) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace movra::network
