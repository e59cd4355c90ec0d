#include "core/log.h"

#include <gtest/gtest.h>

TEST(LogStream, InitPointsAtStandardError) {
  MRQ_init();
  EXPECT_EQ(MOVRA_ERR, stderr);
}

TEST(LogStreamDeathTest, FatalPrintsTheLineAndExitsWithOne) {
  MRQ_init();
  EXPECT_EXIT(MRQ_fatal("ERROR: bad value %d.\n", 7), testing::ExitedWithCode(1), "ERROR: bad value 7\\.\n");
}
