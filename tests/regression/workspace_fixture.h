// Shared helpers of the workspace tests: a regression view over a test's own
// values, log capture, and the example data set standardised as a run does.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "regression/view.h"
#include "support/log_capture.h"

// A RegressionView whose Dx, n and x_list point at values the object owns.
class ProblemView {
 public:
  ProblemView(int n, std::vector<double> values, const std::vector<int> &parents)
      : values_(std::move(values)) {
    view.n = n;
    view.Dx = values_.data();
    view.targets = 1;
    view.modulator_is_expression = true;
    view.verbose = -1;
    view.lambda_min_ratio = 0.1;
    x_list_ = MRQ_IntArray_new();
    for (int g : parents) MRQ_IntArray_add(x_list_, g);
    view.x_list = x_list_;
  }
  ~ProblemView() { MRQ_IntArray_delete(x_list_); }
  ProblemView(const ProblemView &) = delete;
  ProblemView &operator=(const ProblemView &) = delete;

  const double *row(int g) const { return values_.data() + static_cast<size_t>(g) * view.n; }

  RegressionView view{};

 private:
  std::vector<double> values_;
  MRQ_IntArray *x_list_;
};

// Gene-major values of an EDF file in its minimal form ("$"/"@" lines skipped,
// then a name and the sample values per line).
struct GeneMatrix {
  int genes = 0;
  int samples = 0;
  std::vector<double> values;
};

inline GeneMatrix read_minimal_edf(const std::string &path) {
  GeneMatrix m;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '$' || line[0] == '@') continue;
    std::istringstream fields(line);
    std::string name;
    std::getline(fields, name, '\t');
    int count = 0;
    for (std::string v; std::getline(fields, v, '\t'); ++count) m.values.push_back(std::stod(v));
    m.samples = count;
    ++m.genes;
  }
  return m;
}

// Each row to mean 0 and population standard deviation 1.
inline std::vector<double> standardised_rows(const GeneMatrix &m) {
  std::vector<double> out(m.values);
  for (int g = 0; g < m.genes; ++g) {
    double *r = out.data() + static_cast<size_t>(g) * m.samples;
    double mean = 0.0;
    for (int s = 0; s < m.samples; ++s) mean += r[s] / m.samples;
    double ss = 0.0;
    for (int s = 0; s < m.samples; ++s) ss += (r[s] - mean) * (r[s] - mean);
    const double sd = std::sqrt(ss / m.samples);
    for (int s = 0; s < m.samples; ++s) r[s] = (r[s] - mean) / sd;
  }
  return out;
}

// One row of m scaled to [0, 1].
inline std::vector<double> scaled_row(const GeneMatrix &m, int g) {
  const double *r = m.values.data() + static_cast<size_t>(g) * m.samples;
  double lo = r[0], hi = r[0];
  for (int s = 0; s < m.samples; ++s) lo = std::min(lo, r[s]), hi = std::max(hi, r[s]);
  std::vector<double> out(m.samples);
  for (int s = 0; s < m.samples; ++s) out[s] = (r[s] - lo) / (hi - lo);
  return out;
}

inline std::string example_data_path() { return MOVRA_EXAMPLE; }
