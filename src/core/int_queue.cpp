/*
 * Enqueue writes just behind the last element and dequeue advances head, both wrapping at the end
 * of the ring, so no element moves during normal use. Only growth moves elements, because a larger
 * capacity changes where the wrap falls.
 */
#include "core/int_queue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

// The most ints a ring may hold: its byte count stays below PTRDIFF_MAX.
constexpr size_t kMaxCapacity = PTRDIFF_MAX / sizeof(int);

// Needs a capacity above 0, which enqueue ensures by growing before it computes an index.
size_t ring_index(const IntQueue *q, size_t k) { return (q->head + k) % q->capacity; }

}  // namespace

IntQueue *IntQueue_new() { return static_cast<IntQueue *>(calloc(1, sizeof(IntQueue))); }

void IntQueue_init(IntQueue *q) {
  q->ring = nullptr;
  q->capacity = 0;
  q->head = 0;
  q->count = 0;
}

IntQueue *IntQueue_new_ar(size_t n) {
  // At least one record is requested, so NULL means failure even for n = 0.
  IntQueue *block = static_cast<IntQueue *>(calloc(n > 0 ? n : 1, sizeof(IntQueue)));
  if (block)
    for (size_t i = 0; i < n; i++) IntQueue_init(&block[i]);
  return block;
}

void IntQueue_delete(IntQueue *q) {
  if (!q) return;
  free(q->ring);
  free(q);
}

void IntQueue_delete_ar(IntQueue *block, size_t n) {
  if (!block) return;
  for (size_t i = 0; i < n; i++) free(block[i].ring);
  free(block);
}

void IntQueue_clear(IntQueue *q) {
  q->head = 0;
  q->count = 0;
}

size_t IntQueue_size(const IntQueue *q) { return q->count; }

int IntQueue_is_empty(const IntQueue *q) { return q->count == 0 ? 1 : 0; }

IntQueue *IntQueue_expand(IntQueue *q, size_t n) {
  const size_t d = n > 0 ? n : 1;
  if (d > kMaxCapacity - q->capacity) return nullptr;
  const size_t old_capacity = q->capacity;
  int *grown = static_cast<int *>(realloc(q->ring, (old_capacity + d) * sizeof(int)));
  if (!grown) return nullptr;
  // Wrapped elements: the front part (head .. old end) moves to the new end of
  // the ring; the part at the start stays, so the order is kept.
  if (q->head + q->count > old_capacity) {
    // With capacity 4, head 3 and count 3 the elements sit at 3, 0, 1. Growing by 4 moves index 3
    // to 7 and head to 7, giving the order 7, 0, 1. The two ranges overlap when d is smaller than
    // the front part, hence memmove.
    memmove(grown + q->head + d, grown + q->head, (old_capacity - q->head) * sizeof(int));
    q->head += d;
  }
  q->ring = grown;
  q->capacity = old_capacity + d;
  return q;
}

void IntQueue_enqueue(IntQueue *q, int v) {
  // An empty ring passes 0 here, which the expansion turns into 1.
  if (q->count == q->capacity && !IntQueue_expand(q, q->capacity))
    MRQ_fatal("FATAL ERROR: IntQueue_enqueue: out of memory.\n");
  q->ring[ring_index(q, q->count)] = v;
  q->count++;
}

int IntQueue_dequeue(IntQueue *q, int *out) {
  if (q->count == 0) return 1;
  *out = q->ring[q->head];
  // head stays below the capacity, as ring_index and the wrap test in the expansion expect.
  q->head = q->head + 1 == q->capacity ? 0 : q->head + 1;
  q->count--;
  return 0;
}

int IntQueue_get(const IntQueue *q, size_t i) { return q->ring[ring_index(q, i)]; }

void IntQueue_fprint(const IntQueue *q, FILE *fp) {
  for (size_t k = 0; k < q->count; k++) fprintf(fp, k == 0 ? "%d" : ", %d", IntQueue_get(q, k));
}
