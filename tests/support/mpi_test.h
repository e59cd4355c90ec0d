// The GoogleTest harness of the tests run under mpirun (tests/support/mpi_test_main.cpp):
// MPI is started before the first test and finalised after the last; every rank runs
// every test. Rank 0 prints GoogleTest's report, the other ranks print their own
// failures only, each line prefixed with the rank; the program fails on every rank
// when a test failed on any rank.
//
// A case that must end the whole job (a fatal path) is a DISABLED_ test, run alone by
// its CTest test with --gtest_also_run_disabled_tests --gtest_filter=<its name>.
#pragma once

#include <vector>

namespace movra_test {

int rank();    // this process's rank in MPI_COMM_WORLD
int nprocs();  // the number of processes

// The command-line arguments but GoogleTest's own (--gtest_...) flags, which are
// the only ones GoogleTest sees: argument(0) is the program, argument(i) is ""
// past the last one.
int argument_count();
const char *argument(int i);
// The same arguments as a program's argv: argc is size() - 1, the last element NULL.
std::vector<char *> command_line();

}  // namespace movra_test
