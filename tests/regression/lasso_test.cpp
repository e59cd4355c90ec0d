#include "regression/lasso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "regression/lasso_narrow.h"
#include "standardised_genes.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kRatio = std::pow(0.1, 1.0 / 99.0);
constexpr int kSteps = 100;
constexpr int kUnset = -7;  // fills int buffers so that unwritten entries show
// The path's coordinate-descent tolerance on the scaled change |d|/sqrt(xx[j]).
constexpr double kSolverTol = 1e-05;
// Relative rounding allowance for sums over a few thousand terms of double products
// (inner products recomputed here, the solver's incremental xr and drop).
constexpr double kRounding = 1e-9;

// A least-squares problem in the solver's layout: X column-major, n rows, p columns.
struct Problem {
  int n = 0, p = 0;
  std::vector<double> X, y, xx, Xty;
  double yy = 0.0;

  const double *column(int j) const { return X.data() + static_cast<std::size_t>(j) * n; }
  void finish() {
    xx.assign(p, 0.0);
    Xty.assign(p, 0.0);
    for (int j = 0; j < p; ++j)
      for (int i = 0; i < n; ++i) {
        xx[j] += column(j)[i] * column(j)[i];
        Xty[j] += column(j)[i] * y[i];
      }
    yy = 0.0;
    for (double v : y) yy += v * v;
  }
  double lambda_max() const {
    double m = 0.0;
    for (double v : Xty) m = std::max(m, std::fabs(v));
    return m;
  }
};

// Gaussian columns of different scales, y = X * beta + noise with a few true effects.
Problem random_problem(int n, int p, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> scale(0.5, 3.0);
  Problem pr;
  pr.n = n;
  pr.p = p;
  pr.X.resize(static_cast<std::size_t>(n) * p);
  for (int j = 0; j < p; ++j) {
    const double s = scale(rng);
    for (int i = 0; i < n; ++i) pr.X[static_cast<std::size_t>(j) * n + i] = s * normal(rng);
  }
  pr.y.assign(n, 0.0);
  for (int i = 0; i < n; ++i) pr.y[i] = normal(rng);
  for (int j = 0; j < std::min(p, 4); ++j)
    for (int i = 0; i < n; ++i) pr.y[i] += (j % 2 ? -0.5 : 0.8) * pr.column(j)[i];
  pr.finish();
  return pr;
}

// One gene of the example data regressed on all the others.
Problem example_problem(int target) {
  static const auto genes = read_standardised_genes(MOVRA_EXAMPLE);
  Problem pr;
  pr.n = static_cast<int>(genes.at(target).size());
  pr.y = genes[target];
  for (int g = 0; g < static_cast<int>(genes.size()); ++g) {
    if (g == target) continue;
    pr.X.insert(pr.X.end(), genes[g].begin(), genes[g].end());
    ++pr.p;
  }
  pr.finish();
  return pr;
}

// What the evaluator saw at one evaluated step.
struct Step {
  std::vector<double> beta;
  std::vector<int> active;
  double yy, drop, loglik, crit;
};

// The evaluator is a plain function, so the recording goes through one global; the
// recorded criterion comes from `inner`, or from the scripted tables when they are set.
struct Recorder {
  int p = 0;
  lasso_eval_func inner = lasso_eval_AICC;
  std::vector<double> script_loglik, script_crit;
  std::vector<Step> steps;
};
Recorder *recorder = nullptr;

void recording_eval(const double *beta, const int *idx, int m, double yy, double drop, double n,
                    double *loglik, double *crit) {
  Step s{std::vector<double>(beta, beta + recorder->p), std::vector<int>(idx, idx + m), yy, drop, 0, 0};
  const std::size_t k = recorder->steps.size();
  if (k < recorder->script_crit.size()) {
    *loglik = recorder->script_loglik[k];
    *crit = recorder->script_crit[k];
  } else {
    recorder->inner(beta, idx, m, yy, drop, n, loglik, crit);
  }
  s.loglik = *loglik;
  s.crit = *crit;
  recorder->steps.push_back(std::move(s));
}

// The caller-owned arrays of one path, NaN- or kUnset-filled so that unset values show.
struct PathRun {
  std::vector<double> xr, lam, beta, work, G, best_beta;
  std::vector<int> idx_of, active, best_active;
  int best_count = kUnset;
  std::vector<Step> steps;

  PathRun(const Problem &pr, int dfmax)
      : xr(pr.Xty),
        lam(pr.p, kNaN),
        beta(pr.p, kNaN),
        work(lasso_work_size(pr.p, dfmax), kNaN),
        G(static_cast<std::size_t>(dfmax) * pr.p, kNaN),
        best_beta(pr.p, kNaN),
        idx_of(pr.p, kUnset),
        active(dfmax, kUnset),
        best_active(dfmax, kUnset) {}
};

enum class Entry { cvv, v };

PathRun run_path(const Problem &pr, int dfmax, Recorder rec = {}, int nlambda = kSteps, double n_eff = -1,
                 Entry entry = Entry::cvv) {
  PathRun run(pr, dfmax);
  rec.p = pr.p;
  recorder = &rec;
  const std::vector<double> pf(pr.p, 1.0);
  if (n_eff < 0) n_eff = pr.n;
  if (entry == Entry::cvv)
    cvvclassopath(pr.n, pr.p, pr.X.data(), pr.xx.data(), pr.y.data(), nlambda, dfmax, recording_eval, kRatio,
                  pf.data(), n_eff, run.xr.data(), run.lam.data(), run.beta.data(), run.work.data(),
                  run.G.data(), run.idx_of.data(), run.active.data(), run.best_active.data(), &run.best_count,
                  run.best_beta.data());
  else
    vclassopath(pr.n, pr.p, pr.X.data(), pr.xx.data(), pr.y.data(), nlambda, dfmax, recording_eval, kRatio,
                pf.data(), n_eff, run.xr.data(), run.lam.data(), run.beta.data(), run.work.data(),
                run.G.data(), run.idx_of.data(), run.active.data(), run.best_beta.data());
  recorder = nullptr;
  run.steps = std::move(rec.steps);
  return run;
}

std::vector<double> residual(const Problem &pr, const std::vector<double> &beta) {
  std::vector<double> r = pr.y;
  for (int j = 0; j < pr.p; ++j)
    for (int i = 0; i < pr.n; ++i) r[i] -= pr.column(j)[i] * beta[j];
  return r;
}

double rss(const Problem &pr, const std::vector<double> &beta) {
  double s = 0.0;
  for (double v : residual(pr, beta)) s += v * v;
  return s;
}

// The smallest subgradient of the lasso objective at beta, one entry per coordinate.
std::vector<double> min_subgradient(const Problem &pr, const std::vector<double> &beta, double lambda) {
  const std::vector<double> r = residual(pr, beta);
  std::vector<double> g(pr.p);
  for (int j = 0; j < pr.p; ++j) {
    double c = 0.0;
    for (int i = 0; i < pr.n; ++i) c += pr.column(j)[i] * r[i];
    if (beta[j] != 0.0)
      g[j] = std::fabs(c - std::copysign(lambda, beta[j]));
    else
      g[j] = std::max(std::fabs(c) - lambda, 0.0);
  }
  return g;
}

double norm2(const std::vector<double> &v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// Optimality of one evaluated step at penalty lambda. A full sweep ends with every change
// below kSolverTol in |d|/sqrt(xx); a coordinate is exactly optimal right after its own
// update, and each later change d_k in that sweep moves x_j'r by |d_k * x_j'x_k| <=
// kSolverTol * sqrt(xx_j) * xx_k. Only variables with a Gram row change, so the
// violation stays below kSolverTol * sqrt(xx_j) * (sum of xx_k over the active list).
void expect_optimal(const Problem &pr, const Step &s, double lambda, const std::string &where) {
  double active_xx = 0.0;
  for (int k : s.active) active_xx += pr.xx[k];
  const std::vector<double> g = min_subgradient(pr, s.beta, lambda);
  for (int j = 0; j < pr.p; ++j) {
    const double tol = kSolverTol * std::sqrt(pr.xx[j]) * active_xx + kRounding * std::sqrt(pr.xx[j] * pr.yy);
    ASSERT_LE(g[j], tol) << where << " variable " << j << " beta " << s.beta[j];
  }
  ASSERT_NEAR(s.yy - s.drop, rss(pr, s.beta), kRounding * pr.yy) << where;
}

// The bookkeeping the evaluator sees: a distinct active list within dfmax that holds every
// non-zero coefficient, and yy of the response.
void expect_consistent_active_list(const Problem &pr, const Step &s, int dfmax, const std::string &where) {
  ASSERT_LE(static_cast<int>(s.active.size()), dfmax) << where;
  std::vector<int> seen(pr.p, 0);
  for (int j : s.active) {
    ASSERT_TRUE(j >= 0 && j < pr.p) << where;
    ASSERT_EQ(seen[j]++, 0) << where << " variable " << j << " listed twice";
  }
  for (int j = 0; j < pr.p; ++j)
    if (s.beta[j] != 0.0) {
      ASSERT_EQ(seen[j], 1) << where << " non-zero variable " << j << " not active";
    }
  ASSERT_NEAR(s.yy, pr.yy, kRounding * pr.yy) << where;
}

// The outputs hold the earliest step of smallest criterion, or the cleared empty model.
void expect_selected(const PathRun &run, int p) {
  int best = -1;
  double best_crit = DBL_MAX;
  for (int k = 0; k < static_cast<int>(run.steps.size()); ++k)
    if (run.steps[k].crit < best_crit) {
      best_crit = run.steps[k].crit;
      best = k;
    }
  if (best < 0) {
    EXPECT_EQ(run.best_count, 0);
    EXPECT_EQ(run.best_beta, std::vector<double>(p, 0.0));
    return;
  }
  const Step &s = run.steps[best];
  EXPECT_EQ(run.best_beta, s.beta) << "selected step " << best;
  ASSERT_EQ(run.best_count, static_cast<int>(s.active.size())) << "selected step " << best;
  EXPECT_TRUE(std::equal(s.active.begin(), s.active.end(), run.best_active.begin()));
}

struct PathCase {
  const char *name;
  Problem problem;
  int dfmax;
};

std::vector<PathCase> path_cases() {
  return {
      {"tall", random_problem(50, 8, 11), 8},     {"wide", random_problem(30, 60, 12), 15},
      {"square", random_problem(40, 40, 13), 20}, {"one column", random_problem(20, 1, 14), 1},
      {"example gene 0", example_problem(0), 64}, {"example gene 117", example_problem(117), 64},
  };
}

TEST(PathOptimality, EveryEvaluatedStepIsTheLassoSolutionOfItsPenalty) {
  for (const PathCase &c : path_cases()) {
    SCOPED_TRACE(c.name);
    const Problem &pr = c.problem;
    const PathRun run = run_path(pr, c.dfmax);
    ASSERT_FALSE(run.steps.empty());
    const double lambda0 = pr.lambda_max();
    for (int k = 0; k < static_cast<int>(run.steps.size()); ++k) {
      const std::string where = std::string(c.name) + " step " + std::to_string(k);
      expect_consistent_active_list(pr, run.steps[k], c.dfmax, where);
      expect_optimal(pr, run.steps[k], lambda0 * std::pow(kRatio, k), where);
      if (k > 0) {
        ASSERT_GE(run.steps[k].loglik, run.steps[0].loglik) << where;
      }
    }
    EXPECT_TRUE(run.steps[0].active.empty());
    expect_selected(run, pr.p);
  }
}

// Plain cyclic coordinate descent on the residual vector, to a tight tolerance.
std::vector<double> reference_lasso(const Problem &pr, double lambda, std::vector<double> beta) {
  std::vector<double> r = residual(pr, beta);
  for (int sweep = 0; sweep < 100000; ++sweep) {
    double largest = 0.0;
    for (int j = 0; j < pr.p; ++j) {
      double z = 0.0;
      for (int i = 0; i < pr.n; ++i) z += pr.column(j)[i] * r[i];
      z += pr.xx[j] * beta[j];
      const double updated = std::copysign(std::max(std::fabs(z) - lambda, 0.0), z) / pr.xx[j];
      const double d = updated - beta[j];
      for (int i = 0; i < pr.n; ++i) r[i] -= d * pr.column(j)[i];
      beta[j] = updated;
      largest = std::max(largest, std::fabs(d) * std::sqrt(pr.xx[j]));
    }
    if (largest < 1e-12 * std::sqrt(pr.yy)) break;
  }
  return beta;
}

// A lower bound of the smallest eigenvalue of X'X, so that the objective is strongly convex
// with at least that modulus when it is positive: X'X = D C D with D = diag(sqrt(xx)) and
// C the matrix of cosines between columns, whose eigenvalues Gershgorin bounds from below.
double gram_eigenvalue_floor(const Problem &pr) {
  double cosine_floor = kInf;
  for (int j = 0; j < pr.p; ++j) {
    double off = 0.0;
    for (int k = 0; k < pr.p; ++k) {
      if (k == j) continue;
      double g = 0.0;
      for (int i = 0; i < pr.n; ++i) g += pr.column(j)[i] * pr.column(k)[i];
      off += std::fabs(g) / std::sqrt(pr.xx[j] * pr.xx[k]);
    }
    cosine_floor = std::min(cosine_floor, 1.0 - off);
  }
  return cosine_floor * *std::min_element(pr.xx.begin(), pr.xx.end());
}

double aicc(const Problem &pr, const std::vector<double> &beta) {
  int df = 0;
  for (double b : beta) df += b != 0.0;
  const double n = pr.n;
  const double loglik = -(n / 2) * (1 + std::log(2 * M_PI * rss(pr, beta) / n));
  return n - df - 1 <= 0 ? kInf : -2 * loglik + 2 * df * n / (n - df - 1);
}

// With a strongly convex objective (modulus mu), |beta - beta*| <= |g| / mu for any
// subgradient g at beta, so the solver's and the reference's coefficients of each step lie
// within the sum of their two bounds; the selected step must be the reference's.
TEST(PathReference, StepsAndSelectionAgreeWithPlainCoordinateDescent) {
  for (unsigned seed : {31u, 32u, 33u}) {
    SCOPED_TRACE(seed);
    const Problem pr = random_problem(120, 6, seed);
    const double mu = gram_eigenvalue_floor(pr);
    ASSERT_GT(mu, 0.0);
    const PathRun run = run_path(pr, pr.p);
    ASSERT_EQ(run.steps.size(), 100u);
    std::vector<double> ref(pr.p, 0.0);
    int ref_best = -1;
    double ref_best_crit = DBL_MAX;
    for (int k = 0; k < kSteps; ++k) {
      const double lambda = pr.lambda_max() * std::pow(kRatio, k);
      ref = reference_lasso(pr, lambda, ref);
      const std::vector<double> &beta = run.steps[k].beta;
      const double bound =
          (norm2(min_subgradient(pr, beta, lambda)) + norm2(min_subgradient(pr, ref, lambda))) / mu;
      std::vector<double> diff(pr.p);
      for (int j = 0; j < pr.p; ++j) diff[j] = beta[j] - ref[j];
      ASSERT_LE(norm2(diff), bound + kRounding) << "step " << k;
      if (aicc(pr, ref) < ref_best_crit) {
        ref_best_crit = aicc(pr, ref);
        ref_best = k;
      }
    }
    ASSERT_GE(ref_best, 0);
    EXPECT_EQ(run.best_beta, run.steps[ref_best].beta);
  }
}

TEST(LassoCore, OneUpdateFromZero) {
  // One column with xx = 2 and x'y = 3, penalty 1: z = 3, beta = (3 - 1) / 2 = 1, d = 1,
  // drop = 1 * (2 * 3 - 1 * 2) = 4, xr = 3 - 1 * 2 = 1.
  const double X[] = {1.0, 1.0};
  const double xx[] = {2.0};
  const double lam[] = {1.0};
  double xr[] = {3.0};
  double beta[] = {0.0};
  double G[] = {kNaN};
  int idx_of[] = {-1};
  int active[] = {kUnset};
  std::vector<double> work(lasso_work_size(1, 1), kNaN);
  int count = 0;
  double drop = 0.0;
  lasso_core(2, 1, X, xx, lam, xr, 1e-05, beta, 100, 1, G, idx_of, &count, active, &drop, work.data());
  EXPECT_EQ(beta[0], 1.0);
  EXPECT_EQ(drop, 4.0);
  EXPECT_EQ(xr[0], 1.0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(active[0], 0);
  EXPECT_EQ(idx_of[0], 0);
  EXPECT_EQ(G[0], 2.0);
}

TEST(LassoCore, ContinuesFromTheStateOfTheLastCall) {
  // Warm start at a smaller penalty must reach the same point as a cold start there.
  const Problem pr = random_problem(40, 10, 41);
  const double lambda = 0.3 * pr.lambda_max();
  auto fit = [&](const std::vector<double> &penalties) {
    PathRun s(pr, pr.p);
    std::fill(s.beta.begin(), s.beta.end(), 0.0);
    std::fill(s.idx_of.begin(), s.idx_of.end(), -1);
    int count = 0;
    double drop = 0.0;
    for (double l : penalties) {
      std::fill(s.lam.begin(), s.lam.end(), l);
      lasso_core(pr.n, pr.p, pr.X.data(), pr.xx.data(), s.lam.data(), s.xr.data(), 1e-12, s.beta.data(), 1000,
                 pr.p, s.G.data(), s.idx_of.data(), &count, s.active.data(), &drop, s.work.data());
    }
    for (int r = 0; r < count; ++r) EXPECT_EQ(s.idx_of[s.active[r]], r);
    EXPECT_NEAR(pr.yy - drop, rss(pr, s.beta), kRounding * pr.yy);
    return s.beta;
  };
  const std::vector<double> warm = fit({0.8 * pr.lambda_max(), 0.5 * pr.lambda_max(), lambda});
  const std::vector<double> cold = fit({lambda});
  for (int j = 0; j < pr.p; ++j) EXPECT_NEAR(warm[j], cold[j], 1e-9) << j;
}

// The solver state after a call, compared bit for bit.
struct CoreState {
  std::vector<double> xr, beta, G, work;
  std::vector<int> idx_of, active;
  int count = 0;
  double drop = 0.0;
  CoreState(const Problem &pr, int dfmax)
      : xr(pr.Xty),
        beta(pr.p, 0.0),
        G(static_cast<std::size_t>(dfmax) * pr.p, 0.0),
        work(lasso_work_size(pr.p, dfmax), kNaN),
        idx_of(pr.p, -1),
        active(dfmax, kUnset) {}
  bool operator==(const CoreState &o) const {
    return xr == o.xr && beta == o.beta && G == o.G && idx_of == o.idx_of && active == o.active &&
           count == o.count && drop == o.drop;
  }
};

TEST(LassoCore, BothVectorWidthsGiveTheSameBits) {
  // Penalties down a path, so that variables enter and phases run; sizes with tails past
  // whole vectors and whole blocks.
  for (const PathCase &c : {PathCase{"odd sizes", random_problem(37, 23, 61), 12},
                            PathCase{"example gene 5", example_problem(5), 64}}) {
    SCOPED_TRACE(c.name);
    const Problem &pr = c.problem;
    CoreState wide(pr, c.dfmax), narrow(pr, c.dfmax);
    std::vector<double> lam(pr.p);
    for (int k = 0; k < kSteps && wide.count <= c.dfmax; ++k) {
      std::fill(lam.begin(), lam.end(), pr.lambda_max() * std::pow(kRatio, k));
      lasso_core(pr.n, pr.p, pr.X.data(), pr.xx.data(), lam.data(), wide.xr.data(), kSolverTol,
                 wide.beta.data(), 100, c.dfmax, wide.G.data(), wide.idx_of.data(), &wide.count,
                 wide.active.data(), &wide.drop, wide.work.data());
      lasso_core_narrow(pr.n, pr.p, pr.X.data(), pr.xx.data(), lam.data(), narrow.xr.data(), kSolverTol,
                        narrow.beta.data(), 100, c.dfmax, narrow.G.data(), narrow.idx_of.data(),
                        &narrow.count, narrow.active.data(), &narrow.drop, narrow.work.data());
      ASSERT_TRUE(wide == narrow) << "step " << k;
    }
    EXPECT_GT(wide.count, 4);  // several entries, phases and refreshes compared
  }
}

TEST(LassoGramMatrix, SymmetricPlainInnerProductsThatDoNotDependOnTheThreads) {
  // 37 rows: tails past whole vectors and lanes; 23 columns: rows past whole batches.
  const Problem pr = random_problem(37, 23, 71);
  std::vector<double> one(pr.p * pr.p, kNaN), four(pr.p * pr.p, kNaN);
  lasso_gram_matrix(pr.n, pr.p, pr.X.data(), one.data(), 1);
  lasso_gram_matrix(pr.n, pr.p, pr.X.data(), four.data(), 4);
  EXPECT_TRUE(one == four);
  for (int a = 0; a < pr.p; ++a)
    for (int b = 0; b < pr.p; ++b) {
      double plain = 0.0;
      for (int i = 0; i < pr.n; ++i) plain += pr.column(a)[i] * pr.column(b)[i];
      EXPECT_NEAR(one[a * pr.p + b], plain, kRounding * std::sqrt(pr.xx[a] * pr.xx[b])) << a << ", " << b;
      EXPECT_EQ(one[a * pr.p + b], one[b * pr.p + a]);
    }
}

TEST(PathEdges, DfmaxZeroKeepsTheEmptyModelOfStepZero) {
  const Problem pr = random_problem(30, 5, 51);
  const PathRun run = run_path(pr, 0);
  ASSERT_EQ(run.steps.size(), 1u);
  EXPECT_TRUE(run.steps[0].active.empty());
  EXPECT_EQ(run.steps[0].drop, 0.0);
  EXPECT_EQ(run.best_count, 0);
  EXPECT_EQ(run.best_beta, std::vector<double>(pr.p, 0.0));
}

TEST(PathEdges, NoColumnsEvaluatesTheEmptyModelAtEveryStep) {
  Problem pr = random_problem(10, 0, 52);
  const PathRun run = run_path(pr, 5);
  ASSERT_EQ(run.steps.size(), 100u);
  for (const Step &s : run.steps) {
    EXPECT_TRUE(s.active.empty());
    EXPECT_EQ(s.drop, 0.0);
  }
  EXPECT_EQ(run.best_count, 0);
}

TEST(PathEdges, NoStepsLeavesClearedOutputs) {
  const Problem pr = random_problem(10, 3, 53);
  const PathRun run = run_path(pr, 3, {}, 0);
  EXPECT_TRUE(run.steps.empty());
  EXPECT_EQ(run.best_count, 0);
  EXPECT_EQ(run.best_beta, std::vector<double>(pr.p, 0.0));
  EXPECT_EQ(run.beta, std::vector<double>(pr.p, 0.0));
}

TEST(PathEdges, TwoSamplesSelectTheEmptyModel) {
  // With n_eff = 2 a one-variable model leaves n - df - 1 = 0 degrees of freedom: its AICc
  // is +infinity, so the empty model of step 0 stays selected.
  Problem pr;
  pr.n = 2;
  pr.p = 1;
  pr.X = {1.0, -1.0};
  pr.y = {1.0, -0.5};
  pr.finish();
  const PathRun run = run_path(pr, 1, {}, kSteps, 2.0);
  ASSERT_EQ(run.steps.size(), 100u);
  EXPECT_NE(run.steps[1].beta[0], 0.0);
  for (std::size_t k = 1; k < run.steps.size(); ++k) EXPECT_EQ(run.steps[k].crit, kInf) << k;
  EXPECT_EQ(run.best_count, 0);
  EXPECT_EQ(run.best_beta, std::vector<double>{0.0});
}

TEST(PathEdges, AVariableBeyondDfmaxEndsThePathAtThatStep) {
  const Problem pr = random_problem(40, 12, 54);
  const PathRun wide = run_path(pr, pr.p);
  const int dfmax = static_cast<int>(wide.steps.back().active.size()) - 2;
  ASSERT_GE(dfmax, 1);
  const PathRun capped = run_path(pr, dfmax);
  const std::size_t stop = capped.steps.size();
  ASSERT_LT(stop, wide.steps.size());
  // Up to the cap the two paths compute the same thing, and the first step of the
  // uncapped path that is missing from the capped one has taken in a variable too many.
  for (std::size_t k = 0; k < stop; ++k) {
    EXPECT_EQ(capped.steps[k].beta, wide.steps[k].beta) << k;
    EXPECT_EQ(capped.steps[k].active, wide.steps[k].active) << k;
  }
  EXPECT_GT(static_cast<int>(wide.steps[stop].active.size()), dfmax);
  expect_selected(capped, pr.p);
}

TEST(PathEdges, EqualCriteriaSelectTheEarliestStep) {
  const Problem pr = random_problem(40, 8, 55);
  Recorder rec;
  rec.script_loglik.assign(kSteps, 0.0);
  rec.script_crit.assign(kSteps, 1.0);
  for (int k = 20; k < 40; ++k) rec.script_crit[k] = -3.0;
  const PathRun run = run_path(pr, pr.p, rec);
  ASSERT_EQ(run.steps.size(), 100u);
  EXPECT_EQ(run.best_beta, run.steps[20].beta);
  EXPECT_NE(run.steps[20].beta, run.steps[21].beta);
  expect_selected(run, pr.p);
}

TEST(PathEdges, LogLikelihoodBelowStepZeroEndsThePathBeforeSelection) {
  const Problem pr = random_problem(40, 8, 56);
  Recorder rec;
  rec.script_loglik = {-5.0, -5.0, -4.0, -5.0 - 1e-9, 0.0};  // step 1 equals step 0: the path goes on
  rec.script_crit = {3.0, 2.0, 1.0, -100.0, -200.0};
  const PathRun run = run_path(pr, pr.p, rec);
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.best_beta, run.steps[2].beta);
  EXPECT_EQ(run.best_count, static_cast<int>(run.steps[2].active.size()));
}

TEST(PathEdges, NoSelectedStepGivesZeroCoefficientsAndAnEmptyList) {
  const Problem pr = random_problem(40, 8, 57);
  for (double crit : {kNaN, kInf, DBL_MAX}) {
    for (Entry entry : {Entry::cvv, Entry::v}) {
      SCOPED_TRACE(crit);
      Recorder rec;
      rec.script_loglik.assign(kSteps, 0.0);
      rec.script_crit.assign(kSteps, crit);
      PathRun run = run_path(pr, pr.p, rec, kSteps, -1, entry);
      ASSERT_EQ(run.steps.size(), 100u);
      ASSERT_NE(run.steps.back().beta, std::vector<double>(pr.p, 0.0));
      EXPECT_EQ(run.best_beta, std::vector<double>(pr.p, 0.0));
      if (entry == Entry::cvv) {
        EXPECT_EQ(run.best_count, 0);
      }
    }
  }
}

TEST(PathEdges, BothEntryPointsSelectTheSameCoefficients) {
  const Problem pr = random_problem(30, 60, 58);
  const PathRun cvv = run_path(pr, 15, {}, kSteps, -1, Entry::cvv);
  const PathRun v = run_path(pr, 15, {}, kSteps, -1, Entry::v);
  EXPECT_EQ(cvv.best_beta, v.best_beta);
  EXPECT_NE(cvv.best_beta, std::vector<double>(pr.p, 0.0));
}

// Criteria for RSS = 10 - 6 = 4 and n = 8: loglik = -4 * (1 + ln(pi)).
TEST(Evaluators, FormulasOnAHandComputedCase) {
  const double beta[] = {0.5, 0.0, -0.0, -2.0, kNaN};
  const int idx[] = {0, 1, 2, 3};  // df = 2: the zero and the negative zero do not count
  const double loglik = -8.578919543397601;
  struct Case {
    lasso_eval_func f;
    double crit;
  } cases[] = {
      {lasso_eval_AIC, 21.157839086795202},
      {lasso_eval_BIC, 21.316722170154874},
      {lasso_eval_AICC, 23.557839086795202},
  };
  for (const Case &c : cases) {
    double ll = kNaN, crit = kNaN;
    c.f(beta, idx, 4, 10.0, 6.0, 8.0, &ll, &crit);
    EXPECT_NEAR(ll, loglik, 1e-12);
    EXPECT_NEAR(crit, c.crit, 1e-12);
  }
  int df = kUnset;
  double ll = kNaN;
  lasso_eval_calc(beta, idx, 4, 10.0, 6.0, 8.0, &df, &ll);
  EXPECT_EQ(df, 2);
  EXPECT_NEAR(ll, loglik, 1e-12);
  const int with_nan[] = {0, 4};
  lasso_eval_calc(beta, with_nan, 2, 10.0, 6.0, 8.0, &df, &ll);
  EXPECT_EQ(df, 2);
}

TEST(Evaluators, AiccIsInfiniteWithoutResidualDegreesOfFreedom) {
  const double beta[] = {1.0, 1.0};
  const int idx[] = {0, 1};
  for (double n : {3.0, 2.5, 1.0}) {  // n - df - 1 = 0, -0.5, -2
    double ll = kNaN, crit = kNaN;
    lasso_eval_AICC(beta, idx, 2, 10.0, 6.0, n, &ll, &crit);
    EXPECT_EQ(crit, kInf) << n;
  }
  double ll = kNaN, crit = kNaN;
  lasso_eval_AICC(beta, idx, 0, 10.0, 0.0, 1.0, &ll, &crit);  // empty model, n = 1
  EXPECT_EQ(crit, kInf);
}

}  // namespace
