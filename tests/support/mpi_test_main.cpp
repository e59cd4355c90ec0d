/*
 * Splits the command line in two, runs the tests and merges the ranks' results into one exit
 * status. main sets the file-level rank, size and argument variables before RUN_ALL_TESTS; the
 * movra_test accessors only read them, so a call during static initialisation would see the
 * defaults.
 */
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/mpi_start.h"
#include "support/mpi_test.h"

namespace {

int world_rank = 0;
int world_size = 1;
int args_left = 0;
char **args = nullptr;

// The failures of a rank other than 0, each line prefixed with the rank.
class RankFailurePrinter : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult &result) override {
    if (!result.failed()) return;
    fprintf(stderr, "rank %d: %s:%d: Failure\n%s\n", world_rank,
            result.file_name() ? result.file_name() : "?", result.line_number(), result.message());
    fflush(stderr);
  }
};

}  // namespace

namespace movra_test {

int rank() { return world_rank; }
int nprocs() { return world_size; }
int argument_count() { return args_left; }
const char *argument(int i) { return i >= 0 && i < args_left ? args[i] : ""; }
std::vector<char *> command_line() {
  std::vector<char *> argv(args, args + args_left);
  argv.push_back(nullptr);
  return argv;
}

}  // namespace movra_test

int main(int argc, char **argv) {
  MRQ_init();
  MRQ_MPI_start(&argc, &argv, &world_size, &world_rank);
  // GoogleTest sees only its own --gtest_ flags: the tests' arguments, such as a
  // program's "-h", are never taken for GoogleTest's.
  std::vector<char *> gtest_args = {argv[0]};
  std::vector<char *> test_args = {argv[0]};
  for (int i = 1; i < argc; i++)
    (strncmp(argv[i], "--gtest_", 8) == 0 ? gtest_args : test_args).push_back(argv[i]);
  int gtest_argc = static_cast<int>(gtest_args.size());
  gtest_args.push_back(nullptr);
  testing::InitGoogleTest(&gtest_argc, gtest_args.data());
  // Counted before the terminating null is added: for "prog -h --gtest_filter=A" it is 2.
  args_left = static_cast<int>(test_args.size());
  test_args.push_back(nullptr);
  // Taken after the last push_back, which may reallocate; test_args lives in main, so the pointer
  // holds while tests run.
  args = test_args.data();
  if (world_rank != 0) {
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    // Release gives up GoogleTest's ownership, hence the delete; Append hands the new listener
    // over.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new RankFailurePrinter);
  }
  int failed = RUN_ALL_TESTS() != 0;
  // Collective, so every rank must reach it before MPI_Finalize; a single 1 makes the maximum 1
  // everywhere.
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return failed;
}
