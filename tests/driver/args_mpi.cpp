// Under mpirun: every rank parses its own command line and opens the log
// destination of its log mode; rank 0 then checks what each rank wrote where.
// With "-h" the help must end every rank with status 0 after finalising MPI,
// before the test ends.
#include <gtest/gtest.h>
#include <mpi.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "driver/args.h"
#include "support/mpi_test.h"

namespace {

std::string contents(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line_of(int rank, int size) {
  return "rank " + std::to_string(rank) + " of " + std::to_string(size) + "\n";
}

// The log file of `rank` under the set-up's naming, or "" when it has none.
std::string log_file_of(const Args *a, int rank, int size) {
  char suffix[32];
  snprintf(suffix, sizeof suffix, ".%06d", rank);
  if (a->log_mode == 1) return std::string(a->log_file) + suffix;
  if (a->log_mode == 0 && size > 1 && rank == 0) return a->log_file;
  return "";
}

bool logs_to_null(int mode, int rank) {
  if (mode == 0 || mode == 2) return rank != 0;
  return mode != 1 && mode != 3;
}

TEST(LogSetup, EveryRankLogsWhereItsModeSays) {
  const int rank = movra_test::rank(), size = movra_test::nprocs();
  std::vector<char *> argv = movra_test::command_line();
  const int argc = static_cast<int>(argv.size()) - 1;
  // The folder of the log files, given as the last argument's folder part.
  if (rank == 0) {
    const std::string prefix = argv[argc - 1];
    const size_t slash = prefix.rfind('/');
    if (slash != std::string::npos) mkdir(prefix.substr(0, slash).c_str(), 0755);
  }
  MPI_Barrier(MPI_COMM_WORLD);

  Args *a = Args_parse(argc, argv.data());
  movra::log_line("%s", line_of(rank, size).c_str());
  EXPECT_EQ(a->verbose == -1, logs_to_null(a->log_mode, rank))
      << "verbose " << a->verbose << " in log mode " << a->log_mode;
  MPI_Barrier(MPI_COMM_WORLD);
  if (rank == 0) {
    for (int r = 0; r < size; r++) {
      const std::string file = log_file_of(a, r, size);
      if (file.empty()) continue;
      EXPECT_EQ(contents(file), line_of(r, size)) << file;
    }
  }
}

}  // namespace
