/*
 * Checks the working memory made for one thread's regressions: the lines logged, the starting
 * settings, the length of the arrays and the exit when an allocation fails. A ProblemView
 * describes the problem, its view goes to Buffer_new_for, and Buffer_delete frees the result. The
 * sample count n and the parent count px set the array sizes, together with dfmax, which is n / 2.
 */
#include "regression/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "workspace_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// Let an impossible allocation return NULL, as the plain allocator does, so the
// workspace reports it itself.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

std::vector<int> first_genes(int count) {
  std::vector<int> genes(count);
  for (int j = 0; j < count; ++j) genes[j] = j;
  return genes;
}

// Writing each element is what exposes a short array in a sanitizer build; i % 7 keeps the values
// small for narrow element types.
template <typename T>
void fill_whole(T *p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] = static_cast<T>(i % 7);
}

TEST(BufferNew, AllocationAndMemoryLines) {
  struct Case {
    int n, px;
    const char *mib;
  };
  // With dfmax at half the samples, the Gram rows are 50 x 1000 and 500 x 135000 doubles. The
  // first case comes to about 1,270,000 bytes, or 1.2 MiB, printed as 1.
  const Case cases[] = {
      // Predictor matrix 800,000 bytes, Gram rows 400,000, vectors about 70,000.
      {100, 1000, "1"},
      // Predictor matrix 1,080,000,000 bytes, Gram rows 540,000,000, vectors
      // 8,664,016, solver block 2,016,000 (500 x 500 + 4 x 500 doubles), record a few
      // hundred: 1,630,680,xxx bytes, 1,555 MiB (the pages are never touched).
      {1000, 135000, "1,555"},
  };
  for (const Case &c : cases) {
    ProblemView pa(c.n, {}, first_genes(c.px));
    pa.view.verbose = 0;
    const std::string log = logged([&] { Buffer_delete(Buffer_new_for(&pa.view)); });
    EXPECT_EQ(log, std::string("Allocating thread local working memory.\n  Memory allocated: ") + c.mib +
                       " [MiB].\n");
  }
}

TEST(BufferNew, ThreadsMakingWorkspacesAtOnceWriteWholeLines) {
  ProblemView pa(10, {}, first_genes(5));
  pa.view.verbose = 0;
  constexpr int kThreads = 8, kEach = 40;
  // The schedule deals iterations out in turn, 40 to each of 8 threads. Lines of different threads
  // may alternate, so the test counts 320 of each kind and ignores their order; what it rejects is
  // a line mixed with another.
  const std::string log = logged([&] {
#pragma omp parallel for num_threads(kThreads) schedule(static, 1)
    for (int i = 0; i < kThreads * kEach; ++i) Buffer_delete(Buffer_new_for(&pa.view));
  });
  std::istringstream lines(log);
  int allocating = 0, memory = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Allocating thread local working memory.")
      ++allocating;
    else if (line == "  Memory allocated: 0 [MiB].")
      ++memory;
    else
      ADD_FAILURE() << "broken line: \"" << line << "\"";
  }
  EXPECT_EQ(allocating, kThreads * kEach);
  EXPECT_EQ(memory, kThreads * kEach);
}

// Here verbose keeps the value ProblemView gives it; the tests that expect lines set it to 0.
TEST(BufferNew, SilentOnRanksWithoutALog) {
  ProblemView pa(100, {}, first_genes(10));
  EXPECT_EQ(logged([&] { Buffer_delete(Buffer_new_for(&pa.view)); }), "");
}

// dfmax rounds n / 2 down and is not capped by px: 101 samples with one parent still give 50. Zero
// samples or zero parents must work too.
TEST(BufferNew, SettingsAndArraysSizedForTheLargestRegression) {
  struct Case {
    int n, px, list_type, dfmax;
  };
  const Case cases[] = {{0, 4, 0, 0}, {1, 0, 3, 0}, {7, 3, 3, 3}, {100, 50, 2, 50}, {101, 1, 1, 50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " px=" << c.px << " list_type=" << c.list_type);
    ProblemView pa(c.n, {}, first_genes(c.px));
    pa.view.list_type = c.list_type;
    Buffer *b = Buffer_new_for(&pa.view);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dfmax, c.dfmax);
    // A path of 100 penalties has 99 steps, so a last penalty of 0.1 times the first needs a ratio
    // of 0.1^(1/99), about 0.977.
    EXPECT_EQ(b->nlambda, 100);
    EXPECT_EQ(b->eval_type, 1);
    EXPECT_EQ(b->eval, &lasso_eval_AICC);
    // The last penalty of a path is lambda_min_ratio times the first.
    EXPECT_NEAR(std::pow(b->ratio, 99), 0.1, 1e-14);
    for (int j = 0; j < c.px; ++j) EXPECT_EQ(b->pf[j], 1.0);

    // Every array takes its full length (the sanitizer build catches a short one).
    const size_t n = c.n, px = c.px, df = c.dfmax;
    fill_whole(b->X, n * px);
    fill_whole(b->y, n);
    fill_whole(b->w, n);
    fill_whole(b->idx, n);
    fill_whole(b->best_active, df);
    fill_whole(b->active, df);
    fill_whole(b->G, df * px);
    for (double *v : {b->best_beta, b->xr, b->xx, b->lam, b->beta}) fill_whole(v, px);
    fill_whole(b->work, lasso_work_size(c.px, c.dfmax));
    fill_whole(b->idx_of, px);
    fill_whole(b->columns, px);
    fill_whole(b->result, px + 2);

    // The three lists exist for list_type 3 alone and start empty; for the other types
    // Buffer_delete has to cope with null ones.
    if (c.list_type == 3) {
      ASSERT_NE(b->list_parents, nullptr);
      ASSERT_NE(b->list_coefs, nullptr);
      ASSERT_NE(b->list_starts, nullptr);
      EXPECT_EQ(b->list_parents->size, 0u);
      EXPECT_EQ(b->list_coefs->size, 0u);
      EXPECT_EQ(b->list_starts->size, 0u);
    } else {
      EXPECT_EQ(b->list_parents, nullptr);
      EXPECT_EQ(b->list_coefs, nullptr);
      EXPECT_EQ(b->list_starts, nullptr);
    }
    Buffer_delete(b);
  }
}

TEST(BufferNew, PenaltyRatioFollowsTheSetting) {
  ProblemView pa(10, {}, first_genes(2));
  pa.view.lambda_min_ratio = 0.01;
  Buffer *b = Buffer_new_for(&pa.view);
  EXPECT_NEAR(std::pow(b->ratio, 99), 0.01, 1e-15);
  Buffer_delete(b);
}

TEST(BufferNewDeathTest, AFailedAllocationNamesTheBytesAskedFor) {
  // INT_MAX samples by 100000 parents: 1.7e15 bytes, beyond any address space.
  ProblemView pa(INT_MAX, {}, first_genes(100000));
  // The cast comes first so that the product is formed in size_t, as 32 bits would wrap. The
  // message must give 1,717,986,917,600,000 bytes, without separators.
  const size_t bytes = static_cast<size_t>(INT_MAX) * 100000u * sizeof(double);
  EXPECT_EXIT(
      Buffer_new_for(&pa.view), testing::ExitedWithCode(1),
      "ERROR: Failed to allocate " + std::to_string(bytes) + " bytes of thread local working memory\\.");
}

}  // namespace
