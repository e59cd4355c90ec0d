/*
 * Checks where fatal messages go. They are written to the stream MOVRA_ERR and also reach standard
 * error when that stream is something else, without appearing twice when both are the same.
 * MRQ_fatal then exits with 1, while MRQ_print_fatal returns to its caller.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(LogStream, InitPointsAtStandardError) {
  MRQ_init();
  EXPECT_EQ(MOVRA_ERR, stderr);
}

TEST(LogStreamDeathTest, FatalPrintsTheLineAndExitsWithOne) {
  MRQ_init();
  // The log is standard error: the line appears once.
  EXPECT_EXIT(MRQ_fatal("ERROR: bad value %d.\n", 7), testing::ExitedWithCode(1),
              "^ERROR: bad value 7\\.\n$");
}

TEST(LogStreamDeathTest, FatalLinesReachStandardErrorWhenTheLogGoesElsewhere) {
  const std::string path = testing::TempDir() + "movra_fatal_log_" + std::to_string(getpid());
  EXPECT_EXIT(
      {
        MOVRA_ERR = fopen(path.c_str(), "w");
        MRQ_fatal("ERROR: first line\n  second line %s\n", "of it");
      },
      testing::ExitedWithCode(1), "^ERROR: first line\n  second line of it\n$");
  // The child process wrote this file, and its exit flushed the stream; MOVRA_ERR in this process
  // was not changed.
  std::ifstream in(path);
  std::stringstream logged;
  logged << in.rdbuf();
  EXPECT_EQ(logged.str(), "ERROR: first line\n  second line of it\n");
  std::remove(path.c_str());
  // The null device of a worker rank alike.
  EXPECT_EXIT(
      {
        MOVRA_ERR = fopen("/dev/null", "w");
        MRQ_print_fatal("FATAL ERROR: %d\n", 3);
        abort();
      },
      testing::KilledBySignal(SIGABRT), "^FATAL ERROR: 3\n$");
}
