#include "regression/normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace {

std::span<double> row_of(double *A, int n, int64_t g) { return {A + g * n, static_cast<size_t>(n)}; }

bool all_equal(std::span<const double> row) {
  return std::all_of(row.begin(), row.end(), [&](double v) { return v == row.front(); });
}

void standardise_row(std::span<double> row) {
  const double n = static_cast<double>(row.size());
  double sum = 0.0;
  for (double v : row) sum += v;
  const double mean = sum / n;
  // A row without spread has sd 0, or a rounding residue of the mean that
  // would blow the centred values up to arbitrary size: it becomes zeros.
  const bool no_spread = all_equal(row);
  double ss = 0.0;
  for (double &v : row) {
    v -= mean;
    ss += v * v;
  }
  const double sd = std::sqrt(ss / n);
  if (no_spread || !(sd > 0.0) || !std::isfinite(sd)) {
    std::fill(row.begin(), row.end(), 0.0);
    return;
  }
  for (double &v : row) v /= sd;
}

// Missing values (NaN) take no part in the extremes and stay NaN, so each spoils
// only its own sample, wherever it sits in the row.
void scale_row(std::span<double> row) {
  bool seen = false;
  double min = 0.0;
  double max = 0.0;
  for (double v : row) {
    if (std::isnan(v)) continue;
    if (!seen || v < min) min = v;
    if (!seen || v > max) max = v;
    seen = true;
  }
  if (!seen || max == min) return;
  const double range = max - min;
  for (double &v : row) v = (v - min) / range;
}

}  // namespace

void normalize(int n, int m, double *A) {
  if (n <= 0) return;
  for (int64_t g = 0; g < m; ++g) standardise_row(row_of(A, n, g));
}

void scaling(int n, int m, double *A) {
  if (n <= 0) return;
  for (int64_t g = 0; g < m; ++g) scale_row(row_of(A, n, g));
}
