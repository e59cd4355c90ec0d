// Times whole lasso paths on the example data: every standardised gene regressed on all
// the others, 100 penalties, ratio 0.1^(1/99), dfmax 64, AICc selection.
//   lasso_bench [edf file] [repeats]     (default examples/all-200x128.edf, 20)
// Prints milliseconds per path (each path's fastest repeat, and the mean) and a hash of the bits of every
// selected coefficient, so that two builds can be checked to select exactly the same models.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/regression/standardised_genes.h"
#include "regression/lasso.h"

namespace {

struct Regression {
  std::vector<double> X, xx, y, Xty;
};

Regression regression_of(const std::vector<std::vector<double>> &genes, std::size_t target) {
  Regression r;
  r.y = genes[target];
  for (std::size_t g = 0; g < genes.size(); ++g) {
    if (g == target) continue;
    const std::vector<double> &x = genes[g];
    r.X.insert(r.X.end(), x.begin(), x.end());
    double xx = 0.0, xy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      xx += x[i] * x[i];
      xy += x[i] * r.y[i];
    }
    r.xx.push_back(xx);
    r.Xty.push_back(xy);
  }
  return r;
}

std::uint64_t fnv1a(std::uint64_t h, const void *data, std::size_t size) {
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "examples/all-200x128.edf";
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  const auto genes = read_standardised_genes(path);
  if (genes.size() < 2 || repeats < 1) {
    std::fprintf(stderr, "ERROR: cannot read genes from %s\n", path);
    return 1;
  }
  const int n = static_cast<int>(genes[0].size());
  const int p = static_cast<int>(genes.size()) - 1;
  const int nlambda = 100, dfmax = 64;
  const double ratio = std::pow(0.1, 1.0 / 99.0);

  std::vector<Regression> problems;
  for (std::size_t g = 0; g < genes.size(); ++g) problems.push_back(regression_of(genes, g));
  const std::vector<double> pf(p, 1.0);
  std::vector<double> xr(p), lam(p), beta(p), work(lasso_work_size(p, dfmax)),
      G(static_cast<std::size_t>(dfmax) * p), best_beta(p);
  std::vector<int> idx_of(p), active(dfmax), best_active(dfmax);
  int best_count = 0;

  // The fastest repeat of each path, summed: robust against other work on the machine.
  std::vector<double> fastest(problems.size(), 1e300);
  double total_ms = 0.0;
  std::uint64_t hash = 0;
  long selected = 0;
  for (int rep = 0; rep < repeats; ++rep) {
    std::uint64_t h = 1469598103934665603ull;
    long sel = 0;
    for (std::size_t k = 0; k < problems.size(); ++k) {
      const Regression &r = problems[k];
      const auto t0 = std::chrono::steady_clock::now();
      std::copy(r.Xty.begin(), r.Xty.end(), xr.begin());
      cvvclassopath(n, p, r.X.data(), r.xx.data(), r.y.data(), nlambda, dfmax, lasso_eval_AICC, ratio,
                    pf.data(), n, xr.data(), lam.data(), beta.data(), work.data(), G.data(), idx_of.data(),
                    active.data(), best_active.data(), &best_count, best_beta.data());
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      fastest[k] = std::min(fastest[k], ms);
      total_ms += ms;
      h = fnv1a(h, best_beta.data(), best_beta.size() * sizeof(double));
      h = fnv1a(h, best_active.data(), best_count * sizeof(int));
      sel += best_count;
    }
    hash = h;
    selected = sel;
  }
  const double paths = static_cast<double>(problems.size());
  std::printf("paths %zu (n %d, p %d, dfmax %d, %d steps), repeats %d\n", problems.size(), n, p, dfmax,
              nlambda, repeats);
  double best_ms = 0.0;
  for (double ms : fastest) best_ms += ms;
  std::printf("ms per path: fastest %.4f, mean %.4f\n", best_ms / paths, total_ms / repeats / paths);
  std::printf("selected variables %ld, result hash %016llx\n", selected,
              static_cast<unsigned long long>(hash));
  return 0;
}
