#include "regression/normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace {

std::span<double> row_of(double *A, int n, int64_t g) { return {A + g * n, static_cast<size_t>(n)}; }

bool all_equal(std::span<const double> row) {
  return std::all_of(row.begin(), row.end(), [&](double v) { return v == row.front(); });
}

// Mean and centred sum of squares of a row, in the order of the standardisation.
struct Moments {
  double sum = 0.0;
  double mean = 0.0;
  double ss = 0.0;
  bool centred_nonzero = false;
};

Moments moments_of(std::span<const double> row) {
  Moments m;
  for (double v : row) m.sum += v;
  m.mean = m.sum / static_cast<double>(row.size());
  for (double v : row) {
    const double c = v - m.mean;
    m.ss += c * c;
    m.centred_nonzero = m.centred_nonzero || c != 0.0;
  }
  return m;
}

// The sums of a row of finite values left the range of normal doubles: they
// overflowed, or the sum of squares underflowed although the row has spread.
// Such a row is divided by its largest magnitude before it is standardised.
bool sums_out_of_range(std::span<const double> row, const Moments &m) {
  const bool overflowed = !std::isfinite(m.sum) || !std::isfinite(m.ss);
  const bool underflowed = m.ss < std::numeric_limits<double>::min() && m.centred_nonzero;
  return (overflowed || underflowed) &&
         std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
}

void divide_by_largest_magnitude(std::span<double> row) {
  double largest = 0.0;
  for (double v : row) largest = std::max(largest, std::fabs(v));
  for (double &v : row) v /= largest;
}

void standardise_row(std::span<double> row) {
  Moments m = moments_of(row);
  if (sums_out_of_range(row, m)) {
    // Standardising is invariant under scaling: the result is that of the
    // unit-sized row, whose sums cannot leave the range.
    divide_by_largest_magnitude(row);
    m = moments_of(row);
  }
  // A row without spread has sd 0, or a rounding residue of the mean that
  // would blow the centred values up to arbitrary size: it becomes zeros.
  const double sd = std::sqrt(m.ss / static_cast<double>(row.size()));
  if (all_equal(row) || !(sd > 0.0) || !std::isfinite(sd)) {
    std::fill(row.begin(), row.end(), 0.0);
    return;
  }
  for (double &v : row) v = (v - m.mean) / sd;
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
  if (std::isfinite(max - min)) {
    const double range = max - min;
    for (double &v : row) v = (v - min) / range;
    return;
  }
  // Extremes of opposite sign near the largest double: their distance
  // overflows, that of their halves does not (halving is exact there).
  const double low = min / 2, range = max / 2 - min / 2;
  for (double &v : row) v = (v / 2 - low) / range;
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
