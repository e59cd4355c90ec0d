// Times the two estimation methods on the example data, the settings held as
// the run driver holds them after the input broadcast (every gene a parent).
//   methods_bench [edf file] [threads]      (default examples/all-200x128.edf, 14)
// In one process:
//   semlasso: the whole run (every gene a target) with 1 thread and with
//     `threads`, and the speed-up;
//   vkplasso: tasks per second of both balancer runs for 3 targets, 3
//     modulators and the default bandwidths (5/6 of the tasks are the
//     cross-validation's) with 1, 2, 4, 8 and `threads` computing threads, and
//     the parallel efficiency against 1 thread.
// Under mpirun (e.g. -np 3 or -np 5 with OMP_NUM_THREADS=3) it times that
// vkplasso run once with the job's shape and prints the rate per computing
// thread.
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log.h"
#include "core/mpi_start.h"
#include "core/numeric_arrays.h"
#include "data/data.h"
#include "data/edf.h"
#include "driver/args.h"
#include "driver/sem_lasso.h"
#include "driver/vkp_lasso.h"
#include "regression/normalize.h"

namespace {

int rank = 0, nprocs = 1;

MRQ_IntArray *range_list(int from, int to) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int g = from; g < to; ++g) MRQ_IntArray_add(a, g);
  return a;
}

Args *prepared_args(const MRQ_Data *d, int targets, int modulators) {
  Args *a = Args_new();
  a->verbose = -1;
  a->n = d->n;
  a->pD = a->pZ = d->p;
  size_t values = static_cast<size_t>(d->n) * d->p;
  a->Dx = static_cast<double *>(malloc(values * sizeof(double)));
  a->Zx = static_cast<double *>(malloc(values * sizeof(double)));
  std::copy(d->X, d->X + values, a->Dx);
  std::copy(d->X, d->X + values, a->Zx);
  normalize(a->n, a->pD, a->Dx);
  scaling(a->n, a->pZ, a->Zx);
  a->x_list = range_list(0, d->p);
  a->y_list = range_list(0, targets);
  a->z_list = range_list(targets, targets + modulators);
  a->H = MRQ_DoubleArray_new();
  for (double h : {0.01, 0.03, 0.05, 0.1, 0.2}) MRQ_DoubleArray_add(a->H, h);
  if (rank == 0) {
    a->B = static_cast<double **>(malloc(sizeof(double *) * targets));
    for (int i = 0; i < targets; ++i)
      a->B[i] = static_cast<double *>(calloc(static_cast<size_t>(a->n) * d->p, sizeof(double)));
  }
  return a;
}

// Seconds of the faster of two method runs (the machine may be shared);
// *tasks receives the task count of a run.
double timed(void (*method)(Args *), const MRQ_Data *d, int targets, int modulators, int *tasks) {
  double best = 0.0;
  for (int repeat = 0; repeat < 2; ++repeat) {
    Args *a = prepared_args(d, targets, modulators);
    MPI_Barrier(MPI_COMM_WORLD);
    double t0 = MPI_Wtime();
    method(a);
    MPI_Barrier(MPI_COMM_WORLD);
    double s = MPI_Wtime() - t0;
    *tasks = a->total_tasks;
    if (repeat == 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  MRQ_MPI_start(&argc, &argv, &nprocs, &rank);
  const char *path = argc > 1 ? argv[1] : "examples/all-200x128.edf";
  int threads = argc > 2 ? atoi(argv[2]) : 14;
  MRQ_Data *d = MRQ_EDF_read_file(path, nullptr);
  if (d == nullptr) MRQ_fatal("ERROR: Cannot read %s\n", path);
  FILE *quiet = fopen("/dev/null", "w");
  FILE *out = stdout;
  MOVRA_ERR = quiet;
  int tasks = 0;

  if (nprocs > 1) {
    double s = timed(movral1_vkp_lasso, d, 3, 3, &tasks);
    int workers = (nprocs - 1) * omp_get_max_threads();
    if (rank == 0)
      fprintf(out,
              "vkplasso, %d processes x %d threads: %d tasks in %.3f s = %.1f tasks/s, %.1f per computing "
              "thread\n",
              nprocs, omp_get_max_threads(), tasks, s, tasks / s, tasks / s / workers);
    MPI_Finalize();
    return 0;
  }

  omp_set_num_threads(1);
  double one = timed(movral1_sem_lasso, d, d->p, 1, &tasks);
  omp_set_num_threads(threads);
  double many = timed(movral1_sem_lasso, d, d->p, 1, &tasks);
  fprintf(out, "semlasso, %d targets: 1 thread %.3f s, %d threads %.3f s, speed-up %.2f\n", tasks, one,
          threads, many, one / many);

  double base_rate = 0.0;
  std::vector<int> counts = {1, 2, 4, 8};
  if (threads > 8) counts.push_back(threads);
  for (int t : counts) {
    omp_set_num_threads(t);
    double s = timed(movral1_vkp_lasso, d, 3, 3, &tasks);
    double rate = tasks / s;
    if (t == 1) base_rate = rate;
    fprintf(out, "vkplasso, %2d threads: %d tasks in %.3f s = %.1f tasks/s, efficiency %.0f%%\n", t, tasks, s,
            rate, 100.0 * rate / (t * base_rate));
  }
  MPI_Finalize();
  return 0;
}
