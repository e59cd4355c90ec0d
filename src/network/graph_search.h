// Walks shared by the graph kinds: the ancestor test of the parent-list and
// edge-slot graphs, a breadth-first walk from s over parent links that stops as
// soon as it meets t, and the simple-path walk of the path searches. Work arrays
// are allocated per call or per walk. Local; reentrant.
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

// The depth-first enumeration of simple paths shared by the graph and network
// path searches, on explicit arrays instead of the call stack: position(v) is
// the place in v's neighbour list the walk follows from v, -1 while v is not on
// the current path, and link(v) the node the walk came to v from (-1 at the
// start). The arrays are kept between runs, so one walk serves many starts.
class SimplePathWalk {
 public:
  explicit SimplePathWalk(size_t n) : position_(n, -1), link_(n, -1) {}

  // Walks every simple path from start of at most max_len steps (negative: no
  // bound). next(u, k) is the k-th neighbour of u (k = 0, 1, ...), -1 past the
  // last; a neighbour already on the path is passed over. arrive(v, depth) is
  // called each time the walk steps onto v, start included at depth 0; when it
  // returns true the walk goes no further from v.
  template <class Next, class Arrive>
  void run(int start, int max_len, Next next, Arrive arrive) {
    int current = start;
    int depth = 0;
    link_[static_cast<size_t>(start)] = -1;
    while (current != -1) {
      const int pos = ++position_[static_cast<size_t>(current)];  // 0: just arrived
      const bool stop = pos == 0 && arrive(current, depth);
      const int step = (stop || depth == max_len) ? -1 : next(current, pos);
      if (step < 0) {
        position_[static_cast<size_t>(current)] = -1;
        depth--;
        current = link_[static_cast<size_t>(current)];
      } else if (position_[static_cast<size_t>(step)] < 0) {
        link_[static_cast<size_t>(step)] = current;
        depth++;
        current = step;
      }
    }
  }
  int position(int v) const { return position_[static_cast<size_t>(v)]; }
  int link(int v) const { return link_[static_cast<size_t>(v)]; }

 private:
  std::vector<int> position_, link_;
};

}  // namespace movra::graph
