/*
 * Checks how a run ends when memory runs out: exit status 1 and one line on standard error that
 * names the step set last, if there is one. Each ending happens in an EXPECT_EXIT child, so the
 * run step, new-handler and lowered limit set there do not reach the parent process. The patterns
 * are anchored at both ends, so further output on standard error would fail them.
 */
#include "core/out_of_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/log.h"

namespace {

using testing::ExitedWithCode;

std::string temp_path(const char *name) { return testing::TempDir() + name + std::to_string(getpid()); }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

TEST(OutOfMemoryDeathTest, TheLineNamesTheStepOfTheRun) {
  MRQ_init();
  EXPECT_EXIT(
      {
        movra::set_run_step("reading the input file");
        movra::allocated(static_cast<int *>(nullptr));
      },
      ExitedWithCode(1), "^ERROR: Out of memory while reading the input file\\.\n$");
  EXPECT_EXIT(
      {
        movra::set_run_step(nullptr);
        movra::out_of_memory();
      },
      ExitedWithCode(1), "^ERROR: Out of memory\\.\n$");
  // A pointer that is not null comes back unchanged.
  int value = 3;
  EXPECT_EQ(movra::allocated(&value), &value);
}

TEST(OutOfMemoryDeathTest, AFailedNewEndsThroughTheHandler) {
  MRQ_init();
  // Calls the installed handler directly, as operator new would after a failed allocation.
  EXPECT_EXIT(
      {
        movra::set_out_of_memory_handler();
        movra::set_run_step("building the network");
        std::get_new_handler()();
      },
      ExitedWithCode(1), "^ERROR: Out of memory while building the network\\.\n$");
}

// Real exhaustion: the process's address space is capped and filled by operator new.
// Nothing of the heap is left for the line, which must come all the same.
TEST(OutOfMemoryDeathTest, ExhaustedAddressSpaceEndsWithTheLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory exceeds any address-space limit";
#else
  MRQ_init();
  // With 512 MiB of address space and 64 KiB blocks that stay owned by the vector, at most 8192
  // fit, so the endless loop has to end through the handler.
  EXPECT_EXIT(
      {
        movra::set_out_of_memory_handler();
        movra::set_run_step("running semlasso");
        struct rlimit cap;
        cap.rlim_cur = cap.rlim_max = 512u << 20;
        setrlimit(RLIMIT_AS, &cap);
        std::vector<std::unique_ptr<char[]> > blocks;
        for (;;) blocks.emplace_back(new char[1 << 16]);
      },
      ExitedWithCode(1), "^ERROR: Out of memory while running semlasso\\.\n$");
#endif
}

TEST(OutOfMemoryDeathTest, TheFileBeingWrittenIsRemovedAndTheOthersKept) {
  MRQ_init();
  const std::string done = temp_path("movra_oom_done_"), cut = temp_path("movra_oom_cut_");
  // The inner scope ends the guard on the first file before memory runs out, so that file stays;
  // the second guard is still alive, so its half-written file goes.
  EXPECT_EXIT(
      {
        movra::set_run_step("writing the coefficient files");
        {
          const movra::FileInProgress writing(done.c_str());
          fclose(fopen(done.c_str(), "w"));
        }
        FILE *fp = fopen(cut.c_str(), "w");
        const movra::FileInProgress writing(cut.c_str());
        fputs("half a row", fp);
        movra::out_of_memory();
      },
      ExitedWithCode(1), "^ERROR: Out of memory while writing the coefficient files\\.\n$");
  EXPECT_TRUE(exists(done));
  EXPECT_FALSE(exists(cut));
  std::remove(done.c_str());
}

TEST(OutOfMemoryDeathTest, ENOMEMEndsAndOtherErrorsReturn) {
  MRQ_init();
  // Runs in the test process itself, so ending on ENOENT would end the test.
  errno = ENOENT;
  movra::end_if_out_of_memory();
  EXPECT_EXIT(
      {
        movra::set_run_step("writing the network file");
        errno = ENOMEM;
        movra::end_if_out_of_memory();
      },
      ExitedWithCode(1), "^ERROR: Out of memory while writing the network file\\.\n$");
}

}  // namespace
