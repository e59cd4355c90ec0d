#include "driver/driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/gene_lists.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "data/data.h"

namespace {

// What a function prints on MOVRA_ERR.
template <class Run>
std::string logged(Run run) {
  char *text = nullptr;
  size_t length = 0;
  FILE *saved = MOVRA_ERR;
  MOVRA_ERR = open_memstream(&text, &length);
  run();
  fclose(MOVRA_ERR);
  MOVRA_ERR = saved;
  std::string result(text, length);
  free(text);
  return result;
}

TEST(ClosingLines, TaskRateOverTheWholeRun) {
  Args *a = Args_new();
  a->total_tasks = 10;
  EXPECT_EQ(logged([&] { movral1_print_closing_lines(a, 4.0); }),
            "All the calculations finished. [Total tasks = 10]\n"
            "All time: 0 day 00 hour 00 min 04 sec\n"
            "X-ALL-TIME:\t4.000000\n"
            "Tasks/sec:\t2.500000\n");
}

TEST(ClosingLines, DryRunPredictionHasNoNewline) {
  Args *a = Args_new();
  a->total_tasks = 3600000;
  a->dryrun = 1;
  a->dryrun_time = 100;
  EXPECT_EQ(logged([&] { movral1_print_closing_lines(a, 90061.4); }),
            "All the calculations finished. [Total tasks = 3600000]\n"
            "All time: 1 day 01 hour 01 min 01 sec\n"
            "X-ALL-TIME:\t90061.400000\n"
            "DRY RUN PRIDICTED TIME: 0 day 10 hour 00 min 00 sec");
  // Up to 10^15 seconds go through the day printer; more do not fit it.
  a->dryrun_time = 4e-9;  // 9 x 10^14 seconds
  EXPECT_THAT(logged([&] { movral1_print_closing_lines(a, 0.4); }),
              testing::EndsWith("DRY RUN PRIDICTED TIME: 10416666666 day 16 hour 00 min 00 sec"));
  a->dryrun_time = 1e-300;
  EXPECT_THAT(logged([&] { movral1_print_closing_lines(a, 0.4); }),
              testing::EndsWith("X-ALL-TIME:\t0.400000\nDRY RUN PRIDICTED TIME: more than 10^15 sec"));
  a->dryrun_time = 0.0;
  EXPECT_EQ(logged([&] { movral1_print_closing_lines(a, 0.4); }),
            "All the calculations finished. [Total tasks = 3600000]\n"
            "All time: 0 day 00 hour 00 min 00 sec\n"
            "X-ALL-TIME:\t0.400000\n");
}

// A data set of p genes by n samples whose values are all v.
MRQ_Data *filled_data(int p, int n, double v) {
  MRQ_Data *d = MRQ_Data_new();
  d->p = p;
  d->n = n;
  d->X = static_cast<double *>(malloc(sizeof(double) * p * n));
  for (int i = 0; i < p * n; ++i) d->X[i] = v;
  d->Y = d->X;
  return d;
}

TEST(PrepareRoot, StandardisesAndScalesInPlace) {
  Args *a = Args_new();
  MRQ_Data *D = filled_data(1000, 100, 7.0);
  MRQ_Data *Z = filled_data(3, 100, 2.0);
  a->x_list = first_genes(1000);
  a->y_list = first_genes(3);
  const std::string log = logged([&] { movral1_prepare_root(a, D, Z); });
  EXPECT_EQ(log.rfind("Performing the normalization of the input data.\n", 0), 0u);
  EXPECT_EQ(a->n, 100);
  EXPECT_EQ(a->pD, 1000);
  EXPECT_EQ(a->pZ, 3);
  EXPECT_EQ(a->Dx, D->X);  // the data sets' own arrays, changed in place
  EXPECT_EQ(a->Zx, Z->X);
  EXPECT_EQ(a->Dx[12345], 0.0);  // constant genes standardise to zeros
  EXPECT_EQ(a->Zx[250], 2.0);    // and scale to themselves
}

// The B store holds what the method writes: px doubles per target for semlasso,
// n x px for vkplasso, and exists only when a result file reads it (dry runs
// alike). The memory line prints py * 8 + py * row * 8 bytes in whole MiB.
TEST(PrepareRoot, ResultStoreHoldsWhatTheMethodWrites) {
  constexpr int n = 100, px = 1000, py = 300;
  constexpr uint64_t kernel_row = static_cast<uint64_t>(n) * px;
  const struct {
    const char *method;
    bool B, csml, dryrun;
    uint64_t row;  // doubles per target row, 0: no store
  } cases[] = {
      {"vkplasso", true, false, false, kernel_row}, {"vkplasso", false, true, false, 0},
      {"vkplasso", false, false, false, 0},         {"VKPlasso", true, false, true, kernel_row},
      {"semlasso", true, false, false, px},         {"semlasso", false, true, false, px},
      {"semlasso", false, false, false, 0},         {"SemLasso", false, true, true, px},
      {"semlasso", true, true, true, px},           {"nomethod", true, true, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.B ? " -B" : "") + (c.csml ? " --out-CSML" : "") +
                 (c.dryrun ? " --dryrun" : ""));
    Args *a = Args_new();
    a->method = strdup(c.method);
    a->B_prefix = c.B ? strdup("coef") : nullptr;
    a->csml_file = c.csml ? strdup("net.xml") : nullptr;
    a->dryrun = c.dryrun;
    MRQ_Data *D = filled_data(px, n, 1.0);
    a->x_list = first_genes(px);
    a->y_list = first_genes(py);
    const std::string log = logged([&] { movral1_prepare_root(a, D, D); });
    const uint64_t bytes = c.row == 0 ? 0 : py * sizeof(double *) + py * c.row * sizeof(double);
    EXPECT_NE(
        log.find("Allocating memory for the final results: " + std::to_string(bytes >> 20) + " [MiB].\n"),
        std::string::npos)
        << log;
    if (c.row == 0) {
      EXPECT_EQ(a->B, nullptr);
      continue;
    }
    ASSERT_NE(a->B, nullptr);
    for (int i = 0; i < py; ++i) {
      ASSERT_EQ(a->B[i], a->B[0] + i * c.row) << "row " << i;
      EXPECT_EQ(a->B[i][0], 0.0);
      EXPECT_EQ(a->B[i][c.row - 1], 0.0);
    }
  }
}

TEST(PrepareRoot, SmallResultStoreReportsZeroMiB) {
  Args *a = Args_new();
  a->B_prefix = strdup("coef");
  MRQ_Data *D = filled_data(1000, 100, 1.0);
  a->x_list = first_genes(1000);
  a->y_list = first_genes(1);
  // 8 + 100 * 1000 * 8 = 800,008 bytes: below one MiB.
  EXPECT_NE(logged([&] { movral1_prepare_root(a, D, D); }).find("final results: 0 [MiB].\n"),
            std::string::npos);
  EXPECT_NE(a->B, nullptr);
}

}  // namespace
