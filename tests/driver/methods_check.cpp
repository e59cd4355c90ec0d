// Runs the two estimation methods in-process on a small synthetic data set,
// under whatever mpirun shape CTest gives (1 process with 1 or 8 threads, 2 or
// 4 processes), and checks on rank 0 what they produced against a reference
// recomputed here from the kernel, preparation and solver functions:
// - the selected bandwidth of every (target, modulator) has the smallest mean
//   leave-one-out squared error, the prediction being computed by this test;
// - every coefficient in the B store, the coefficient-matrix files and every
//   list record (all four types, every process's file) equals the solver's
//   answer on that regression's prepared problem.
// Being compared to a shape-free reference, the results are also the same for
// every process and thread count.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "data/data.h"
#include "data/edf.h"
#include "driver/args.h"
#include "driver/result_files.h"
#include "driver/sem_lasso.h"
#include "driver/vkp_lasso.h"
#include "regression/buffer.h"
#include "regression/kernel_weights.h"
#include "regression/lasso.h"
#include "regression/normalize.h"
#include "regression/prepare.h"
#include "support/mpi_test.h"

namespace fs = std::filesystem;

namespace {

using movra_test::nprocs;
using movra_test::rank;

// The run folder, named by rank 0, shared by every rank; removed when every test
// passed on every rank, kept for a look otherwise.
fs::path out_root;

class RunFolder : public testing::Environment {
  void SetUp() override {
    char dir[256] = {0};
    if (rank() == 0) snprintf(dir, sizeof dir, "methods_check_out.%d", static_cast<int>(getpid()));
    MPI_Bcast(dir, sizeof dir, MPI_CHAR, 0, MPI_COMM_WORLD);
    out_root = fs::absolute(dir);
  }
  void TearDown() override {
    int failed = testing::UnitTest::GetInstance()->Passed() ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (rank() == 0 && failed == 0) fs::remove_all(out_root);
  }
};
testing::Environment *const kRunFolder = testing::AddGlobalTestEnvironment(new RunFolder);

constexpr int kSamples = 24;
constexpr int kGenes = 8;
// Bandwidth errors are means summed in the order results arrive; two means of
// the same squared errors agree to far better than this.
constexpr double kErrorTolerance = 1e-9;

MRQ_IntArray *ints(std::initializer_list<int> values) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int v : values) MRQ_IntArray_add(a, v);
  return a;
}

// Raw expression values, gene-major (gene g, sample s at g * n + s).
struct Expression {
  int n, genes;
  std::vector<double> values;
};

// Genes 0-2 and 5 are noise; 3 depends on 0 with a sign set by the modulator
// gene 6 and on 1; 4 on 2 and 0; 7 on 3. Every rank makes the same values.
Expression synthetic_expression() {
  std::mt19937 gen(20261221);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> x(kGenes * kSamples);
  auto at = [&](int g, int s) -> double & { return x[g * kSamples + s]; };
  for (int s = 0; s < kSamples; ++s) {
    for (int g : {0, 1, 2, 5}) at(g, s) = normal(gen);
    at(6, s) = uniform(gen);
    at(3, s) = at(0, s) * (at(6, s) > 0.5 ? 1.0 : -1.0) + 0.5 * at(1, s) + 0.2 * normal(gen);
    at(4, s) = 0.7 * at(2, s) - 0.4 * at(0, s) + 0.3 * normal(gen);
    at(7, s) = 0.6 * at(3, s) + 0.4 * normal(gen);
  }
  return {kSamples, kGenes, x};
}

// The example data set: 200 genes of 128 samples.
Expression example_expression() {
  MRQ_Data *d = MRQ_EDF_read_file(MOVRA_EXAMPLE, nullptr);
  if (d == nullptr) MRQ_fatal("ERROR: Cannot read %s\n", MOVRA_EXAMPLE);
  Expression e{d->n, d->p, std::vector<double>(d->X, d->X + static_cast<size_t>(d->n) * d->p)};
  MRQ_Data_delete(d);
  return e;
}

MRQ_IntArray *all_genes(int genes) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int g = 0; g < genes; ++g) MRQ_IntArray_add(a, g);
  return a;
}

struct RunSettings {
  const char *name;
  MRQ_IntArray *z_list;
  MRQ_IntArray *y_list = ints({3, 4, 7});
  MRQ_IntArray *x_list = nullptr;  // null: every gene is a parent candidate
  int list_type = 0;
  bool with_B = false;
  bool fix_cv_mui = false;
  bool fix_final_mui = false;
  bool fix_final_z = false;
  MRQ_IntArray *cv_samples = nullptr;
  MRQ_IntArray *final_samples = nullptr;
};

// The Args record a run of the driver would hold after the input broadcast.
Args *make_args(const RunSettings &s, const Expression &e = synthetic_expression()) {
  Args *a = Args_new();
  a->n = e.n;
  a->pD = a->pZ = e.genes;
  a->Dx = new double[e.values.size()];
  a->Zx = new double[e.values.size()];
  std::copy(e.values.begin(), e.values.end(), a->Dx);
  std::copy(e.values.begin(), e.values.end(), a->Zx);
  normalize(e.n, e.genes, a->Dx);
  scaling(e.n, e.genes, a->Zx);
  a->x_list = s.x_list != nullptr ? s.x_list : all_genes(e.genes);
  a->y_list = s.y_list;
  a->z_list = s.z_list;
  a->H = MRQ_DoubleArray_new();
  // A narrow, a wide and a middle kernel: the pairs of this data pick each of
  // them, so a selection that always kept the first or the last would fail.
  for (double h : {0.05, 10.0, 0.2}) MRQ_DoubleArray_add(a->H, h);
  a->list_type = s.list_type;
  a->fix_cv_mui = s.fix_cv_mui;
  a->fix_final_mui = s.fix_final_mui || s.fix_final_z;
  a->fix_final_z = s.fix_final_z;
  a->cv_samples = s.cv_samples;
  a->final_samples = s.final_samples;
  fs::path dir = out_root / s.name;
  a->list_prefix = strdup((dir / "list").c_str());
  if (s.with_B) a->B_prefix = strdup((dir / "coef").c_str());
  if (rank() == 0) {
    fs::create_directories(dir);
    size_t row = static_cast<size_t>(e.n) * a->x_list->size;
    a->B = new double *[a->y_list->size];
    for (size_t i = 0; i < a->y_list->size; ++i) a->B[i] = new double[row]();
  }
  MPI_Barrier(MPI_COMM_WORLD);
  return a;
}

std::vector<std::string> lines_of(const fs::path &p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string format(const char *fmt, auto... v) {
  char buf[256];
  snprintf(buf, sizeof buf, fmt, v...);
  return buf;
}

// The parent-list positions that are columns of a regression, in column order.
std::vector<int> column_positions(int px, int pos_y, int pos_z) {
  std::vector<int> cols;
  for (int j = 0; j < px; ++j)
    if (j != pos_y && j != pos_z) cols.push_back(j);
  return cols;
}

bool kept(double v) { return std::fabs(v) > 1e-05; }

// Every record file of the run: rank 0's file holds only the balancer's task
// index lines when several processes ran, which are checked and set apart.
std::vector<fs::path> record_files(const Args *a, size_t index_lines) {
  std::vector<fs::path> files;
  for (int r = 0; r < nprocs(); ++r) {
    fs::path p = movral1_list_file_name(a, r);
    if (nprocs() > 1 && r == 0) {
      std::vector<std::string> idx = lines_of(p);
      EXPECT_EQ(idx.size(), index_lines) << "task index lines of " << p;
      for (const auto &l : idx) {
        int src = -1, thread = -1;
        EXPECT_EQ(sscanf(l.c_str(), "%d\t%d", &src, &thread), 2) << l;
        EXPECT_GE(src, 1) << l;
      }
      continue;
    }
    files.push_back(p);
  }
  return files;
}

// One regression's coefficients in column order with the positions left out.
struct Fit {
  int pos_y, pos_z;
  std::vector<double> coef;
};

class Methods : public ::testing::Test {
 protected:
  // Each rank logs into the run folder, where a failed run leaves its lines.
  void SetUp() override {
    fs::create_directories(out_root);
    MOVRA_ERR = fopen((out_root / format("log.%d", rank())).c_str(), "a");
  }
  void TearDown() override {
    fclose(MOVRA_ERR);
    MOVRA_ERR = stderr;
  }
};

// ---------------------------------------------------------------- semlasso

Fit sem_reference(Args *a, Buffer *b, int y) {
  int p = 0;
  int pos_y = prepare_sem_data(a, b, y, &p);
  Fit f{pos_y, -1, std::vector<double>(p, std::nan(""))};
  lasso_select(Buffer_problem(b, a->n, p, a->n), Buffer_lasso(b), {f.coef.data(), nullptr, nullptr});
  return f;
}

// Lasso optimality of one target's coefficients by parent position, on centred
// columns and response computed here: with g_j the inner product of column j
// with the residual, one penalty lambda has g_j = lambda * sign(b_j) for every
// non-zero coefficient and |g_j| <= lambda for every other. The solver stops
// once no coefficient moves by more than 1e-05 times its column length
// (sqrt(n) for standardised genes) in a sweep, so g_j may lag by about
// |x_j| |x_k| 1e-05 sqrt(n) = 1e-05 n^1.5 for each variable k still moving
// (0.014 for n = 128; the largest miss seen on the example data is 0.025). The
// tolerance 1e-03 n (0.128 there) leaves five times that.
void expect_lasso_optimal(const Args *a, int y, const double *coef) {
  int n = a->n, px = static_cast<int>(a->x_list->size);
  auto centred = [&](int g) {
    std::vector<double> v(a->Dx + static_cast<size_t>(g) * n, a->Dx + static_cast<size_t>(g + 1) * n);
    double mean = std::accumulate(v.begin(), v.end(), 0.0) / n;
    for (double &x : v) x -= mean;
    return v;
  };
  std::vector<double> r = centred(y);
  std::vector<std::vector<double>> cols;
  for (int j = 0; j < px; ++j) cols.push_back(centred(a->x_list->data[j]));
  for (int j = 0; j < px; ++j)
    for (int i = 0; i < n; ++i) r[i] -= coef[j] * cols[j][i];
  std::vector<double> g(px);
  double lambda = 0.0;
  for (int j = 0; j < px; ++j) {
    g[j] = std::inner_product(cols[j].begin(), cols[j].end(), r.begin(), 0.0);
    if (coef[j] != 0.0) lambda = std::max(lambda, std::fabs(g[j]));
  }
  const double tolerance = 1e-03 * n;
  for (int j = 0; j < px; ++j) {
    if (a->x_list->data[j] == y) continue;
    if (coef[j] != 0.0) {
      EXPECT_NEAR(g[j], std::copysign(lambda, coef[j]), tolerance)
          << "target " << y << " parent position " << j;
    } else {
      EXPECT_LE(std::fabs(g[j]), lambda + tolerance) << "target " << y << " parent position " << j;
    }
  }
}

// The position of gene g in the parent list, -1 when it is no parent.
int parent_position(const Args *a, int g) {
  for (size_t j = 0; j < a->x_list->size; ++j)
    if (a->x_list->data[j] == g) return static_cast<int>(j);
  return -1;
}

// Checks a semlasso run with the coefficient store against the reference.
void check_sem_run(Args *a) {
  EXPECT_EQ(a->total_tasks, static_cast<int>(a->y_list->size));
  if (rank() != 0) return;

  a->verbose = -1;
  Buffer *b = Buffer_new(0, a);
  int px = static_cast<int>(a->x_list->size);
  std::vector<std::string> expected;
  for (size_t yi = 0; yi < a->y_list->size; ++yi) {
    int y = a->y_list->data[yi];
    Fit f = sem_reference(a, b, y);
    EXPECT_EQ(f.pos_y, parent_position(a, y));
    std::vector<int> cols = column_positions(px, f.pos_y, -1);
    std::string matrix_line;
    for (int j = 0; j < px; ++j) {
      auto c = std::find(cols.begin(), cols.end(), j);
      double v = c == cols.end() ? 0.0 : f.coef[c - cols.begin()];
      EXPECT_EQ(a->B[yi][j], v) << "target " << y << " parent position " << j;
      matrix_line += format(j == 0 ? "%f" : "\t%f", v);
      if (c != cols.end() && kept(v))
        expected.push_back(format("%d\t%d\t%f", a->x_list->data[j] + 1, y + 1, v));
    }
    expect_lasso_optimal(a, y, a->B[yi]);
    EXPECT_EQ(lines_of(format("%s.%06d", a->B_prefix, y + 1)), std::vector<std::string>{matrix_line});
  }
  EXPECT_FALSE(expected.empty());
  std::vector<std::string> got;
  for (const auto &p : record_files(a, a->y_list->size))
    for (auto &l : lines_of(p)) got.push_back(l);
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  Buffer_delete(b);
}

void run_sem(const RunSettings &s, const Expression &e) {
  Args *a = make_args(s, e);
  movral1_sem_lasso(a);
  movral1_finish_out_list(a, rank(), true);
  MPI_Barrier(MPI_COMM_WORLD);
  check_sem_run(a);
}

TEST_F(Methods, SemLassoListsAndStoreHoldTheSolversCoefficients) {
  RunSettings s{"sem", ints({6})};
  s.with_B = true;
  run_sem(s, synthetic_expression());
}

TEST_F(Methods, SemLassoWithTargetsOutsideTheParentList) {
  RunSettings s{"sem_parents", ints({6})};
  s.x_list = ints({0, 1, 2, 4, 5, 6});  // targets 3 and 7 are no parents
  s.with_B = true;
  run_sem(s, synthetic_expression());
}

TEST_F(Methods, SemLassoOnTheExampleData) {
  Expression e = example_expression();
  RunSettings s{"sem_example", ints({0}), all_genes(e.genes)};
  s.with_B = true;
  run_sem(s, e);
}

// ---------------------------------------------------------------- vkplasso

// Mean squared leave-one-out error of (y, z, h) over the cross-validation
// samples, divided by n as the method does.
double loo_error(Args *a, Buffer *b, int y, int z, double h) {
  int samples = a->cv_samples != nullptr ? static_cast<int>(a->cv_samples->size) : a->n;
  int px = static_cast<int>(a->x_list->size);
  double sum = 0.0;
  for (int s = 0; s < samples; ++s) {
    int mui = a->cv_samples != nullptr ? a->cv_samples->data[s] : s;
    int count = 0, p = 0, m = 0;
    double wsum = 0.0;
    Gaussian_kernel_cv(mui, h, 1e-05, a->n, a->q, a->Zx + z * a->n, &count, b->idx, b->w);
    auto left_out = prepare_vkp_data(a, b, count, y, z, &p, &wsum);
    std::vector<double> beta(p, std::nan(""));
    lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {beta.data(), b->best_active, &m});
    std::vector<int> cols = column_positions(px, left_out.pos_y, left_out.pos_z);
    double pred = 0.0;
    for (int k = 0; k < m; ++k) {
      int c = b->best_active[k];
      pred += beta[c] * a->Dx[a->x_list->data[cols[c]] * a->n + mui];
    }
    double e = a->Dx[y * a->n + mui] - pred;
    sum += e * e;
  }
  return sum / a->n;
}

Fit vkp_reference(Args *a, Buffer *b, int y, int z, double h, int mui) {
  int count = 0, p = 0;
  double wsum = 0.0;
  Gaussian_kernel(mui, h, 1e-05, a->n, a->q, a->Zx + z * a->n, &count, b->idx, b->w);
  auto left_out = prepare_vkp_data(a, b, count, y, z, &p, &wsum);
  Fit f{left_out.pos_y, left_out.pos_z, std::vector<double>(p, std::nan(""))};
  lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {f.coef.data(), nullptr, nullptr});
  return f;
}

// A record in one text form for every list type: sample, parent, target,
// modulator (1-based) and the coefficient as "%f".
std::string record(int mui1, int x1, int y1, int z1, double v) {
  return format("%d %d %d %d %f", mui1, x1, y1, z1, v);
}

std::vector<std::string> read_records(const fs::path &p, int list_type, const Args *a) {
  std::vector<std::string> out;
  if (list_type == 2) {
    FILE *fp = fopen(p.c_str(), "rb");
    std::vector<unsigned char> bytes;
    for (int ch; (ch = fgetc(fp)) != EOF;) bytes.push_back(static_cast<unsigned char>(ch));
    EXPECT_EQ(bytes.size() % 16, 0u) << p;
    rewind(fp);
    int m = 0, x = 0, y = 0, z = 0;
    for (size_t k = 0; read_binary_file(fp, &m, &x, &y, &z) == 0; ++k) {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[16 * k + 8 + i];
      double v;
      memcpy(&v, &bits, sizeof v);
      out.push_back(record(m, x, y, z, v));
    }
    fclose(fp);
    return out;
  }
  int mui1 = 0, y1 = 0, z1 = 0, sample = -1;
  for (const auto &l : lines_of(p)) {
    int x1 = 0;
    double v = 0.0;
    if (list_type == 0) {
      EXPECT_EQ(sscanf(l.c_str(), "%d\t%d\t%d\t%d\t%lf", &mui1, &x1, &y1, &z1, &v), 5) << l;
      out.push_back(record(mui1, x1, y1, z1, v));
    } else if (l.rfind(">", 0) == 0) {
      int fields = list_type == 1 ? sscanf(l.c_str(), ">%d\t%d\t%d", &mui1, &y1, &z1)
                                  : sscanf(l.c_str(), ">%d\t%d", &y1, &z1);
      EXPECT_EQ(fields, list_type == 1 ? 3 : 2) << l;
      sample = -1;
    } else if (l.empty()) {
      ++sample;  // type 3: the next sample of the block
      mui1 = (a->final_samples != nullptr ? a->final_samples->data[sample] : sample) + 1;
    } else {
      EXPECT_EQ(sscanf(l.c_str(), "%d\t%lf", &x1, &v), 2) << l;
      out.push_back(record(mui1, x1, y1, z1, v));
    }
  }
  return out;
}

// Checks one whole vkplasso run against the reference.
void check_vkp_run(Args *a, const RunSettings &s) {
  int py = static_cast<int>(a->y_list->size), pz = static_cast<int>(a->z_list->size);
  int px = static_cast<int>(a->x_list->size);
  int cv_tasks = py * pz * static_cast<int>(a->H->size) * (s.fix_cv_mui ? 1 : a->n);
  int final_tasks = s.fix_final_z ? py : py * pz * (s.fix_final_mui ? 1 : a->n);
  EXPECT_EQ(a->total_tasks, cv_tasks + final_tasks);
  if (rank() != 0) return;

  a->verbose = -1;
  Buffer *b = Buffer_new(0, a);
  std::vector<std::string> expected;
  int regressions = 0;
  for (int yi = 0; yi < py; ++yi) {
    for (int zi = 0; zi < pz; ++zi) {
      int y = a->y_list->data[yi], z = a->z_list->data[zi];
      double chosen = a->selected_h[yi * pz + zi];
      if (y == z) continue;  // skipped pair: every error is 0.0 and no record is written
      double best = INFINITY, chosen_error = NAN;
      for (size_t k = 0; k < a->H->size; ++k) {
        double e = loo_error(a, b, y, z, a->H->data[k]);
        best = std::min(best, e);
        if (a->H->data[k] == chosen) chosen_error = e;
      }
      EXPECT_LE(chosen_error, best * (1 + kErrorTolerance)) << "target " << y << " modulator " << z;
      int samples = a->final_samples != nullptr ? static_cast<int>(a->final_samples->size) : a->n;
      for (int s_pos = 0; s_pos < samples; ++s_pos) {
        int mui = a->final_samples != nullptr ? a->final_samples->data[s_pos] : s_pos;
        Fit f = vkp_reference(a, b, y, z, chosen, mui);
        ++regressions;
        std::vector<int> cols = column_positions(px, f.pos_y, f.pos_z);
        for (size_t c = 0; c < cols.size(); ++c) {
          if (s.with_B) {
            EXPECT_EQ(a->B[yi][cols[c] * a->n + mui], f.coef[c]) << "target " << y << " sample " << mui;
          }
          if (kept(f.coef[c]))
            expected.push_back(record(mui + 1, a->x_list->data[cols[c]] + 1, y + 1, z + 1, f.coef[c]));
        }
        if (s.with_B) {
          for (int left : {f.pos_y, f.pos_z}) {
            if (left >= 0) {
              EXPECT_EQ(a->B[yi][left * a->n + mui], 0.0);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(regressions, 0);
  EXPECT_FALSE(expected.empty());
  std::vector<std::string> got;
  size_t index_lines = static_cast<size_t>(final_tasks);
  for (const auto &p : record_files(a, index_lines))
    for (auto &r : read_records(p, s.list_type, a)) got.push_back(r);
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  if (s.with_B) {
    for (int yi = 0; yi < py; ++yi) {
      std::vector<std::string> file = lines_of(format("%s.%06d", a->B_prefix, a->y_list->data[yi] + 1));
      ASSERT_EQ(file.size(), static_cast<size_t>(a->n));
      for (int r = 0; r < a->n; ++r) {
        std::string line;
        for (int c = 0; c < px; ++c) line += format(c == 0 ? "%f" : "\t%f", a->B[yi][r + c * a->n]);
        EXPECT_EQ(file[r], line);
      }
    }
  }
  Buffer_delete(b);
}

void run_vkp(const RunSettings &s) {
  Args *a = make_args(s);
  movral1_vkp_lasso(a);
  MPI_Barrier(MPI_COMM_WORLD);
  EXPECT_EQ(a->list_fp, nullptr);  // the final run closes its list file
  check_vkp_run(a, s);
}

TEST_F(Methods, VkpLassoDefaultTasksWithASkippedPair) {
  RunSettings s{"vkp_default", ints({6, 4})};  // modulator 4 is also a target and a parent
  run_vkp(s);
}

TEST_F(Methods, VkpLassoSampleLoopInsideTheTasksWithTheStore) {
  RunSettings s{"vkp_fix_cv", ints({6})};
  s.list_type = 1;
  s.fix_cv_mui = true;
  s.with_B = true;
  run_vkp(s);
}

TEST_F(Methods, VkpLassoStoreOfTheDefaultRun) {
  RunSettings s{"vkp_store", ints({6})};
  s.with_B = true;
  run_vkp(s);
}

TEST_F(Methods, VkpLassoWithATargetOutsideTheParentList) {
  RunSettings s{"vkp_parents", ints({6})};
  s.x_list = ints({7, 0, 1, 6, 2, 4, 5});  // target 3 is no parent; any order of parents
  s.with_B = true;
  run_vkp(s);
}

TEST_F(Methods, VkpLassoSampleListsWithBinaryRecords) {
  RunSettings s{"vkp_samples", ints({6, 4})};
  s.list_type = 2;
  s.fix_cv_mui = true;
  s.cv_samples = ints({0, 5, 9, 14});
  s.fix_final_mui = true;
  s.final_samples = ints({3, 1});
  run_vkp(s);
}

TEST_F(Methods, VkpLassoOneTaskPerTargetWithBlocks) {
  RunSettings s{"vkp_fix_z", ints({6, 4, 5})};
  s.list_type = 3;
  s.fix_final_z = true;
  run_vkp(s);
}

}  // namespace
