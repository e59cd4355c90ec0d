/*
 * Adds up what one process will allocate and decides from the sum whether the shared Gram matrix
 * is kept and whether the run may go on. The options and index lists give a demand, the demand and
 * the available memory give a plan, and the check ends the run when the plan's total is too large.
 * Byte counts saturate instead of wrapping, so an enormous request still compares as too large.
 * The input counts and lists must be in place before a demand is computed.
 */
#include "driver/memory_plan.h"

#include <mpi.h>
#include <omp.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "core/memory_limit.h"
#include "core/numeric_arrays.h"
#include "core/util.h"
#include "driver/args.h"
#include "driver/regression_args.h"
#include "regression/buffer.h"
#include "regression/prepare.h"

namespace {

constexpr uint64_t kSaturated = UINT64_MAX;
constexpr uint64_t MiB = 1 << 20;

// A saturated factor stays saturated unless the other is 0, which gives 0, so an absent item costs
// nothing.
uint64_t times(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? kSaturated : r;
}

uint64_t plus(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? kSaturated : r;
}

// A count of MiB with thousands separators, as the memory lines print them.
std::string mib_text(uint64_t mib) {
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  if (out == nullptr) return std::to_string(mib);
  MRQ_Util_print_size_t_comma(out, mib);
  // Closing the stream makes text and length final; the buffer then belongs to the caller and
  // needs free.
  fclose(out);
  std::string result(text, length);
  free(text);
  return result;
}

// What the other items leave for the Gram matrix, and at most half of the available
// memory, as it is held once per node.
uint64_t gram_room(uint64_t without_gram, uint64_t available) {
  // With 1000 available and 700 taken by the rest, the room is min(500, 300) = 300. The comparison
  // keeps the unsigned subtraction from wrapping when the rest alone exceeds the memory.
  return std::min(available / 2, available > without_gram ? available - without_gram : 0);
}

// Balancer runs of the method, each of which gives every computing thread a workspace.
int workspace_runs(MethodKind method) { return method == MethodKind::kernel_weighted ? 2 : 1; }

}  // namespace

MethodKind movral1_method_kind(const Args *a) {
  if (strcasecmp(a->method, "vkplasso") == 0) return MethodKind::kernel_weighted;
  if (strcasecmp(a->method, "semlasso") == 0) return MethodKind::plain;
  return MethodKind::none;
}

uint64_t movral1_B_row_doubles(const Args *a, MethodKind method) {
  const uint64_t px = a->x_list->size;
  switch (method) {
    case MethodKind::plain:
      return a->B_prefix != nullptr || a->csml_file != nullptr ? px : 0;
    case MethodKind::kernel_weighted:
      return a->B_prefix != nullptr ? times(static_cast<uint64_t>(a->n), px) : 0;
    case MethodKind::none:
      break;
  }
  return 0;
}

// With 8-byte pointers and doubles, 100 rows of 1000 doubles take 800 + 800,000 bytes.
uint64_t movral1_B_store_bytes(uint64_t py, uint64_t row_doubles) {
  if (row_doubles == 0) return 0;
  return plus(times(py, sizeof(double *)), times(times(py, row_doubles), sizeof(double)));
}

MemoryDemand movral1_memory_demand(const Args *a, MethodKind method, bool holds_store, bool computes,
                                   int threads) {
  MemoryDemand d{};
  const uint64_t n = static_cast<uint64_t>(a->n);
  d.data = times(plus(times(n, static_cast<uint64_t>(a->pD)), times(n, static_cast<uint64_t>(a->pZ))),
                 sizeof(double));
  if (holds_store) d.result_store = movral1_B_store_bytes(a->y_list->size, movral1_B_row_doubles(a, method));
  // A rank that computes nothing keeps the zeros of the initialiser for workspaces, stacks and
  // Gram matrix.
  if (!computes) return d;
  const RegressionView v = movral1_regression_view(a);
  // Workspaces of both balancer runs are counted together: 8 threads give 16 for "vkplasso" and 8
  // for "semlasso".
  d.workspaces = threads * workspace_runs(method);
  d.workspace = Buffer_bytes(&v);
  d.thread_stacks =
      times(static_cast<uint64_t>(threads > 1 ? threads - 1 : 0), MRQ_openmp_thread_stack_bytes());
  if (method == MethodKind::plain && SemGram_pays(&v)) d.gram = static_cast<uint64_t>(SemGram_bytes(&v));
  return d;
}

MemoryPlan movral1_plan_memory(MemoryDemand demand, uint64_t available) {
  const uint64_t without_gram = plus(plus(plus(demand.data, demand.result_store), demand.thread_stacks),
                                     times(demand.workspace, static_cast<uint64_t>(demand.workspaces)));
  // The matrix is optional, so it is dropped rather than failing the run: at 1000 available and
  // 700 for the rest, a matrix of 400 exceeds the room of 300 and the total stays 700.
  if (demand.gram > gram_room(without_gram, available)) demand.gram = 0;
  return {demand, plus(without_gram, demand.gram), available};
}

uint64_t movral1_gram_room(const MemoryPlan &plan) {
  // The subtraction is exact, since a matrix is kept only where the sum stays within the available
  // memory and so cannot have saturated.
  return gram_room(plan.total - plan.demand.gram, plan.available);
}

// The remainder is tested after the division, so a saturated count cannot overflow; 1 MiB plus one
// byte gives 2 here and 1 when rounded down.
std::string movral1_mib_up(uint64_t bytes) { return mib_text(bytes / MiB + (bytes % MiB != 0)); }

std::string movral1_mib_down(uint64_t bytes) { return mib_text(bytes / MiB); }

void movral1_check_memory(const MemoryPlan &plan) {
  if (plan.total <= plan.available) return;
  const MemoryDemand &d = plan.demand;
  const struct {
    const char *what;
    uint64_t bytes;
  } items[] = {{"the final results", d.result_store},
               {"the shared Gram matrix", d.gram},
               {"the thread local working memory", times(d.workspace, static_cast<uint64_t>(d.workspaces))},
               {"the input data", d.data},
               {"the threads' stacks", d.thread_stacks}};
  const auto *largest = std::max_element(std::begin(items), std::end(items),
                                         [](const auto &x, const auto &y) { return x.bytes < y.bytes; });
  MRQ_fatal(
      "ERROR: The run needs %s MiB, more than the %s MiB available.\n  The largest part is %s: %s MiB.\n",
      movral1_mib_up(plan.total).c_str(), movral1_mib_down(plan.available).c_str(), largest->what,
      movral1_mib_down(largest->bytes).c_str());
}

bool movral1_rank_computes(const Args *a) {
  // These defaults describe a lone process, so without MPI the answer depends on dryrun alone.
  int size = 1, rank = 0, running = 0;
  MPI_Initialized(&running);
  if (running) {
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  }
  return !a->dryrun && (size == 1 || rank != 0);
}

int movral1_run_threads() {
  int threads = omp_get_max_threads();
  MPI_Bcast(&threads, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return threads;
}

MemoryPlan movral1_plan_method_memory(const Args *a, MethodKind method, int threads) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const MemoryPlan plan = movral1_plan_memory(
      movral1_memory_demand(a, method, rank == 0, movral1_rank_computes(a), threads), MRQ_memory_available());
  // Rank 0 checked this plan before it allocated the B store; checked again, the store
  // it now maps would count twice under an address-space limit.
  if (rank != 0) movral1_check_memory(plan);
  return plan;
}
