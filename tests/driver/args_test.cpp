#include "driver/args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"

namespace {

TEST(ArgsNew, Defaults) {
  Args *a = Args_new();
  EXPECT_EQ(a->input_file, nullptr);
  EXPECT_STREQ(a->input_type, "edf");
  EXPECT_STREQ(a->Z_type, "edf");
  EXPECT_STREQ(a->method, "vkplasso");
  EXPECT_STREQ(a->log_file, "log");
  EXPECT_EQ(a->x_col, 1);
  EXPECT_EQ(a->y_col, 1);
  EXPECT_EQ(a->z_col, 1);
  EXPECT_EQ(a->list_suffix, 1);
  EXPECT_EQ(a->q, 1);
  EXPECT_EQ(a->start_id, -1);
  EXPECT_EQ(a->job_size, -1);
  EXPECT_DOUBLE_EQ(a->lambda_min_ratio, 0.1);
  EXPECT_EQ(a->log_mode, 0);
  EXPECT_EQ(a->verbose, 0);
  EXPECT_EQ(a->list_type, 0);
  EXPECT_EQ(a->H, nullptr);
  EXPECT_EQ(a->G, nullptr);
  EXPECT_EQ(a->list_fp, nullptr);
  EXPECT_EQ(a->total_tasks, 0);
  EXPECT_EQ(a->n, 0);
}

// Runs the log set-up in a scratch folder and tells where MOVRA_ERR went.
class LogSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("movra_log_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    saved_ = MOVRA_ERR;
  }
  void TearDown() override {
    if (MOVRA_ERR != saved_ && MOVRA_ERR != stderr) fclose(MOVRA_ERR);
    MOVRA_ERR = saved_;
    std::filesystem::remove_all(dir_);
  }
  Args *args(int mode, const std::string &prefix) {
    Args *a = Args_new();
    a->log_mode = mode;
    a->log_file = strdup((dir_ / prefix).c_str());
    return a;
  }
  std::string written(const std::string &name) {
    fflush(MOVRA_ERR);
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  FILE *saved_ = nullptr;
};

struct LogCase {
  int mode, rank, size;
  const char *file;  // file that receives the log; "" for standard error, "null" for the null device
};

TEST_F(LogSetup, EveryModeOpensItsDestination) {
  const LogCase cases[] = {
      {0, 0, 1, ""},
      {0, 0, 4, "run1"},
      {0, 3, 4, "null"},
      {1, 0, 1, "run1.000000"},
      {1, 12, 16, "run1.000012"},
      {2, 0, 4, ""},
      {2, 2, 4, "null"},
      {3, 0, 4, ""},
      {3, 1, 4, ""},
      {7, 0, 1, "null"},
      {7, 0, 4, "null"},
      {-1, 2, 4, "null"},
  };
  for (const LogCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rank " << c.rank << " size " << c.size);
    Args *a = args(c.mode, "run1");
    a->verbose = 3;
    Args_open_log(a, c.rank, c.size);
    const std::string file = c.file;
    if (file.empty()) {
      EXPECT_EQ(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, 3);
    } else if (file == "null") {
      ASSERT_NE(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, -1);
      EXPECT_TRUE(std::filesystem::is_empty(dir_));
    } else {
      ASSERT_NE(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, 3);
      fprintf(MOVRA_ERR, "hello %d\n", c.rank);
      EXPECT_EQ(written(file), "hello " + std::to_string(c.rank) + "\n");
    }
    if (MOVRA_ERR != stderr) fclose(MOVRA_ERR);
    MOVRA_ERR = saved_;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
}

TEST_F(LogSetup, ExistingLogFileIsEmptied) {
  { std::ofstream(dir_ / "log") << "old contents\n"; }
  Args *a = args(0, "log");
  Args_open_log(a, 0, 2);
  EXPECT_EQ(written("log"), "");
}

TEST_F(LogSetup, UnopenableLogFileIsAnError) {
  Args *a = args(1, "missing/run");
  const std::string expected =
      "ERROR: Cannot open log file: " + (dir_ / "missing/run").string() + ".000003\n";
  EXPECT_EXIT(Args_open_log(a, 3, 4), testing::ExitedWithCode(1), testing::HasSubstr(expected));
}

}  // namespace
