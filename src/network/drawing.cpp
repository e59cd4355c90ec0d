/*
 * Styles and orders the drawing objects of a network, which hang off nodes and edges or stand in a
 * separate free list. One combined index runs over nodes, then edges, then free objects, so
 * visibility and depth changes can treat the three sources as one sequence. The bulk setters that
 * take positions share one selection loop, which drops positions outside the range. Bringing
 * objects to the front sorts the given boxes by depth, shifts the whole network back and then
 * numbers the chosen objects from 1.
 */
#include "network/drawing.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "core/object.h"
#include "core/type_table.h"
#include "network/network.h"

namespace {

constexpr int kMaxDepth = 1000;

// Calls fn(k) for every selected position below count: all of them without idx.
template <class Fn>
void for_each_selected(const MRQ_IntArray *idx, size_t count, Fn fn) {
  // A null idx selects everything, whereas an empty array selects nothing.
  if (!idx) {
    for (size_t k = 0; k < count; k++) fn(k);
    return;
  }
  for (size_t m = 0; m < idx->size; m++) {
    const int k = idx->data[m];
    // The sign is tested before the conversion to size_t, where a negative position would wrap to
    // a huge value. A position listed twice runs fn twice.
    if (k >= 0 && static_cast<size_t>(k) < count) fn(static_cast<size_t>(k));
  }
}

MRQ_Node *node_at(const MRQ_Network *net, size_t i) { return static_cast<MRQ_Node *>(net->nodes->data[i]); }
MRQ_Edge *edge_at(const MRQ_Network *net, size_t k) { return static_cast<MRQ_Edge *>(net->edges->data[k]); }

// The drawing object a box holds through its own type (a drawing object, a node
// or an edge), or NULL for a type the comparator does not order.
const CSMLObject *drawing_object_of(const MRQ_Object *o, bool nodes_and_edges) {
  const int type = MRQ_Object_type(o);
  const void *v = MRQ_Object_ptr(o);
  if (!nodes_and_edges) return type == MRQ_TYPE_CSMLObject ? static_cast<const CSMLObject *>(v) : nullptr;
  if (type == MRQ_TYPE_Node) return static_cast<const MRQ_Node *>(v)->obj;
  if (type == MRQ_TYPE_Edge) return static_cast<const MRQ_Edge *>(v)->obj;
  return nullptr;
}

// Ascending depth; boxes without a drawing object after all others.
int compare_depth(const void *a, const void *b, bool nodes_and_edges) {
  const CSMLObject *x = drawing_object_of(*static_cast<MRQ_Object *const *>(a), nodes_and_edges);
  const CSMLObject *y = drawing_object_of(*static_cast<MRQ_Object *const *>(b), nodes_and_edges);
  // A missing object counts as 1 and a present one as 0, so x missing against y present gives 1
  // and sorts x later; two missing objects compare equal, which keeps the ordering consistent for
  // a sort.
  if (!x || !y) return (x ? 0 : 1) - (y ? 0 : 1);
  // Subtracting the two comparison results gives -1, 0 or 1 and cannot overflow, as subtracting
  // the depths could.
  return (x->depth > y->depth) - (x->depth < y->depth);
}

}  // namespace

void MRQ_Network_add_CSMLObject(MRQ_Network *net, CSMLObject *obj) {
  if (!net->CSMLObjects) net->CSMLObjects = MRQ_Array_new();
  MRQ_Array_add(net->CSMLObjects, obj);
}

size_t MRQ_Network_num_CSMLObjects(const MRQ_Network *net) {
  return net->CSMLObjects ? net->CSMLObjects->size : 0;
}

CSMLObject *MRQ_Network_get_CSMLObject(const MRQ_Network *net, int j) {
  // An absent list has size 0, so this test also rejects every j before the list pointer is
  // followed.
  if (j < 0 || static_cast<size_t>(j) >= MRQ_Network_num_CSMLObjects(net)) return nullptr;
  return static_cast<CSMLObject *>(net->CSMLObjects->data[j]);
}

void MRQ_Network_clear_CSMLObject(MRQ_Network *net) {
  if (!net->CSMLObjects) return;
  for (size_t j = 0; j < net->CSMLObjects->size; j++)
    CSMLObject_delete(static_cast<CSMLObject *>(net->CSMLObjects->data[j]));
  // Emptying the array after the deletions leaves no dangling pointers behind, and a later add
  // reuses the same array.
  MRQ_Array_clear(net->CSMLObjects);
}

size_t MRQ_Network_total_CSMLObjects(const MRQ_Network *net) {
  return net->nodes->size + net->edges->size + MRQ_Network_num_CSMLObjects(net);
}

CSMLObject *MRQ_Network_get_total_CSMLObject(const MRQ_Network *net, size_t k) {
  const size_t n = net->nodes->size;
  const size_t e = net->edges->size;
  if (k < n) return node_at(net, k)->obj;
  // k is at least n here, so the unsigned subtraction cannot wrap. With 3 nodes and 2 edges, k = 4
  // gives edge 1 and k = 5 gives free object 0.
  if (k - n < e) return edge_at(net, k - n)->obj;
  return MRQ_Network_get_CSMLObject(net, static_cast<int>(k - n - e));
}

void MRQ_Network_set_node_color(MRQ_Network *net, const MRQ_IntArray *idx, int r, int g, int b, int a) {
  for_each_selected(idx, net->nodes->size,
                    [&](size_t k) { MRQ_Node_set_color(node_at(net, k), r, g, b, a); });
}

void MRQ_Network_set_node_color_by_names(MRQ_Network *net, const MRQ_StrArray *names, int r, int g, int b,
                                         int a) {
  // The keys are views into the nodes' own name strings, so those must stay unchanged while the
  // map lives. Building it once avoids scanning all nodes for each requested name.
  std::unordered_map<std::string_view, size_t> first_of;
  for (size_t k = 0; k < net->nodes->size; k++)
    if (node_at(net, k)->name) first_of.emplace(node_at(net, k)->name, k);  // keeps the first
  for (size_t m = 0; m < MRQ_StrArray_size(names); m++) {
    const auto found = first_of.find(MRQ_StrArray_get(names, m));
    if (found != first_of.end()) MRQ_Node_set_color(node_at(net, found->second), r, g, b, a);
  }
}

void MRQ_Network_set_node_size(MRQ_Network *net, const MRQ_IntArray *idx, int size) {
  for_each_selected(idx, net->nodes->size, [&](size_t k) {
    CSMLObject *obj = node_at(net, k)->obj;
    // Taken before the width is overwritten: going from width 40 to size 20 gives d = 10, which is
    // the shift applied to both coordinates. A repeated position then yields 0 and moves nothing.
    const double d = 0.5 * (obj->width - size);
    CSMLObject_set_width(obj, size);
    CSMLObject_set_height(obj, size);
    CSMLObject_move_position(obj, d, d);
  });
}

void MRQ_Network_set_node_line_width(MRQ_Network *net, const MRQ_IntArray *idx, double width) {
  for_each_selected(idx, net->nodes->size,
                    [&](size_t k) { MRQ_Node_set_line_width(node_at(net, k), width); });
}

void MRQ_Network_set_edge_color(MRQ_Network *net, const MRQ_IntArray *idx, int r, int g, int b, int a) {
  for_each_selected(idx, net->edges->size,
                    [&](size_t k) { MRQ_Edge_set_color(edge_at(net, k), r, g, b, a); });
}

void MRQ_Network_set_visible(MRQ_Network *net, const MRQ_IntArray *idx, int visible) {
  for_each_selected(idx, MRQ_Network_total_CSMLObjects(net), [&](size_t k) {
    CSMLObject *obj = MRQ_Network_get_total_CSMLObject(net, k);
    if (obj) CSMLObject_set_visible(obj, visible);
  });
}

void MRQ_Network_move_front(MRQ_Network *net, ObjArray *objs) {
  const size_t m = ObjArray_size(objs);
  // A stable sort, so that objects of equal depth keep their given order.
  MRQ_Object **slots = reinterpret_cast<MRQ_Object **>(objs->data);
  // The sort has to precede the shift, because the cap can merge depths: with m = 2, both 999 and
  // 1000 become 1000 and their order would be lost.
  std::stable_sort(slots, slots + m, [](MRQ_Object *const &a, MRQ_Object *const &b) {
    return MRQ_Network_move_front_cmp(&a, &b) < 0;
  });
  const size_t total = MRQ_Network_total_CSMLObjects(net);
  for (size_t k = 0; k < total; k++) {
    CSMLObject *obj = MRQ_Network_get_total_CSMLObject(net, k);
    // The sum is formed in 64 bits so that a large depth cannot overflow before it is capped.
    const int64_t moved = static_cast<int64_t>(obj->depth) + static_cast<int64_t>(m);
    CSMLObject_set_depth(obj, static_cast<int>(std::min<int64_t>(moved, kMaxDepth)));
  }
  // This overwrites the shifted depths of the chosen objects. For chosen depths 5 and 2 and
  // another object at 7, the shift gives 7, 4 and 9, then the chosen ones become 2 and 1. Entries
  // of other types were sorted last, so they leave no gaps in the numbering, though they do
  // enlarge the shift.
  for (size_t i = 0; i < m; i++) {
    MRQ_Object *o = slots[i];
    if (MRQ_Object_type(o) == MRQ_TYPE_CSMLObject)
      CSMLObject_set_depth(static_cast<CSMLObject *>(MRQ_Object_ptr(o)),
                           static_cast<int>(std::min<size_t>(i + 1, kMaxDepth)));
  }
}

int MRQ_Network_move_front_cmp(const void *a, const void *b) { return compare_depth(a, b, false); }

int MRQ_Network_move_front_cmp_old(const void *a, const void *b) { return compare_depth(a, b, true); }
