// Test helper: a table of calls that must each end the process with exit status
// 1 and a given FATAL line; every row runs in a death test of its own.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct FatalCase {
  const char *name;  // shown when the row fails
  std::function<void()> call;
  const char *message;  // what the dying call writes, or a part of it
};

inline void expect_fatal_exits(const std::vector<FatalCase> &cases) {
  for (const FatalCase &c : cases)
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.name;
}
