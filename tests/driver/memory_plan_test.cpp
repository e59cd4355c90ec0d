#include "driver/memory_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/numeric_arrays.h"
#include "driver/args.h"
#include "regression/buffer.h"
#include "support/gene_lists.h"

namespace {

constexpr uint64_t MiB = 1 << 20;

// The Gram matrix, held once per node, is kept only within half of the available
// memory and when the whole plan still fits; above it the paths build their own rows.
// The room the plan leaves for it is what the log reports when it is not held.
TEST(MemoryPlan, GramMatrixWithinHalfOfTheAvailableMemory) {
  const struct {
    uint64_t gram, available, kept, room;
  } cases[] = {
      {3200 * MiB, 23000 * MiB, 3200 * MiB, 11500 * MiB},  // 20,000 parents on a machine that has it
      {3200 * MiB, 6400 * MiB, 3200 * MiB, 3200 * MiB},    // exactly half
      {3200 * MiB, 6399 * MiB, 0, 6399 * MiB / 2},         // just above half
      {1024 * MiB, 1900 * MiB, 0, 950 * MiB},              // the old fixed cap, on a smaller machine
      {1025 * MiB, 4000 * MiB, 1025 * MiB, 2000 * MiB},    // above the old cap
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.gram / MiB) + " MiB of " + std::to_string(c.available / MiB));
    const MemoryDemand demand{100 * MiB, 0, c.gram, 1 * MiB, 4};
    const MemoryPlan plan = movral1_plan_memory(demand, c.available);
    EXPECT_EQ(plan.demand.gram, c.kept);
    EXPECT_EQ(plan.total, 104 * MiB + c.kept);
    EXPECT_EQ(plan.available, c.available);
    EXPECT_EQ(movral1_gram_room(plan), c.room);
  }
  // Within half, but the rest of the plan leaves no room for it.
  const MemoryPlan crowded = movral1_plan_memory({1500 * MiB, 0, 900 * MiB, 0, 0}, 2000 * MiB);
  EXPECT_EQ(crowded.demand.gram, 0u);
  EXPECT_EQ(crowded.total, 1500 * MiB);
  EXPECT_EQ(movral1_gram_room(crowded), 500 * MiB);
  // A plan above the available memory leaves none.
  EXPECT_EQ(movral1_gram_room(movral1_plan_memory({3000 * MiB, 0, 900 * MiB, 0, 0}, 2000 * MiB)), 0u);
}

TEST(MemoryPlan, SaturatesInsteadOfWrapping) {
  const MemoryPlan plan = movral1_plan_memory({UINT64_MAX - 5, UINT64_MAX / 2, 0, UINT64_MAX / 3, 7}, 100);
  EXPECT_EQ(plan.total, UINT64_MAX);
  EXPECT_EQ(movral1_B_store_bytes(1ull << 40, 1ull << 40), UINT64_MAX);
}

TEST(MemoryPlan, FittingPlanPasses) {
  movral1_check_memory(movral1_plan_memory({10 * MiB, 20 * MiB, 0, MiB, 10}, 40 * MiB));
  movral1_check_memory(movral1_plan_memory({10 * MiB, 20 * MiB, 0, MiB, 10}, 40 * MiB + 1));
}

TEST(MemoryPlan, PlanAboveTheAvailableMemoryEndsTheRunNamingTheLargestPart) {
  const struct {
    MemoryDemand demand;
    const char *expected;
  } cases[] = {
      // The B store of 20,000 targets x 100 samples x 20,000 parents.
      {{30 * MiB, 305175 * MiB, 0, 24 * MiB, 14},
       "ERROR: The run needs 305,541 MiB, more than the 23,000 MiB "
       "available.\n  The largest part is the final results: 305,175 MiB.\n"},
      {{30 * MiB, 0, 0, 2000 * MiB, 14},
       "ERROR: The run needs 28,030 MiB, more than the 23,000 MiB available.\n  The largest part is the "
       "thread "
       "local working memory: 28,000 MiB.\n"},
      {{24000 * MiB, 0, 0, 0, 0},
       "ERROR: The run needs 24,000 MiB, more than the 23,000 MiB available.\n  The largest part is the "
       "input "
       "data: 24,000 MiB.\n"},
      // One byte over: the need is rounded up, so the two figures differ.
      {{23000 * MiB + 1, 0, 0, 0, 0},
       "ERROR: The run needs 23,001 MiB, more than the 23,000 MiB available.\n  The largest part is the "
       "input data: 23,000 MiB.\n"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(movral1_check_memory(movral1_plan_memory(c.demand, 23000 * MiB)), testing::ExitedWithCode(1),
                testing::StrEq(c.expected));
}

TEST(MemoryPlan, MethodByName) {
  Args *a = Args_new();
  for (const auto &[name, kind] : {std::pair{"semlasso", MethodKind::plain},
                                   {"SemLasso", MethodKind::plain},
                                   {"vkplasso", MethodKind::kernel_weighted},
                                   {"vkpenet", MethodKind::none}}) {
    free(a->method);
    a->method = strdup(name);
    EXPECT_EQ(movral1_method_kind(a), kind) << name;
  }
}

// A run of 4 samples, 5 expression and 2 modulator genes, parents 0-4 and targets 0-2.
Args *small_run() {
  Args *a = Args_new();
  a->n = 4;
  a->pD = 5;
  a->pZ = 2;
  a->x_list = first_genes(5);
  a->y_list = first_genes(3);
  return a;
}

// What a process holds: all data on every rank; the B store on the one that holds it;
// workspaces (one per thread and balancer run) and the Gram matrix only where
// regressions run. The sizes of a small run worked out from the arrays each part holds.
TEST(MemoryPlan, DemandOfASmallRunFromItsArrays) {
  Args *a = small_run();
  a->B_prefix = strdup("coef");

  MemoryDemand d = movral1_memory_demand(a, MethodKind::plain, true, true, 6);
  EXPECT_EQ(d.data, 224u);          // 4 x 5 + 4 x 2 values
  EXPECT_EQ(d.result_store, 144u);  // 3 row pointers and 3 rows of 5 coefficients: 24 + 120
  EXPECT_EQ(d.gram, 400u);          // 5 rows of 4 samples, 5 lengths, 5 x 5 products: 50 doubles
  EXPECT_EQ(d.workspaces, 6);

  d = movral1_memory_demand(a, MethodKind::kernel_weighted, true, true, 6);
  EXPECT_EQ(d.result_store, 504u);  // 3 row pointers and 3 rows of 4 x 5: 24 + 480
  EXPECT_EQ(d.gram, 0u);
  EXPECT_EQ(d.workspaces, 12);  // two balancer runs

  d = movral1_memory_demand(a, MethodKind::plain, false, false, 6);  // a dispatching root without the store
  EXPECT_EQ(d.data, 224u);
  EXPECT_EQ(d.result_store + d.gram + d.workspace + static_cast<uint64_t>(d.workspaces), 0u);

  MRQ_IntArray_delete(a->y_list);
  a->y_list = first_genes(1);  // 1 target x 4 samples < 5 parents: the matrix does not pay
  EXPECT_EQ(movral1_memory_demand(a, MethodKind::plain, true, true, 6).gram, 0u);
}

// The threads the OpenMP runtime starts beside the main thread each map a stack of
// the size the environment asks for; a plan whose stacks do not fit names them.
TEST(MemoryPlan, CountsTheStacksOfTheStartedThreads) {
  Args *a = small_run();
  setenv("OMP_STACKSIZE", "64M", 1);
  const uint64_t stack = (64 * MiB) + static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(movral1_memory_demand(a, MethodKind::plain, true, true, 8).thread_stacks, 7 * stack);
  EXPECT_EQ(movral1_memory_demand(a, MethodKind::plain, true, true, 1).thread_stacks, 0u);
  // A rank that only dispatches starts no threads.
  EXPECT_EQ(movral1_memory_demand(a, MethodKind::plain, true, false, 8).thread_stacks, 0u);
  const MemoryDemand d = movral1_memory_demand(a, MethodKind::plain, true, true, 8);
  MemoryDemand without_stacks = d;
  without_stacks.thread_stacks = 0;
  EXPECT_EQ(movral1_plan_memory(d, 4000 * MiB).total,
            movral1_plan_memory(without_stacks, 4000 * MiB).total + 7 * stack);
  const MemoryPlan plan = movral1_plan_memory(d, 400 * MiB);
  unsetenv("OMP_STACKSIZE");
  EXPECT_EXIT(movral1_check_memory(plan), testing::ExitedWithCode(1),
              testing::HasSubstr("\n  The largest part is the threads' stacks: 448 MiB.\n"));
}

// Bytes the heap holds (the main arena's chunks and the blocks it maps).
size_t heap_bytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The planned workspace is what making one takes, measured on the heap: no less, and
// no more than the allocator's headers and page rounding above it.
TEST(MemoryPlan, WorkspaceAsMeasuredOnTheHeap) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator keeps no malloc statistics";
#endif
  Args *a = Args_new();
  a->verbose = -1;
  a->n = 100;
  a->x_list = first_genes(2000);
  a->y_list = first_genes(500);
  const uint64_t planned = movral1_memory_demand(a, MethodKind::plain, false, true, 1).workspace;
  const size_t before = heap_bytes();
  Buffer *b = Buffer_new(0, a);
  const size_t taken = heap_bytes() - before;
  Buffer_delete(b);
  EXPECT_GE(taken, planned);
  EXPECT_LT(taken, planned + planned / 50);
}

}  // namespace
