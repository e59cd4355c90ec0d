// The ancestor test shared by the parent-list and edge-slot graphs: a
// breadth-first walk from s over parent links that stops as soon as it meets t.
// Work arrays are allocated per call. Local; reentrant.
#pragma once

#include <cstddef>
#include <vector>

namespace movra::graph {

// 1 when t is reached from s in one or more steps, else 0. for_each_parent(u, f)
// calls f(v) for each parent v of u in list order and stops early when f returns
// true. Every node is queued at most once, s included, so the walk is linear in
// the nodes and edges it reaches; with t = s it answers whether s is on a cycle.
template <class ForEachParent>
int reaches_ancestor(size_t n, int s, int t, ForEachParent for_each_parent) {
  std::vector<char> seen(n, 0);
  std::vector<int> queue;
  queue.push_back(s);
  seen[static_cast<size_t>(s)] = 1;
  bool found = false;
  for (size_t head = 0; head < queue.size() && !found; head++) {
    for_each_parent(queue[head], [&](int v) {
      if (v == t) return found = true;
      if (v >= 0 && !seen[static_cast<size_t>(v)]) {
        seen[static_cast<size_t>(v)] = 1;
        queue.push_back(v);
      }
      return false;
    });
  }
  return found ? 1 : 0;
}

}  // namespace movra::graph
