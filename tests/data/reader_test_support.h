// Test helpers: a scratch folder for small input files written by a test, a
// reader fixture on top of it, and views of data-set contents.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "data/data.h"

class ScratchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    MRQ_init();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("movra_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes text to a file of that name in the scratch folder; returns its path.
  std::string file(const std::string &name, const std::string &text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string path(const std::string &name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
};

using Names = std::vector<std::string>;
using Values = std::vector<double>;

inline Values values(const MRQ_Data *d) { return {d->X, d->X + static_cast<size_t>(d->n) * d->p}; }
inline std::vector<int> ints(const MRQ_IntArray *a) { return {a->data, a->data + a->size}; }
inline Names strings(const MRQ_StrArray *a) {
  Names out;
  for (size_t i = 0; i < MRQ_StrArray_size(a); i++) out.emplace_back(MRQ_StrArray_get(a, i));
  return out;
}

// A reader test: writes text to a file, reads it with the reader and keeps the log.
template <MRQ_Data *(*Reader)(const char *, MRQ_KeyValues *)>
class ReaderTest : public ScratchFiles {
 protected:
  MRQ_Data *read(const std::string &text, const char *args = nullptr, const std::string &name = "in.txt") {
    const std::string p = file(name, text);
    MRQ_KeyValues *kv = args == nullptr ? nullptr : MRQ_KeyValues_parse(args);
    testing::internal::CaptureStderr();
    MRQ_Data *d = Reader(p.c_str(), kv);
    log_ = testing::internal::GetCapturedStderr();
    if (kv != nullptr) MRQ_KeyValues_delete(kv);
    return d;
  }

  // One bad input: its text, reader arguments and the error line ("%p" stands
  // for the file's path).
  struct ErrorCase {
    const char *what;
    std::string text;
    const char *args;
    std::string message;
  };

  // Each case must end the process with status 1 and its error line.
  template <size_t N>
  void expect_errors(const ErrorCase (&cases)[N]) {
    for (const ErrorCase &c : cases) {
      SCOPED_TRACE(c.what);
      const std::string p = file("bad.txt", c.text);
      std::string message = c.message;
      const size_t at = message.find("%p");
      if (at != std::string::npos) message.replace(at, 2, p);
      EXPECT_EXIT(
          {
            MRQ_KeyValues *kv = c.args == nullptr ? nullptr : MRQ_KeyValues_parse(c.args);
            Reader(p.c_str(), kv);
          },
          testing::ExitedWithCode(1), testing::HasSubstr(message));
    }
  }

  std::string log_;
};
