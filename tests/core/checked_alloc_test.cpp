#include "core/checked_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/log.h"

namespace {

using testing::ExitedWithCode;

TEST(CheckedAlloc, EmptyBlocksAreNotNull) {
  for (const size_t rows : {size_t{0}, size_t{3}}) {
    void *p = movra::checked_alloc(rows, 0, sizeof(double), "f");
    EXPECT_NE(p, nullptr);
    free(p);
  }
}

TEST(CheckedAllocDeathTest, ByteCountsBeyondSizeTEndTheProcess) {
  MRQ_init();
  // rows x cols overflows; then rows x cols fits but times the value size does not.
  EXPECT_EXIT(movra::checked_alloc(SIZE_MAX / 2, 3, 1, "first"), ExitedWithCode(1),
              "^FATAL ERROR: first\\(\\): memory allocation failure.\n$");
  EXPECT_EXIT(movra::checked_alloc(size_t{1} << 31, size_t{1} << 31, sizeof(double), "second"),
              ExitedWithCode(1), "^FATAL ERROR: second\\(\\): memory allocation failure.\n$");
}

}  // namespace
