// Times the "semlasso" regressions alone on one thread, as the program runs them: the Gram
// matrix of the standardised genes once, then every gene regressed on all the others with
// Gram rows gathered from it, 100 penalties from lambda_max down by 0.1^(1/99), dfmax =
// samples / 2, AICc selection, through lasso_select.
//   semlasso_paths_bench EDF [repeats [coefficients.bin]]
// Prints one line "paths P n N p P-1 dfmax D ms_best B ms_mean M gram_ms G": per path, the
// Gram matrix's time shared out over the paths included. With a third argument it writes
// the selected coefficients as genes x genes doubles (row = target, in gene order, own
// column 0.0), native byte order, for an independent comparison.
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

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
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
  const int q = static_cast<int>(genes_n);
  const int n = static_cast<int>(genes[0].size());
  const int p = q - 1;
  const int nlambda = 100, dfmax = n / 2;
  const double ratio = std::pow(0.1, 1.0 / (nlambda - 1));

  std::vector<double> rows, xx(q), C(genes_n * genes_n);
  for (int g = 0; g < q; ++g) {
    rows.insert(rows.end(), genes[g].begin(), genes[g].end());
    xx[g] = std::inner_product(genes[g].begin(), genes[g].end(), genes[g].begin(), 0.0);
  }
  const std::vector<double> pf(p, 1.0);
  std::vector<double> xr(p), xx_path(p), lam(p), beta(p), best(p), work(lasso_work_size(p, dfmax)),
      G(static_cast<std::size_t>(std::max(dfmax, 1)) * p);
  std::vector<int> idx_of(p), active(std::max(dfmax, 1)), columns(p);
  std::vector<double> coefficients(genes_n * genes_n, 0.0);
  const LassoGram gram{C.data(), q, columns.data()};

  double best_ms = 1e300, total_ms = 0.0, best_gram_ms = 1e300;
  for (int rep = 0; rep < repeats; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    lasso_gram_matrix(n, q, rows.data(), C.data(), 1);
    const double gram_ms = ms_since(t0);
    double ms = gram_ms;
    for (int g = 0; g < q; ++g) {
      // Column c of the problem is gene c, or gene c + 1 from the target on. Only the
      // path is timed, not the building of its problem.
      for (int c = 0; c < p; ++c) {
        columns[c] = c < g ? c : c + 1;
        xx_path[c] = xx[columns[c]];
        xr[c] = std::inner_product(genes[columns[c]].begin(), genes[columns[c]].end(), genes[g].begin(), 0.0);
      }
      t0 = std::chrono::steady_clock::now();
      lasso_select({n, p, nullptr, &gram, xx_path.data(), genes[g].data(), static_cast<double>(n)},
                   {nlambda, dfmax, lasso_eval_AICC, ratio, pf.data(), xr.data(), lam.data(), beta.data(),
                    work.data(), G.data(), idx_of.data(), active.data()},
                   {best.data(), nullptr, nullptr});
      ms += ms_since(t0);
      double *row = &coefficients[g * genes_n];
      std::copy(best.begin(), best.begin() + g, row);
      std::copy(best.begin() + g, best.end(), row + g + 1);
    }
    best_ms = std::min(best_ms, ms);
    best_gram_ms = std::min(best_gram_ms, gram_ms);
    total_ms += ms;
  }
  std::printf("paths %zu n %d p %d dfmax %d ms_best %.4f ms_mean %.4f gram_ms %.1f\n", genes_n, n, p, dfmax,
              best_ms / genes_n, total_ms / repeats / genes_n, best_gram_ms);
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
