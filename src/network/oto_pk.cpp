#include "network/oto_pk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "network/graph_checks.h"

namespace {

constexpr size_t NIL = MRQ_PCGRAPH_NIL;

enum class Update { none, reorder };

// The bounded depth-first search shared by both directions, on the order's
// stack of list cursors (one per node on the search path, the next slot of its
// list to look at): it visits the nodes in the order a recursive search would
// and stops at the first neighbour whose position is the bound. Forward:
// children with positions below bound; backward: parents above it.
template <bool forward>
int bounded_search(OTO_PK *o, int v, const MRQ_PCGraph *g, int bound) {
  const char *function = forward ? "OTO_PK_dfs_f" : "OTO_PK_dfs_b";
  const MRQ_PCGraph_edge_t *slots = g->edges;  // the lists are walked in place: this is the hot loop
  OTO_PK_delta_t *delta = forward ? o->delta_f : o->delta_b;
  int32_t &count = forward ? o->n_f : o->n_b;
  size_t *stack = o->stack;
  size_t depth = 0;
  auto visit = [&](int u) {
    // Each search meets a node once; a list already full means n_f or n_b was
    // not reset since the last search. The stack is never deeper than the list.
    if (count >= o->n) MRQ_fatal("FATAL ERROR: %s(): search list already holds %d nodes.\n", function, o->n);
    o->visited[u] = 1;
    delta[count++] = {u, o->ord[u]};
    stack[depth++] = forward ? slots[u].ch_next : slots[u].pa_next;
  };
  movra::network::check_node_index(v, static_cast<size_t>(o->n), function);
  movra::network::check_node_index(v, g->n, function);
  visit(v);
  while (depth > 0) {
    size_t &next = stack[depth - 1];
    if (next == NIL) {
      depth--;
      continue;
    }
    const MRQ_PCGraph_edge_t &e = slots[next];
    const int w = forward ? e.ch : e.pa;
    next = forward ? e.ch_next : e.pa_next;
    if (w < 0) continue;
    movra::network::check_node_index(w, static_cast<size_t>(o->n), function);  // g may have more nodes
    if (o->ord[w] == bound) return 1;
    if (!o->visited[w] && (forward ? o->ord[w] < bound : o->ord[w] > bound)) visit(w);
  }
  return 0;
}

// Only the nodes in the search lists carry marks: the searches mark exactly the
// nodes they append.
void clear_marks(OTO_PK *o) {
  for (int32_t k = 0; k < o->n_f; k++) o->visited[o->delta_f[k].node] = 0;
  for (int32_t k = 0; k < o->n_b; k++) o->visited[o->delta_b[k].node] = 0;
  o->n_f = 0;
  o->n_b = 0;
}

void check_ends(const OTO_PK *o, const char *function, int x, int y) {
  movra::network::check_node_index(x, static_cast<size_t>(o->n), function);
  movra::network::check_node_index(y, static_cast<size_t>(o->n), function);
}

// The edge test for x -> y: 1 when the edge would close a cycle, else 0, after
// the order update when asked for one.
int edge_test(OTO_PK *o, int x, int y, const MRQ_PCGraph *g, Update update) {
  const int lb = o->ord[y];
  const int ub = o->ord[x];
  if (lb >= ub) return 0;
  clear_marks(o);
  if (OTO_PK_dfs_f(o, y, g, ub)) return 1;
  if (OTO_PK_dfs_b(o, x, g, lb)) return 1;
  if (update == Update::reorder) OTO_PK_reorder(o);
  return 0;
}

}  // namespace

OTO_PK *OTO_PK_new(int n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  OTO_PK *o = static_cast<OTO_PK *>(calloc(1, sizeof(OTO_PK)));
  o->n = n;
  o->ord = static_cast<int *>(calloc(count > 0 ? 2 * count : 1, sizeof(int)));
  o->visited = o->ord + count;
  o->delta_f = static_cast<OTO_PK_delta_t *>(malloc((count > 0 ? 2 * count : 1) * sizeof(OTO_PK_delta_t)));
  o->delta_b = o->delta_f + count;
  o->stack = static_cast<size_t *>(malloc((count > 0 ? count : 1) * sizeof(size_t)));
  for (int i = 0; i < n; i++) o->ord[i] = i;
  return o;
}

OTO_PK *OTO_PK_new_pcgraph(const MRQ_PCGraph *g) {
  if (g->n > static_cast<size_t>(INT_MAX))
    MRQ_fatal("FATAL ERROR: OTO_PK_new_pcgraph(): %zu nodes exceed the int range.\n", g->n);
  OTO_PK *o = OTO_PK_new(static_cast<int>(g->n));
  // The order is built from the edges taken so far only, so that each search
  // runs over a graph whose edges all agree with the order.
  MRQ_PCGraph *taken = MRQ_PCGraph_new(g->n);
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t k = 0; k < g->num_edges; k++, id = MRQ_PCGraph_next_edge(g, id)) {
    int pa = 0, ch = 0;
    MRQ_PCGraph_get_edge(g, id, &pa, &ch);
    if (OTO_PK_add_edge(o, pa, ch, taken)) {
      OTO_PK_delete(o);
      o = nullptr;
      break;
    }
  }
  MRQ_PCGraph_delete(taken);
  return o;
}

void OTO_PK_copy(const OTO_PK *src, OTO_PK *dst) {
  if (src->n != dst->n) MRQ_fatal("FATAL ERROR: OTO_PK_copy(): size inconsisitent.\n");
  if (src->n > 0) memcpy(dst->ord, src->ord, static_cast<size_t>(src->n) * sizeof(int));
}

void OTO_PK_delete(OTO_PK *o) {
  if (!o) return;
  free(o->ord);
  free(o->delta_f);
  free(o->stack);
  free(o);
}

int OTO_PK_add_edge(OTO_PK *o, int x, int y, MRQ_PCGraph *g) {
  check_ends(o, "OTO_PK_add_edge", x, y);
  if (edge_test(o, x, y, g, Update::reorder)) return 1;
  MRQ_PCGraph_add_edge(g, x, y);
  return 0;
}

int OTO_PK_check_cyclic(OTO_PK *o, int x, int y, const MRQ_PCGraph *g) {
  check_ends(o, "OTO_PK_check_cyclic", x, y);
  return edge_test(o, x, y, g, Update::none);
}

int OTO_PK_check_cyclic_reorder(OTO_PK *o, int x, int y, const MRQ_PCGraph *g) {
  check_ends(o, "OTO_PK_check_cyclic_reorder", x, y);
  return edge_test(o, x, y, g, Update::reorder);
}

int OTO_PK_dfs_f(OTO_PK *o, int v, const MRQ_PCGraph *g, int ub) { return bounded_search<true>(o, v, g, ub); }
int OTO_PK_dfs_b(OTO_PK *o, int v, const MRQ_PCGraph *g, int lb) {
  return bounded_search<false>(o, v, g, lb);
}

void OTO_PK_reorder(OTO_PK *o) {
  // Keys are distinct positions, so any sort in OTO_PK_cmp's order gives the same lists.
  const auto by_key = [](const OTO_PK_delta_t &a, const OTO_PK_delta_t &b) { return OTO_PK_cmp(&a, &b) < 0; };
  std::sort(o->delta_b, o->delta_b + o->n_b, by_key);
  std::sort(o->delta_f, o->delta_f + o->n_f, by_key);
  const size_t total = static_cast<size_t>(o->n_f) + static_cast<size_t>(o->n_b);
  std::vector<int> nodes;
  nodes.reserve(total);
  for (int k = 0; k < o->n_b; k++) nodes.push_back(o->delta_b[k].node);
  for (int k = 0; k < o->n_f; k++) nodes.push_back(o->delta_f[k].node);
  std::vector<int> positions(total);
  OTO_PK_merge(o->delta_f, o->n_f, o->delta_b, o->n_b, positions.data());
  for (size_t k = 0; k < total; k++) o->ord[nodes[k]] = positions[k];
}

void OTO_PK_merge(const OTO_PK_delta_t *a, int na, const OTO_PK_delta_t *b, int nb, int *out) {
  int i = 0, j = 0;
  while (i < na && j < nb) *out++ = a[i].key <= b[j].key ? a[i++].key : b[j++].key;
  while (i < na) *out++ = a[i++].key;
  while (j < nb) *out++ = b[j++].key;
}

int OTO_PK_cmp(const void *a, const void *b) {
  return static_cast<const OTO_PK_delta_t *>(a)->key - static_cast<const OTO_PK_delta_t *>(b)->key;
}

void OTO_PK_print_order(const OTO_PK *o, FILE *fp) {
  std::vector<int> at(static_cast<size_t>(o->n > 0 ? o->n : 0));
  for (int i = 0; i < o->n; i++) at[static_cast<size_t>(o->ord[i])] = i;
  fprintf(fp, "nodes: ");
  for (int node : at) fprintf(fp, " %d", node);
  fprintf(fp, "\n");
}

void MRQ_PCGraph_DAG_fsc_th(const MRQ_PCGraph *g, const FloatArray *score_list, float th, MRQ_PCGraph *out) {
  const size_t m = g->num_edges;
  if (score_list->size < m)
    MRQ_fatal("FATAL ERROR: MRQ_PCGraph_DAG_fsc_th(): %zu scores for %zu edges.\n", score_list->size, m);
  if (out->n < g->n)
    MRQ_fatal("FATAL ERROR: MRQ_PCGraph_DAG_fsc_th(): output graph of %zu nodes for %zu.\n", out->n, g->n);
  if (g->n > static_cast<size_t>(INT_MAX))
    MRQ_fatal("FATAL ERROR: MRQ_PCGraph_DAG_fsc_th(): %zu nodes exceed the int range.\n", g->n);
  std::vector<size_t> slot(m);  // slot of each edge index
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t e = 0; e < m; e++, id = MRQ_PCGraph_next_edge(g, id)) slot[e] = id;
  std::vector<MRQ_PCGraph_DAG_pair> kept;
  kept.reserve(m);
  for (size_t e = 0; e < m; e++) {
    const float s = FloatArray_get(score_list, e);
    if (s >= th) kept.push_back({static_cast<int64_t>(e), s});
  }
  // Stable, so that equal scores keep their edge order and the result does not
  // depend on the sort's implementation.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const MRQ_PCGraph_DAG_pair &a, const MRQ_PCGraph_DAG_pair &b) {
                     return MRQ_PCGraph_DAG_cmp(&a, &b) < 0;
                   });
  MRQ_PCGraph_clear(out);
  OTO_PK *order = OTO_PK_new(static_cast<int>(g->n));
  for (const MRQ_PCGraph_DAG_pair &p : kept) {
    int pa = 0, ch = 0;
    MRQ_PCGraph_get_edge(g, slot[static_cast<size_t>(p.e)], &pa, &ch);
    OTO_PK_add_edge(order, pa, ch, out);
  }
  OTO_PK_delete(order);
}

int MRQ_PCGraph_DAG_cmp(const void *a, const void *b) {
  const float x = static_cast<const MRQ_PCGraph_DAG_pair *>(a)->score;
  const float y = static_cast<const MRQ_PCGraph_DAG_pair *>(b)->score;
  if (x > y) return -1;
  if (x < y) return 1;
  return 0;
}
