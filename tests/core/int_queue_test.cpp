/*
 * Checks a queue of ints kept in a ring, where elements run from head and wrap past the last slot
 * to slot 0. The tests read the struct fields as well as the calls, so they fix the layout: where
 * growth moves elements, what clear retains and what a failed growth must leave alone. Most fill a
 * queue, let growth or wrapping happen, then empty it through drain to compare the order.
 */
#include "core/int_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "print_capture.h"

namespace {

// Relies on dequeue returning 0 for success and nonzero once empty. The queue ends up empty but
// still holds its ring, so the caller must still delete it.
std::vector<int> drain(IntQueue *q) {
  std::vector<int> out;
  int v = 0;
  while (IntQueue_dequeue(q, &v) == 0) out.push_back(v);
  return out;
}

TEST(IntQueue, NewInitAndBlocksAreEmpty) {
  IntQueue *q = IntQueue_new();
  EXPECT_EQ(q->ring, nullptr);
  EXPECT_EQ(q->capacity, 0u);
  EXPECT_EQ(q->head, 0u);
  EXPECT_EQ(IntQueue_size(q), 0u);
  EXPECT_EQ(IntQueue_is_empty(q), 1);
  IntQueue_delete(q);

  IntQueue *block = IntQueue_new_ar(3);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(block[i].ring, nullptr);
    EXPECT_EQ(block[i].count, 0u);
  }
  IntQueue_enqueue(&block[1], 5);
  IntQueue_enqueue(&block[2], 6);
  EXPECT_EQ(IntQueue_get(&block[2], 0), 6);
  IntQueue_delete_ar(block, 3);  // frees both rings (checked by the sanitizer run)

  // The pointer 8 is no real allocation, so init has to overwrite the fields without freeing or
  // reading the old ring.
  IntQueue rec{reinterpret_cast<int *>(8), 4, 2, 1};
  IntQueue_init(&rec);
  EXPECT_EQ(rec.ring, nullptr);
  EXPECT_EQ(rec.capacity + rec.head + rec.count, 0u);
}

TEST(IntQueue, GrowthKeepsTheOrderWhenTheElementsWrap) {
  IntQueue *q = IntQueue_new();
  struct Step {
    int value;
    size_t capacity;
  };
  for (Step s : {Step{1, 1}, Step{2, 2}, Step{3, 4}}) {
    IntQueue_enqueue(q, s.value);
    EXPECT_EQ(q->capacity, s.capacity) << s.value;
  }
  int v = 0;
  ASSERT_EQ(IntQueue_dequeue(q, &v), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(IntQueue_dequeue(q, &v), 0);
  EXPECT_EQ(v, 2);
  // Only 3 is left, in slot 2. The value 4 takes slot 3, then 5 and 6 wrap to slots 0 and 1.
  for (int x : {4, 5, 6}) IntQueue_enqueue(q, x);
  // Full at capacity 4 with 5 and 6 wrapped to the start of the ring.
  EXPECT_EQ(q->capacity, 4u);
  EXPECT_EQ(q->head, 2u);
  EXPECT_EQ(q->ring[0], 5);
  EXPECT_EQ(q->ring[1], 6);
  // Growth from 4 to 8 moves the front run 3, 4 from slots 2 and 3 to slots 6 and 7, so head
  // becomes 2 + 4 = 6. The wrapped 5 and 6 stay put, and 7 lands in slot (6 + 4) % 8 = 2.
  IntQueue_enqueue(q, 7);
  EXPECT_EQ(q->capacity, 8u);
  EXPECT_EQ(q->head, 6u);
  EXPECT_EQ(q->ring[6], 3);
  EXPECT_EQ(q->ring[7], 4);
  EXPECT_EQ(q->ring[2], 7);
  EXPECT_EQ(IntQueue_get(q, 4), 7);
  EXPECT_EQ(drain(q), (std::vector<int>{3, 4, 5, 6, 7}));
  IntQueue_delete(q);
}

TEST(IntQueue, ExpandWithoutWrapAndByZero) {
  IntQueue *q = IntQueue_new();
  ASSERT_EQ(IntQueue_expand(q, 0), q);  // max(n, 1)
  EXPECT_EQ(q->capacity, 1u);
  for (int x : {1, 2, 3}) IntQueue_enqueue(q, x);
  // Three enqueues took the capacity from 1 through 2 to 4; expand adds its argument, giving 4 + 5
  // = 9.
  ASSERT_EQ(IntQueue_expand(q, 5), q);
  EXPECT_EQ(q->capacity, 9u);
  EXPECT_EQ(q->head, 0u);
  EXPECT_EQ(drain(q), (std::vector<int>{1, 2, 3}));
  IntQueue_delete(q);
}

TEST(IntQueue, FailedGrowthLeavesTheQueueUnchanged) {
  IntQueue *q = IntQueue_new();
  int v = 0;
  for (int x : {1, 2, 3, 4}) IntQueue_enqueue(q, x);
  IntQueue_dequeue(q, &v);
  IntQueue_dequeue(q, &v);
  for (int x : {5, 6}) IntQueue_enqueue(q, x);  // wrapped, head 2
  const IntQueue before = *q;
  EXPECT_EQ(IntQueue_expand(q, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(q->ring, before.ring);
  EXPECT_EQ(q->capacity, before.capacity);
  EXPECT_EQ(q->head, before.head);
  EXPECT_EQ(q->count, before.count);
  EXPECT_EQ(drain(q), (std::vector<int>{3, 4, 5, 6}));
  IntQueue_delete(q);
}

TEST(IntQueue, EnqueueThatCannotGrowEndsInsteadOfOverwritingTheFront) {
  // A full queue whose doubled capacity no ring can hold: the growth fails
  // before the ring is touched.
  int ring[1] = {42};
  // With 64-bit sizes and 4-byte ints this is 2^60. Doubled, it needs 2^63 bytes, one more than
  // PTRDIFF_MAX.
  const size_t full = PTRDIFF_MAX / sizeof(int) / 2 + 1;
  IntQueue q{ring, full, 0, full};
  EXPECT_EXIT(IntQueue_enqueue(&q, 7), testing::ExitedWithCode(1),
              "^FATAL ERROR: IntQueue_enqueue: out of memory.\n$");
  EXPECT_EQ(ring[0], 42);
}

TEST(IntQueue, DequeueOfAnEmptyQueueLeavesOutAlone) {
  IntQueue *q = IntQueue_new();
  int out = -99;
  EXPECT_EQ(IntQueue_dequeue(q, &out), 1);
  EXPECT_EQ(out, -99);
  IntQueue_enqueue(q, 3);
  EXPECT_EQ(IntQueue_dequeue(q, &out), 0);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(IntQueue_dequeue(q, &out), 1);
  EXPECT_EQ(out, 3);
  IntQueue_delete(q);
}

TEST(IntQueue, PrintAndClear) {
  IntQueue *q = IntQueue_new();
  EXPECT_EQ(printed([&](FILE *fp) { IntQueue_fprint(q, fp); }), "");
  IntQueue_enqueue(q, 7);
  IntQueue_enqueue(q, 8);
  EXPECT_EQ(printed([&](FILE *fp) { IntQueue_fprint(q, fp); }), "7, 8");
  const int *ring = q->ring;
  const size_t capacity = q->capacity;
  IntQueue_clear(q);
  EXPECT_EQ(IntQueue_is_empty(q), 1);
  EXPECT_EQ(q->head, 0u);
  IntQueue_enqueue(q, 9);  // no reallocation after a clear
  EXPECT_EQ(q->ring, ring);
  EXPECT_EQ(q->capacity, capacity);
  EXPECT_EQ(drain(q), (std::vector<int>{9}));
  IntQueue_delete(q);
}

}  // namespace
