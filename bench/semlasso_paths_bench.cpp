// Times the "semlasso" regressions alone on one thread: every standardised gene of an
// expression file regressed on all the others, 100 penalties from lambda_max down by
// 0.1^(1/99), dfmax = samples / 2, AICc selection, through vclassopath.
//   semlasso_paths_bench EDF [repeats [coefficients.bin]]
// Prints one line "paths P n N p P-1 dfmax D ms_best B ms_mean M". With a third argument
// it writes the selected coefficients as genes x genes doubles (row = target, in gene
// order, own column 0.0), native byte order, for an independent comparison.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "../tests/regression/standardised_genes.h"
#include "regression/lasso.h"

namespace {

// Column-major predictors (all genes but the target), squared lengths and X'y.
struct Regression {
  std::vector<double> X, xx, Xty;
};

void build_regression(const std::vector<std::vector<double>> &genes, std::size_t target, Regression &r) {
  r.X.clear();
  r.xx.clear();
  r.Xty.clear();
  const std::vector<double> &y = genes[target];
  for (std::size_t g = 0; g < genes.size(); ++g) {
    if (g == target) continue;
    const std::vector<double> &x = genes[g];
    r.X.insert(r.X.end(), x.begin(), x.end());
    r.xx.push_back(std::inner_product(x.begin(), x.end(), x.begin(), 0.0));
    r.Xty.push_back(std::inner_product(x.begin(), x.end(), y.begin(), 0.0));
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: semlasso_paths_bench EDF [repeats [coefficients.bin]]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto genes = read_standardised_genes(argv[1]);
  if (genes.size() < 2 || repeats < 1) {
    std::fprintf(stderr, "ERROR: cannot read genes from %s\n", argv[1]);
    return 1;
  }
  const std::size_t genes_n = genes.size();
  const int n = static_cast<int>(genes[0].size());
  const int p = static_cast<int>(genes_n) - 1;
  const int nlambda = 100, dfmax = n / 2;
  const double ratio = std::pow(0.1, 1.0 / (nlambda - 1));

  const std::vector<double> pf(p, 1.0);
  std::vector<double> xr(p), lam(p), beta(p), best(p), work(std::max(1, std::min(p, dfmax))),
      G(static_cast<std::size_t>(std::max(dfmax, 1)) * p);
  std::vector<int> idx_of(p), active(std::max(dfmax, 1));
  std::vector<double> coefficients(genes_n * genes_n, 0.0);
  Regression r;

  double best_ms = 1e300, total_ms = 0.0;
  for (int rep = 0; rep < repeats; ++rep) {
    double ms = 0.0;
    for (std::size_t g = 0; g < genes_n; ++g) {
      // Only the path is timed, not the building of its problem.
      build_regression(genes, g, r);
      std::copy(r.Xty.begin(), r.Xty.end(), xr.begin());
      const auto t0 = std::chrono::steady_clock::now();
      vclassopath(n, p, r.X.data(), r.xx.data(), genes[g].data(), nlambda, dfmax, lasso_eval_AICC, ratio,
                  pf.data(), n, xr.data(), lam.data(), beta.data(), work.data(), G.data(), idx_of.data(),
                  active.data(), best.data());
      ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      // Column c of the problem is gene c, or gene c + 1 from the target on.
      double *row = &coefficients[g * genes_n];
      std::copy(best.begin(), best.begin() + g, row);
      std::copy(best.begin() + g, best.end(), row + g + 1);
    }
    best_ms = std::min(best_ms, ms);
    total_ms += ms;
  }
  std::printf("paths %zu n %d p %d dfmax %d ms_best %.4f ms_mean %.4f\n", genes_n, n, p, dfmax,
              best_ms / genes_n, total_ms / repeats / genes_n);
  if (argc > 3) {
    FILE *out = std::fopen(argv[3], "wb");
    if (!out ||
        std::fwrite(coefficients.data(), sizeof(double), coefficients.size(), out) != coefficients.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "ERROR: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
