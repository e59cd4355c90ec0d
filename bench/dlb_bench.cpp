// Dispatch rate of the load balancer: empty tasks per second through the master.
//
//   mpirun -np 4 -x OMP_NUM_THREADS=3 build/release/bench/dlb_bench [tasks]
//   mpirun -np 1 -x OMP_NUM_THREADS=14 build/release/bench/dlb_bench [tasks]
//
// Each run times, on rank 0 and after a barrier, three task farms of the same size:
// a reference exchange written directly against MPI in the master/worker pattern
// (one probe, receive and send per task on the master, one locked send and receive
// per task on each worker thread; with one process, a locked shared counter), the
// balancer over a parameter range, and the balancer over a data entry of 8-byte
// values that every task message carries. Tasks do nothing and return nothing.
#include <mpi.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "balancer/engine.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "core/mpi_start.h"

namespace {

int rank = 0, nprocs = 1;

void *empty_task(MRQ_DLB_Task *, void *, void *, int *size) {
  *size = 0;
  return nullptr;
}

// The master/worker exchange without the balancer: the floor its overhead is
// measured against.
void reference_farm(int tasks) {
  const int T = omp_get_max_threads();
  if (nprocs == 1) {
    long next = 0;
#pragma omp parallel num_threads(T)
    for (;;) {
      long mine;
#pragma omp critical
      mine = next++;
      if (mine >= tasks) break;
    }
    return;
  }
  if (rank == 0) {
    const int workers = (nprocs - 1) * T;
    int next = 0, finished = 0;
    while (finished < workers) {
      MPI_Status status;
      MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
      MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      const int id = next < tasks ? next++ : -1;
      if (id < 0) finished++;
      MPI_Send(&id, 1, MPI_INT, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD);
    }
    return;
  }
#pragma omp parallel num_threads(T)
  for (;;) {
    int id;
#pragma omp critical
    {
      MPI_Send(nullptr, 0, MPI_BYTE, 0, omp_get_thread_num(), MPI_COMM_WORLD);
      MPI_Recv(&id, 1, MPI_INT, 0, omp_get_thread_num(), MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }
    if (id < 0) break;
  }
}

void balancer_farm(int tasks, bool data_entry, const std::vector<double> &values) {
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  if (data_entry)
    MRQ_DLB_add_data(d, rank == 0 ? const_cast<double *>(values.data()) : nullptr, tasks, sizeof(double));
  else
    MRQ_DLB_add_param_int_range(d, 0, tasks - 1);
  MRQ_DLB_set_slave(d, empty_task);
  MRQ_DLB_exec(d);
  MRQ_DLB_delete(d);
}

template <typename Farm>
double tasks_per_second(int tasks, Farm farm) {
  MPI_Barrier(MPI_COMM_WORLD);
  const double start = MPI_Wtime();
  farm();
  MPI_Barrier(MPI_COMM_WORLD);
  return tasks / (MPI_Wtime() - start);
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  MRQ_MPI_start(&argc, &argv, &nprocs, &rank);
  const int tasks = argc > 1 ? atoi(argv[1]) : 1000000;
  const std::vector<double> values(static_cast<size_t>(tasks), 0.5);

  const double reference = tasks_per_second(tasks, [&] { reference_farm(tasks); });
  const double param = tasks_per_second(tasks, [&] { balancer_farm(tasks, false, values); });
  const double data = tasks_per_second(tasks, [&] { balancer_farm(tasks, true, values); });
  if (rank == 0) {
    printf("dlb_bench: %d processes x %d threads, %d empty tasks\n", nprocs, omp_get_max_threads(), tasks);
    printf("  reference exchange      %12.0f tasks/s\n", reference);
    printf("  balancer, range entry   %12.0f tasks/s  (%.2f of the reference)\n", param, param / reference);
    printf("  balancer, data entry    %12.0f tasks/s  (%.2f of the reference)\n", data, data / reference);
  }
  MPI_Finalize();
  return 0;
}
