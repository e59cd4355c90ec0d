// Runs the driver's start-up, rank 0's loading and preparation and the input
// broadcast with the given command line, then checks that every rank holds what
// rank 0 holds: the counts, q, every index and sample list and both value
// arrays (compared by checksums gathered on rank 0). Rank 0 also checks that
// its value arrays are the data sets' own and that only it holds data sets and
// the result store. The lists of samples are printed for the test to read.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "data/data.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/memory_plan.h"
#include "support/mpi_test.h"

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

TEST(InputBroadcast, EveryRankHoldsRankZerosInput) {
  const int rank = movra_test::rank(), size = movra_test::nprocs();
  std::vector<char *> argv = movra_test::command_line();
  Args *a = Args_parse(static_cast<int>(argv.size()) - 1, argv.data());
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

  if (rank == 0) {
    EXPECT_EQ(a->Dx, a->D->X);
    EXPECT_EQ(a->Zx, a->Z->X);
    // The B store exists only when a result file of the run reads it.
    EXPECT_EQ(a->B != nullptr, movral1_B_row_doubles(a, movral1_method_kind(a)) > 0);
  } else {
    EXPECT_EQ(a->D, nullptr);
    EXPECT_EQ(a->Z, nullptr);
    EXPECT_EQ(a->B, nullptr);
  }
  std::vector<uint64_t> sums(size);
  MPI_Gather(&sum.h, 1, MPI_UINT64_T, sums.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  if (rank == 0) {
    for (int r = 1; r < size; ++r)
      EXPECT_EQ(sums[r], sums[0]) << "rank " << r << " holds other data than rank 0";
    print_list("cv_samples", a->cv_samples);
    print_list("final_samples", a->final_samples);
  }
}

}  // namespace
