// IntQueue: a first-in first-out queue of ints in a ring buffer that grows on
// demand (the breadth-first-search queue of the network measures).
//
// The elements, front to back, sit at ring indexes (head + k) % capacity for
// k = 0 .. count - 1. A new or cleared queue has head 0 and count 0; the ring
// never shrinks. Queues are malloc'd records; a block made by IntQueue_new_ar is
// one allocation of n records side by side, freed only as a whole by
// IntQueue_delete_ar. Indexes are trusted (IntQueue_get does not check i).
// Nothing prints except IntQueue_fprint and the out-of-memory end of
// IntQueue_enqueue. No lock: one thread changes a queue at a time.
#pragma once

#include <cstddef>
#include <cstdio>

struct IntQueue {
  int *ring;        // capacity ints; NULL while capacity is 0
  size_t capacity;  // ints the ring holds
  size_t head;      // ring index of the front element
  size_t count;     // elements queued
};

// New empty queue {NULL, 0, 0, 0}; NULL when the record cannot be allocated.
IntQueue *IntQueue_new();
// Sets the four fields of an existing record to NULL / 0; allocates and frees nothing.
void IntQueue_init(IntQueue *q);
// Block of n empty queues; NULL when it cannot be allocated.
IntQueue *IntQueue_new_ar(size_t n);
// Frees the ring and the record. NULL allowed.
void IntQueue_delete(IntQueue *q);
// Frees the ring of each of the n queues, then the block. NULL allowed.
void IntQueue_delete_ar(IntQueue *block, size_t n);
// head = 0, count = 0; the ring stays.
void IntQueue_clear(IntQueue *q);
size_t IntQueue_size(const IntQueue *q);
// 1 when the queue holds nothing, else 0.
int IntQueue_is_empty(const IntQueue *q);
// The ring grows by max(n, 1) ints, the queue order kept also when the elements
// wrap; NULL when the ring cannot grow, the queue then unchanged.
IntQueue *IntQueue_expand(IntQueue *q, size_t n);
// Appends v at the back; a full ring first grows by its capacity (capacities 0,
// 1, 2, 4, ...). When the ring cannot grow the process ends with a FATAL ERROR
// line, so no element is ever overwritten or lost.
void IntQueue_enqueue(IntQueue *q, int v);
// Empty queue: returns 1, *out untouched. Otherwise *out = the front element,
// which leaves the queue, and returns 0.
int IntQueue_dequeue(IntQueue *q, int *out);
// The element i places behind the front; i must be below the size.
int IntQueue_get(const IntQueue *q, size_t i);
// The elements front to back with "%d", ", " between two; no newline.
void IntQueue_fprint(const IntQueue *q, FILE *fp);
