// The master allocates nothing per message: rank 0 counts the heap allocations of
// the balancer's code (malloc, calloc and realloc are linked to counting wrappers)
// over two runs that differ only in their number of tasks. Run under mpirun with
// two or more processes.
#include <gtest/gtest.h>
#include <mpi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "support/allocation_counter.h"
#include "support/mpi_test.h"

namespace {

double result_value;

void *slave(MRQ_DLB_Task *t, void *, void *, int *size) {
  thread_local double value;
  MRQ_DLB_get_data(t, 1, sizeof value, &value);
  *size = sizeof value;
  return &value;
}

int reduce(MRQ_DLB_Task *, void *, void *result, int) {
  result_value = *static_cast<double *>(result);
  return 0;
}

// Allocations of the balancer's code on this rank during one run of tasks tasks.
long run(int tasks, int rank, FILE *index_fp) {
  std::vector<double> values(static_cast<size_t>(tasks), 0.25);
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_add_param_int_range(d, 0, 1);
  MRQ_DLB_add_data(d, rank == 0 ? values.data() : nullptr, tasks, sizeof(double));
  MRQ_DLB_set_slave(d, slave);
  MRQ_DLB_set_reduce(d, 1, reduce);
  MRQ_DLB_set_index_fp(d, index_fp);
  allocations = 0;
  counting = rank == 0;
  MRQ_DLB_exec(d);
  counting = false;
  MRQ_DLB_delete(d);
  return allocations;
}

TEST(MasterAllocations, DoNotGrowWithTheNumberOfTasks) {
  const int rank = movra_test::rank();
  FILE *index_fp = rank == 0 ? tmpfile() : nullptr;
  const long few = run(500, rank, index_fp);
  const long many = run(20000, rank, index_fp);
  if (rank == 0) {
    EXPECT_EQ(few, many) << "master allocations for 1,000 and for 40,000 tasks";
    EXPECT_EQ(result_value, 0.25);
    fclose(index_fp);
  }
}

}  // namespace
