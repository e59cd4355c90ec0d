// The memory of a run: what the large allocations of one process take (the B
// store, the shared Gram matrix of "semlasso", the per-thread workspaces) next to
// the input values it holds, checked against the memory the process may use
// before any of them is allocated.
#pragma once

#include <cstdint>
#include <string>

struct Args;

// The method a run dispatches to: "vkplasso", "semlasso" (by name, without
// regard to case), or neither.
enum class MethodKind { none, kernel_weighted, plain };
MethodKind movral1_method_kind(const Args *a);

// Doubles per target row of the B store: what the method's reduce writes into
// it (px for "semlasso", n x px for "vkplasso"), or 0 when no result file of
// the run reads the store ("semlasso": -B or --out-CSML; "vkplasso": -B) and so
// no store is allocated. Local.
uint64_t movral1_B_row_doubles(const Args *a, MethodKind method);

// Bytes of the B store of py rows of row_doubles behind py row pointers, 0 when
// row_doubles is 0; UINT64_MAX when it exceeds 64 bits.
uint64_t movral1_B_store_bytes(uint64_t py, uint64_t row_doubles);

// What one process would allocate, in bytes.
struct MemoryDemand {
  uint64_t data;               // input values held (expression and modulator values)
  uint64_t result_store;       // the B store (rank 0 only), 0 without one
  uint64_t gram;               // the shared Gram matrix it would hold, 0 when none would pay
  uint64_t workspace;          // one computing thread's workspace
  int workspaces;              // computing threads times the method's balancer runs (0 on a rank
                               // that only dispatches)
  uint64_t thread_stacks = 0;  // the stacks of the threads the OpenMP runtime starts beside the
                               // main thread (0 on a rank that only dispatches)
};

// The demand of this process in a run of the method: computes says whether its
// threads run regressions, holds_store whether it holds the B store. The stacks
// are sized as the OpenMP runtime of this process sizes them.
MemoryDemand movral1_memory_demand(const Args *a, MethodKind method, bool holds_store, bool computes,
                                   int threads);

// The plan: the demand with the Gram matrix kept only when it fits in half of the
// available memory (it is held once per node) and the whole plan fits too;
// otherwise the paths build their own Gram rows and gram is 0.
struct MemoryPlan {
  MemoryDemand demand;  // gram as planned
  uint64_t total;       // the sum of the items, saturated at UINT64_MAX
  uint64_t available;   // what the process may use
};
MemoryPlan movral1_plan_memory(MemoryDemand demand, uint64_t available);

// What the plan leaves for the Gram matrix: half of the available memory, and no more
// than the other items leave of it.
uint64_t movral1_gram_room(const MemoryPlan &plan);

// A byte count in whole MiB with thousands separators, as the memory lines print it:
// a need rounded up and what is available rounded down, so that the two figures differ
// whenever the need is larger.
std::string movral1_mib_up(uint64_t bytes);
std::string movral1_mib_down(uint64_t bytes);

// A plan above the available memory ends the process with
// "ERROR: The run needs %s MiB, more than the %s MiB available." and a line
// naming the largest item; in a job of several processes the whole job ends
// (MRQ_fatal). Local.
void movral1_check_memory(const MemoryPlan &plan);

// Whether this rank's threads run regressions: every rank but the dispatching
// root of several processes, and none in a dry run; outside MPI the process is
// alone. Local.
bool movral1_rank_computes(const Args *a);

// Rank 0's OpenMP thread count, which every rank's balancer runs (it broadcasts the
// same figure). Collective over MPI_COMM_WORLD; call on the main thread.
int movral1_run_threads();

// Plans the memory of every rank before the method allocates its workspaces and
// its shared Gram matrix, for `threads` computing threads per rank (movral1_run_threads),
// and checks it on every rank but 0, whose same plan movral1_prepare_root checked
// before the B store. Returns this rank's plan. Local.
MemoryPlan movral1_plan_method_memory(const Args *a, MethodKind method, int threads);
