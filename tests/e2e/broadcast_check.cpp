// Runs the driver's start-up, rank 0's loading and preparation and the input
// broadcast with the given command line, then checks that every rank holds what
// rank 0 holds: the counts, q, every index and sample list and both value
// arrays (compared by checksums gathered on rank 0). Rank 0 also checks that
// its value arrays are the data sets' own and that only it holds data sets and
// the result store. Exit status 0 when every check passes on every rank.
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/mpi_start.h"
#include "core/numeric_arrays.h"
#include "data/data.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/memory_plan.h"

namespace {

// FNV-1a over the bytes of each part, in order.
struct Checksum {
  uint64_t h = 14695981039346656037ull;
  void add(const void *p, size_t bytes) {
    const unsigned char *c = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  void add_int(int v) { add(&v, sizeof v); }
  void add_list(const MRQ_IntArray *list) {
    if (!list) return add_int(-1);
    add_int(static_cast<int>(list->size));
    add(list->data, list->size * sizeof(int));
  }
};

void print_list(const char *name, const MRQ_IntArray *list) {
  if (!list) return;
  fprintf(stdout, "%s = {", name);
  for (size_t i = 0; i < list->size; ++i) fprintf(stdout, i ? ", %d" : "%d", list->data[i]);
  fprintf(stdout, "}\n");
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  int size = 1, rank = 0;
  MRQ_MPI_start(&argc, &argv, &size, &rank);
  Args *a = Args_parse(argc, argv);
  check_args(a);
  if (rank == 0) {
    read_input_files(a, &a->D, &a->Z, &a->x_list, &a->y_list, &a->z_list);
    movral1_prepare_root(a, a->D, a->Z);
  }
  movral1_broadcast_data(a, rank);

  Checksum sum;
  for (int v : {a->n, a->pD, a->pZ, a->q}) sum.add_int(v);
  for (const MRQ_IntArray *list : {a->x_list, a->y_list, a->z_list, a->cv_samples, a->final_samples})
    sum.add_list(list);
  sum.add(a->Dx, sizeof(double) * a->n * a->pD);
  sum.add(a->Zx, sizeof(double) * a->n * a->pZ);

  int failures = 0;
  if (rank == 0) {
    // The B store exists only when a result file of the run reads it.
    failures += a->Dx != a->D->X || a->Zx != a->Z->X ||
                (a->B != nullptr) != (movral1_B_row_doubles(a, movral1_method_kind(a)) > 0);
  } else {
    failures += a->D != nullptr || a->Z != nullptr || a->B != nullptr;
  }
  std::vector<uint64_t> sums(size);
  MPI_Gather(&sum.h, 1, MPI_UINT64_T, sums.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  int total = 0;
  MPI_Reduce(&failures, &total, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
  if (rank == 0) {
    for (int r = 1; r < size; ++r)
      if (sums[r] != sums[0]) {
        fprintf(stdout, "rank %d holds other data than rank 0\n", r);
        ++total;
      }
    print_list("cv_samples", a->cv_samples);
    print_list("final_samples", a->final_samples);
    fprintf(stdout, "%s: %d rank(s), %d failure(s)\n", total ? "FAILED" : "PASSED", size, total);
  }
  MPI_Bcast(&total, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return total == 0 ? 0 : 1;
}
