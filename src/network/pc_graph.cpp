#include "network/pc_graph.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/checked_alloc.h"
#include "core/log.h"
#include "network/graph_checks.h"
#include "network/graph_search.h"

using movra::network::check_node_index;

// Invariants beyond those of the header: every edge slot n .. n + capacity - 1 is
// initialised; only live edges have pa >= 0, and a slot with pa == FREE is on the
// free list. The live and free slots together are n .. n + num_edges + (free
// count) - 1, so the graph has no hole exactly when the free list is empty.

namespace {

constexpr size_t NIL = MRQ_PCGRAPH_NIL;

[[noreturn]] void resize_failed() {
  MRQ_print_fatal("FATAL ERROR: MRQ_PCGraph_resize_buff(): memory allocation failure.\n");
  abort();
}

bool is_live(const MRQ_PCGraph_edge_t &slot) { return slot.pa >= 0; }
bool is_dense(const MRQ_PCGraph *g) { return g->free_head == NIL; }
size_t slot_end(const MRQ_PCGraph *g) { return g->n + g->capacity; }

void mark_vacant(MRQ_PCGraph_edge_t &slot) {
  slot.pa = slot.ch = MRQ_PCGRAPH_VACANT;
  slot.pa_next = slot.ch_next = slot.pa_prev = slot.ch_prev = NIL;
}

void reset_sentinel(MRQ_PCGraph *g, size_t i, int32_t marker) {
  MRQ_PCGraph_edge_t &s = g->edges[i];
  s.pa = s.ch = marker;
  s.pa_next = s.ch_next = s.pa_prev = s.ch_prev = NIL;
  g->pa_tail[i] = g->ch_tail[i] = i;
}

// The occupancy index: a Fenwick tree over the edge slots, position p (1-based)
// standing for slot n + p - 1; entry k counts the live slots among positions
// k - lowest_bit(k) + 1 .. k. It is a cache of the slots' states: building it
// from a const graph changes nothing the graph's operations can see.

size_t lowest_bit(size_t k) { return k & (~k + 1); }

void drop_live_index(MRQ_PCGraph *g) {
  free(g->live_index);
  g->live_index = nullptr;
}

// Position `from` (1-based) has become live or free: the entries that count it follow.
void count_position(size_t *tree, size_t capacity, size_t from, bool live) {
  for (size_t k = from; k <= capacity; k += lowest_bit(k)) {
    if (live)
      tree[k]++;
    else
      tree[k]--;
  }
}

// The index, built when there is none in O(capacity + F log capacity) for F free
// slots: the slots in use are the first num_edges + F (see above), so the index
// of that many live slots is written directly and each free slot then taken out.
const size_t *live_index(const MRQ_PCGraph *g, const char *function) {
  if (g->live_index == nullptr) {
    const size_t m = g->capacity;
    size_t *tree = static_cast<size_t *>(movra::checked_alloc(m + 1, 1, sizeof(size_t), function));
    size_t in_use = g->num_edges;
    for (size_t id = g->free_head; id != NIL; id = g->edges[id].pa_next) in_use++;
    tree[0] = 0;
    for (size_t k = 1; k <= m; k++) {
      const size_t below = k - lowest_bit(k);  // entry k counts positions below + 1 .. k
      tree[k] = in_use <= below ? 0 : std::min(in_use - below, lowest_bit(k));
    }
    for (size_t id = g->free_head; id != NIL; id = g->edges[id].pa_next)
      count_position(tree, m, id - g->n + 1, false);
    const_cast<MRQ_PCGraph *>(g)->live_index = tree;
  }
  return g->live_index;
}

// Slot id has become live or free: the index, when there is one, follows.
void count_slot(MRQ_PCGraph *g, size_t id, bool live) {
  if (g->live_index != nullptr) count_position(g->live_index, g->capacity, id - g->n + 1, live);
}

// The slot array becomes n + capacity slots; new slots are marked vacant. The
// occupancy index no longer fits and is dropped (the next conversion that needs
// one builds it).
void reallocate_slots(MRQ_PCGraph *g, size_t capacity) {
  drop_live_index(g);
  const size_t old_end = slot_end(g);
  if (capacity > (SIZE_MAX / sizeof(MRQ_PCGraph_edge_t)) - g->n) resize_failed();
  const size_t total = g->n + capacity;
  void *grown = realloc(g->edges, (total > 0 ? total : 1) * sizeof(MRQ_PCGraph_edge_t));
  if (!grown) resize_failed();
  g->edges = static_cast<MRQ_PCGraph_edge_t *>(grown);
  g->capacity = capacity;
  for (size_t id = old_end; id < total; id++) mark_vacant(g->edges[id]);
}

size_t grown_capacity(size_t capacity, size_t num_edges) {
  size_t next = static_cast<size_t>(static_cast<double>(capacity) * 1.5);
  if (next == capacity) next = capacity + 1;
  return next < num_edges ? num_edges : next;
}

// The live slot at or after id, NIL when none.
size_t live_from(const MRQ_PCGraph *g, size_t id) {
  for (; id < slot_end(g); id++)
    if (is_live(g->edges[id])) return id;
  return NIL;
}

// The slot of the live edge of index e.
size_t slot_of_index(const MRQ_PCGraph *g, size_t e) {
  if (e >= g->num_edges)
    MRQ_fatal("FATAL ERROR: MRQ_PCGraph_get_edge_index(): edge index %zu out of range (%zu edges).\n", e,
              g->num_edges);
  if (is_dense(g)) return g->n + e;
  // Descend to the last position before which fewer than e + 1 slots are live.
  const size_t *tree = live_index(g, "MRQ_PCGraph_get_edge_index");
  size_t position = 0, wanted = e + 1;
  for (size_t step = std::bit_floor(g->capacity); step > 0; step >>= 1)
    if (position + step <= g->capacity && tree[position + step] < wanted) {
      position += step;
      wanted -= tree[position];
    }
  return g->n + position;
}

// The edge index of live slot id: the number of live slots before it.
size_t index_of_slot(const MRQ_PCGraph *g, size_t id) {
  if (is_dense(g)) return id - g->n;
  const size_t *tree = live_index(g, "MRQ_PCGraph_check_edge_index");
  size_t e = 0;
  for (size_t k = id - g->n; k > 0; k -= lowest_bit(k)) e += tree[k];
  return e;
}

// The two lists of a node: its parents, linked by pa_next and named by pa, and
// its children, linked by ch_next and named by ch.
enum class Side { parents, children };

// The slot after id in its list on that side (from a sentinel: the first one).
template <Side side>
size_t next_on(const MRQ_PCGraph *g, size_t id) {
  return side == Side::parents ? g->edges[id].pa_next : g->edges[id].ch_next;
}

// Calls visit(v) for each parent (or child) v of node i in list order and stops
// early when visit returns true.
template <Side side, class Visit>
void for_each_neighbour(const MRQ_PCGraph *g, int i, Visit visit) {
  for (size_t id = next_on<side>(g, static_cast<size_t>(i)); id != NIL; id = next_on<side>(g, id)) {
    const int v = side == Side::parents ? g->edges[id].pa : g->edges[id].ch;
    if (v >= 0 && visit(v)) return;
  }
}

// The number of slots in node i's list on that side.
template <Side side>
int count_neighbours(const MRQ_PCGraph *g, int i) {
  int count = 0;
  for (size_t id = next_on<side>(g, static_cast<size_t>(i)); id != NIL; id = next_on<side>(g, id)) count++;
  return count;
}

template <Side side>
int copy_neighbours(const MRQ_PCGraph *g, int i, int *out) {
  int count = 0;
  for_each_neighbour<side>(g, i, [&](int v) {
    out[count++] = v;
    return false;
  });
  return count;
}

template <Side side>
void print_list(FILE *fp, const char *label, int i, const MRQ_PCGraph *g) {
  fprintf(fp, "%s of %d:", label, i);
  for_each_neighbour<side>(g, i, [fp](int v) {
    fprintf(fp, " %d", v);
    return false;
  });
  fputc('\n', fp);
}

void check_nodes(const MRQ_PCGraph *g, const char *function, int a, int b) {
  check_node_index(a, g->n, function);
  check_node_index(b, g->n, function);
}

// The slot of an edge pa -> ch found by the two forward cursors, NIL when none.
size_t find_two_cursors(const MRQ_PCGraph *g, int pa, int ch) {
  size_t a = g->edges[pa].ch_next;  // along pa's child list
  size_t b = g->edges[ch].pa_next;  // along ch's parent list
  while (a != NIL && b != NIL) {
    if (g->edges[a].ch == ch) return a;
    if (g->edges[b].pa == pa) return b;
    a = g->edges[a].ch_next;
    b = g->edges[b].pa_next;
  }
  return NIL;
}

// The slot of an edge pa -> ch found by cursors from both ends of both lists,
// NIL when none.
size_t find_four_cursors(const MRQ_PCGraph *g, int pa, int ch) {
  size_t a = g->edges[pa].ch_next;  // pa's child list, forward
  size_t b = g->edges[ch].pa_next;  // ch's parent list, forward
  size_t c = g->ch_tail[pa];        // pa's child list, backward (passes the sentinel)
  size_t d = g->pa_tail[ch];        // ch's parent list, backward
  if (a == NIL || b == NIL) return NIL;
  for (;;) {
    if (g->edges[a].ch == ch) return a;
    if (g->edges[b].pa == pa) return b;
    if (g->edges[c].ch == ch) return c;  // a sentinel's marker never matches
    if (g->edges[d].pa == pa) return d;
    a = g->edges[a].ch_next;
    b = g->edges[b].pa_next;
    c = g->edges[c].ch_prev;
    d = g->edges[d].pa_prev;
    if (a == NIL || b == NIL || c == NIL || d == NIL) return NIL;
  }
}

}  // namespace

MRQ_PCGraph *MRQ_PCGraph_new(size_t n) {
  MRQ_PCGraph *g = static_cast<MRQ_PCGraph *>(calloc(1, sizeof(MRQ_PCGraph)));
  g->n = n;
  g->edges = static_cast<MRQ_PCGraph_edge_t *>(malloc((n > 0 ? n : 1) * sizeof(MRQ_PCGraph_edge_t)));
  g->pa_tail = static_cast<size_t *>(malloc((n > 0 ? 2 * n : 1) * sizeof(size_t)));
  g->ch_tail = g->pa_tail + n;
  for (size_t i = 0; i < n; i++) reset_sentinel(g, i, MRQ_PCGRAPH_NEW);
  g->free_head = NIL;
  return g;
}

void MRQ_PCGraph_delete(MRQ_PCGraph *g) {
  if (!g) return;
  free(g->edges);
  free(g->pa_tail);
  free(g->live_index);
  free(g);
}

void MRQ_PCGraph_copy(const MRQ_PCGraph *src, MRQ_PCGraph *dst) {
  if (src->n != dst->n) MRQ_fatal("FATAL ERROR: MRQ_PCGraph_copy(): size inconsisitent.\n");
  reallocate_slots(dst, src->capacity);
  memcpy(dst->edges, src->edges, slot_end(src) * sizeof(MRQ_PCGraph_edge_t));
  memcpy(dst->pa_tail, src->pa_tail, 2 * src->n * sizeof(size_t));
  dst->num_edges = src->num_edges;
  dst->free_head = src->free_head;
}

void MRQ_PCGraph_resize_buff(MRQ_PCGraph *g, size_t m) {
  size_t in_use = 0;  // edge slots up to the highest live or free one
  for (size_t id = slot_end(g); id > g->n; id--)
    if (g->edges[id - 1].pa != MRQ_PCGRAPH_VACANT) {
      in_use = id - g->n;
      break;
    }
  size_t capacity = m > g->num_edges ? m : g->num_edges;
  if (capacity < in_use) capacity = in_use;
  reallocate_slots(g, capacity);
}

void MRQ_PCGraph_clear(MRQ_PCGraph *g) {
  drop_live_index(g);
  g->num_edges = 0;
  for (size_t i = 0; i < g->n; i++) reset_sentinel(g, i, MRQ_PCGRAPH_CLEARED);
  for (size_t id = g->n; id < slot_end(g); id++) mark_vacant(g->edges[id]);
  g->free_head = NIL;
}

void MRQ_PCGraph_fill(MRQ_PCGraph *g) {
  drop_live_index(g);  // afterwards the graph has no free slot
  size_t m = 0;
  for (size_t id = g->free_head; id != NIL; id = g->edges[id].pa_next) m++;
  fprintf(MOVRA_ERR, "MRQ_PCGraph_fill(): Moving %d slots. (edges=%zu)\n", static_cast<int>(m), g->num_edges);
  if (m == 0) return;
  // Each free slot below the final run takes the highest live edge above it; there
  // are as many such edges as such slots, so t never goes below the run (and a
  // graph without live edges only drops its free slots).
  const size_t dense_end = g->n + g->num_edges;
  size_t t = dense_end + m - 1;
  while (m > 0) {
    const size_t f = g->free_head;
    g->free_head = g->edges[f].pa_next;
    if (f >= dense_end) {  // a free slot beyond the final run: only dropped
      mark_vacant(g->edges[f]);
      m--;
      continue;
    }
    while (g->edges[t].pa < 0) t--;
    MRQ_PCGraph_edge_t &from = g->edges[t];
    MRQ_PCGraph_edge_t &to = g->edges[f];
    to = from;
    g->edges[to.pa_prev].pa_next = f;
    g->edges[to.ch_prev].ch_next = f;
    if (g->pa_tail[to.ch] == t)
      g->pa_tail[to.ch] = f;
    else
      g->edges[to.pa_next].pa_prev = f;
    if (g->ch_tail[to.pa] == t)
      g->ch_tail[to.pa] = f;
    else
      g->edges[to.ch_next].ch_prev = f;
    mark_vacant(from);
    m--;
    t--;
  }
}

size_t MRQ_PCGraph_num_nodes(const MRQ_PCGraph *g) { return g->n; }
size_t MRQ_PCGraph_num_edges(const MRQ_PCGraph *g) { return g->num_edges; }

int MRQ_PCGraph_num_parents(const MRQ_PCGraph *g, int i) {
  check_node_index(i, g->n, "MRQ_PCGraph_num_parents");
  return count_neighbours<Side::parents>(g, i);
}

int MRQ_PCGraph_num_children(const MRQ_PCGraph *g, int i) {
  check_node_index(i, g->n, "MRQ_PCGraph_num_children");
  return count_neighbours<Side::children>(g, i);
}

int MRQ_PCGraph_degree(const MRQ_PCGraph *g, int i) {
  check_node_index(i, g->n, "MRQ_PCGraph_degree");
  return count_neighbours<Side::parents>(g, i) + count_neighbours<Side::children>(g, i);
}

size_t MRQ_PCGraph_add_edge(MRQ_PCGraph *g, int pa, int ch) {
  check_nodes(g, "MRQ_PCGraph_add_edge", pa, ch);
  if (g->capacity == g->num_edges) reallocate_slots(g, grown_capacity(g->capacity, g->num_edges));
  size_t id = g->n + g->num_edges;
  if (g->free_head != NIL) {
    id = g->free_head;
    g->free_head = g->edges[id].pa_next;
  }
  MRQ_PCGraph_edge_t &slot = g->edges[id];
  slot.pa = pa;
  slot.ch = ch;
  slot.pa_next = slot.ch_next = NIL;
  g->edges[g->pa_tail[ch]].pa_next = id;
  slot.pa_prev = g->pa_tail[ch];
  g->pa_tail[ch] = id;
  g->edges[g->ch_tail[pa]].ch_next = id;
  slot.ch_prev = g->ch_tail[pa];
  g->ch_tail[pa] = id;
  g->num_edges++;
  count_slot(g, id, true);
  return id;
}

void MRQ_PCGraph_remove_edge_id(MRQ_PCGraph *g, size_t id) {
  if (id < g->n || id >= slot_end(g) || !is_live(g->edges[id]))
    MRQ_fatal("FATAL ERROR: MRQ_PCGraph_remove_edge_id(): slot %zu holds no edge.\n", id);
  MRQ_PCGraph_edge_t &slot = g->edges[id];
  g->edges[slot.pa_prev].pa_next = slot.pa_next;
  g->edges[slot.ch_prev].ch_next = slot.ch_next;
  if (g->pa_tail[slot.ch] == id)
    g->pa_tail[slot.ch] = slot.pa_prev;
  else
    g->edges[slot.pa_next].pa_prev = slot.pa_prev;
  if (g->ch_tail[slot.pa] == id)
    g->ch_tail[slot.pa] = slot.ch_prev;
  else
    g->edges[slot.ch_next].ch_prev = slot.ch_prev;
  slot.pa_next = g->free_head;
  g->free_head = id;
  slot.pa = slot.ch = MRQ_PCGRAPH_FREE;
  g->num_edges--;
  count_slot(g, id, false);
}

void MRQ_PCGraph_remove_edge(MRQ_PCGraph *g, int pa, int ch) {
  check_nodes(g, "MRQ_PCGraph_remove_edge", pa, ch);
  const size_t id = find_four_cursors(g, pa, ch);
  if (id != NIL) MRQ_PCGraph_remove_edge_id(g, id);
}

int MRQ_PCGraph_check_edge(const MRQ_PCGraph *g, int pa, int ch) {
  check_nodes(g, "MRQ_PCGraph_check_edge", pa, ch);
  return find_two_cursors(g, pa, ch) != NIL ? 1 : 0;
}

size_t MRQ_PCGraph_check_edge_index(const MRQ_PCGraph *g, int pa, int ch) {
  check_nodes(g, "MRQ_PCGraph_check_edge_index", pa, ch);
  const size_t id = find_two_cursors(g, pa, ch);
  return id == NIL ? NIL : index_of_slot(g, id);
}

size_t MRQ_PCGraph_check_edge_id(const MRQ_PCGraph *g, int pa, int ch) {
  check_nodes(g, "MRQ_PCGraph_check_edge_id", pa, ch);
  return find_four_cursors(g, pa, ch);
}

void MRQ_PCGraph_get_edge(const MRQ_PCGraph *g, size_t id, int *pa, int *ch) {
  *pa = g->edges[id].pa;
  *ch = g->edges[id].ch;
}

void MRQ_PCGraph_get_edge_index(const MRQ_PCGraph *g, size_t e, int *pa, int *ch) {
  MRQ_PCGraph_get_edge(g, slot_of_index(g, e), pa, ch);
}

int MRQ_PCGraph_get_parent(const MRQ_PCGraph *g, size_t id) { return g->edges[id].pa; }
int MRQ_PCGraph_get_child(const MRQ_PCGraph *g, size_t id) { return g->edges[id].ch; }

size_t MRQ_PCGraph_first_parent_id(const MRQ_PCGraph *g, int i) {
  check_node_index(i, g->n, "MRQ_PCGraph_first_parent_id");
  return g->edges[i].pa_next;
}

size_t MRQ_PCGraph_first_child_id(const MRQ_PCGraph *g, int i) {
  check_node_index(i, g->n, "MRQ_PCGraph_first_child_id");
  return g->edges[i].ch_next;
}

size_t MRQ_PCGraph_next_parent_id(const MRQ_PCGraph *g, size_t id) { return g->edges[id].pa_next; }
size_t MRQ_PCGraph_next_child_id(const MRQ_PCGraph *g, size_t id) { return g->edges[id].ch_next; }

size_t MRQ_PCGraph_parent_next(const MRQ_PCGraph *g, size_t id, int *pa) {
  *pa = g->edges[id].pa;
  return g->edges[id].pa_next;
}

size_t MRQ_PCGraph_child_next(const MRQ_PCGraph *g, size_t id, int *ch) {
  *ch = g->edges[id].ch;
  return g->edges[id].ch_next;
}

size_t MRQ_PCGraph_first_edge(const MRQ_PCGraph *g) { return is_dense(g) ? g->n : live_from(g, g->n); }

size_t MRQ_PCGraph_next_edge(const MRQ_PCGraph *g, size_t id) {
  return is_dense(g) ? id + 1 : live_from(g, id + 1);
}

int MRQ_PCGraph_get_parents(const MRQ_PCGraph *g, int i, int *out) {
  check_node_index(i, g->n, "MRQ_PCGraph_get_parents");
  return copy_neighbours<Side::parents>(g, i, out);
}

int MRQ_PCGraph_parents(const MRQ_PCGraph *g, int i, MRQ_IntArray *list) {
  check_node_index(i, g->n, "MRQ_PCGraph_parents");
  MRQ_IntArray_clear(list);
  for_each_neighbour<Side::parents>(g, i, [list](int v) {
    MRQ_IntArray_add(list, v);
    return false;
  });
  return static_cast<int>(list->size);
}

int MRQ_PCGraph_get_children(const MRQ_PCGraph *g, int i, int *out) {
  check_node_index(i, g->n, "MRQ_PCGraph_get_children");
  return copy_neighbours<Side::children>(g, i, out);
}

int MRQ_PCGraph_check_cyclic(const MRQ_PCGraph *g, int s, int t) {
  check_nodes(g, "MRQ_PCGraph_check_cyclic", s, t);
  return movra::graph::reaches_ancestor(
      g->n, s, t, [g](int u, auto visit) { for_each_neighbour<Side::parents>(g, u, visit); });
}

void MRQ_PCGraph_status(const MRQ_PCGraph *g, FILE *fp) {
  fprintf(fp, "edges = %zu\n", g->num_edges);
  fprintf(fp, "=== All Edges ===\n");
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t k = 0; k < g->num_edges; k++, id = MRQ_PCGraph_next_edge(g, id)) {
    const MRQ_PCGraph_edge_t &e = g->edges[id];
    fprintf(fp, "--- Edge %zu (ID = %zu) ---\n", k, id);
    fprintf(fp, "  pa = %d  ch = %d\n", e.pa, e.ch);
    fprintf(fp, "  pa_prev = %zu <- -> pa_next = %zu\n", e.pa_prev, e.pa_next);
    fprintf(fp, "  ch_prev = %zu <- -> ch_next = %zu\n", e.ch_prev, e.ch_next);
    fprintf(fp, "\n");
  }
}

void MRQ_PCGraph_print_all_parents(const MRQ_PCGraph *g, FILE *fp) {
  for (size_t i = 0; i < g->n; i++) {
    fprintf(fp, "%d:", static_cast<int>(i));
    for_each_neighbour<Side::parents>(g, static_cast<int>(i), [fp](int v) {
      fprintf(fp, " %d", v);
      return false;
    });
    fputc('\n', fp);
  }
}

void MRQ_PCGraph_print_parents(const MRQ_PCGraph *g, int i, FILE *fp) {
  check_node_index(i, g->n, "MRQ_PCGraph_print_parents");
  print_list<Side::parents>(fp, "PARENTS", i, g);
}

void MRQ_PCGraph_print_children(const MRQ_PCGraph *g, int i, FILE *fp) {
  check_node_index(i, g->n, "MRQ_PCGraph_print_children");
  print_list<Side::children>(fp, "CHILDREN", i, g);
}

MRQ_PCGraph *MRQ_Network_pcgraph(const MRQ_Network *net) {
  const size_t n = MRQ_Network_num_nodes(net);
  MRQ_PCGraph *g = MRQ_PCGraph_new(n);
  for (size_t j = 0; j < n; j++) {
    const MRQ_IntArray *parents = MRQ_Network_get_parent_indexes(net, static_cast<int>(j));
    for (size_t k = 0; k < parents->size; k++) MRQ_PCGraph_add_edge(g, parents->data[k], static_cast<int>(j));
  }
  return g;
}

MRQ_PCGraph *MRQ_Network_pcgraph_ord(const MRQ_Network *net) {
  MRQ_PCGraph *g = MRQ_PCGraph_new(MRQ_Network_num_nodes(net));
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    const int pa = MRQ_Network_find_node_index_node(net, e->parent);
    const int ch = MRQ_Network_find_node_index_node(net, e->child);
    MRQ_PCGraph_add_edge(g, pa, ch);
  }
  return g;
}

MRQ_Network *MRQ_Network_from_pcgraph(const MRQ_PCGraph *g, const MRQ_Data *d) {
  MRQ_Network *net = MRQ_Network_new();
  for (size_t i = 0; i < g->n; i++) {
    const int node = static_cast<int>(i);
    if (d) {
      MRQ_Network_add_node(net, MRQ_Node_new(MRQ_Data_get_name(d, node), MRQ_Data_get_alias(d, node)));
    } else {
      const std::string name = "g_" + std::to_string(node + 1);
      MRQ_Network_add_node(net, MRQ_Node_new(name.c_str(), name.c_str()));
    }
  }
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t k = 0; k < g->num_edges; k++, id = MRQ_PCGraph_next_edge(g, id))
    MRQ_Network_add_edge_index(net, g->edges[id].pa, g->edges[id].ch);
  return net;
}
