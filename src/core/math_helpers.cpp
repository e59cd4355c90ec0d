/*
 * Provides extremes, sums, binomial coefficients and a numbering of combinations. The ranking
 * functions share a table T with W columns per row, filled by MRQ_Math_combo_index_table:
 * combo_rank adds one cell per element to get an index, and combo_unrank walks the same cells back
 * to the elements.
 */
#include "core/math_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Needs n of at least 1, as the largest element of an empty range cannot be read.
int MRQ_Math_vmaxv(size_t n, const int *a) { return *std::max_element(a, a + n); }

namespace {

// x truncated toward zero, as the int running extremes hold it. Kept in a
// double so that NaN and values beyond the int range convert without
// undefined behaviour; adding 0.0 turns -0.0 into 0.0.
double whole(double x) { return std::trunc(x) + 0.0; }

}  // namespace

void MRQ_Math_minmax(const double *x, size_t n, double *min, double *max) {
  // With no values, *min and *max keep what they held.
  if (n == 0) return;
  double lo = whole(x[0]), hi = lo;
  for (size_t i = 1; i < n; i++) {
    // Each value is compared untruncated with an extreme that is already truncated: 2.7, -1.5
    // gives min -1 and max 2.
    if (x[i] < lo) lo = whole(x[i]);
    if (hi < x[i]) hi = whole(x[i]);
  }
  *min = lo;
  *max = hi;
}

double MRQ_Math_sum(const double *x, int n) {
  double s = 0.0;
  for (int i = 0; i < n; i++) s += x[i];
  return s;
}

int MRQ_Math_isum(const int *x, int n) { return MRQ_Math_isum2(x, n, 1); }

int MRQ_Math_isum2(const int *x, int n, int stride) {
  uint32_t s = 0;  // unsigned: wrap-around is defined
  // The index is computed in ptrdiff_t so that i * stride cannot overflow an int; n counts the
  // terms added, not the array length.
  for (int i = 0; i < n; i++) s += static_cast<uint32_t>(x[static_cast<ptrdiff_t>(i) * stride]);
  return static_cast<int>(s);
}

int MRQ_Math_gcd(int a, int b) {
  while (b != 0) {
    const int r = b == -1 ? 0 : a % b;  // INT_MIN % -1 traps
    a = b;
    b = r;
  }
  return a;
}

size_t MRQ_Math_choose2(int n, int k) {
  const int r = std::min(k, n - k);
  if (r < 1) return 1;
  uint64_t v = 1;
  for (int i = 1; i <= r; i++) {
    const int f = n - i + 1;
    const int d = MRQ_Math_gcd(f, i);
    // Cancelling the common factor first keeps the division exact and the product small. For n =
    // 6, k = 3, v goes 6, 15, 20.
    v = static_cast<uint64_t>(f / d) * (v / static_cast<uint64_t>(i / d));
  }
  return v;
}

size_t MRQ_Math_choose(int n, int k) {
  const int m = std::min(k, n - k);
  const int M = std::max(k, n - k);
  if (m == 0) return 1;
  uint64_t v = static_cast<uint64_t>(M) + 1;
  // After step j, v is the binomial of M + j over j, so the division is exact while the product
  // fits 64 bits. For n = 6, k = 3, v goes 4, 10, 20.
  for (int j = 2; j <= m; j++) v = v * static_cast<uint64_t>(M + j) / static_cast<uint64_t>(j);
  return v;
}

int MRQ_Math_combo(int n, int k, int *c) {
  // A first element of -1 asks for the starting combination 0, 1, 2 and so on. Later calls step c
  // in place, returning 0 for a new combination and 1 at the end.
  if (c[0] == -1) {
    for (int j = 0; j < k; j++) c[j] = j;
    return 0;
  }
  if (k <= 0) return 1;
  for (int j = k - 1; j >= 0; j--) {
    c[j] += 1;
    // Element j can reach at most n - k + j. With n = 4, k = 2, the combination 0,3 overflows in
    // its last place, so the first moves to 1 and the rest restart behind it, giving 1,2.
    if (c[j] < n - (k - 1 - j)) {
      for (int l = j + 1; l < k; l++) c[l] = c[l - 1] + 1;
      return 0;
    }
  }
  return 1;
}

void MRQ_Math_combo_index_table(int n, int k, size_t *T) {
  if (k <= 0) return;
  for (int i = 0; i < n; i++) T[i] = static_cast<size_t>(i);
  for (int r = 1; r < k; r++) {
    size_t *row = T + static_cast<size_t>(r) * n;
    const size_t *above = row - n;
    row[0] = 0;
    // Running sums of the row above: for n = 4 the rows are 0,1,2,3 and then 0,1,3,6. T must have
    // room for k rows of n.
    for (int i = 1; i < n; i++) row[i] = row[i - 1] + above[i];
  }
}

namespace {

// Ranks the combination whose element j is element(j).
template <typename Element>
size_t combo_rank(int n, int k, const size_t *T, int W, Element element) {
  size_t index = 0;
  for (int j = 0; j < k; j++) {
    const size_t row = static_cast<size_t>(k - 1 - j);
    // Elements must ascend and lie in 0 to n - 1. With n = 4, k = 2, the pair 2,3 ranks 0, 1,2
    // ranks 1 + 1 = 2 and 0,1 ranks 3 + 2 = 5, so the order is reverse lexicographic.
    index += T[row * W + static_cast<size_t>(n - k + j - element(j))];
  }
  return index;
}

// Unranks into c, storing element(e) for each element e.
template <typename Element>
void combo_unrank(int n, int k, size_t index, int *c, const size_t *T, int W, Element element) {
  if (n < k) return;
  int start = n - k;
  for (int j = 0; j < k; j++) {
    const size_t *row = T + static_cast<size_t>(k - 1 - j) * W;
    // The search takes the largest column whose cell does not exceed the remaining index, starting
    // from the previous column so that elements ascend. Index 2 with n = 4, k = 2 gives columns 1
    // and 1, hence 1,2.
    int col = start;
    while (col > 0 && row[col] > index) col--;
    c[j] = element(n - k - col + j);
    index -= row[col];
    start = col;
  }
}

}  // namespace

size_t MRQ_Math_combo_index(int n, int k, const int *c, const size_t *T, int W) {
  return combo_rank(n, k, T, W, [c](int j) { return c[j]; });
}

size_t MRQ_Math_combo_index2(int n, int k, const int *c, const size_t *T, int W, const int *map) {
  // The mapped values are what gets ranked, so they, not c itself, must ascend within 0 to n - 1.
  return combo_rank(n, k, T, W, [c, map](int j) { return map[c[j]]; });
}

size_t MRQ_Math_combo_index3(int n, int k, const int *c, const size_t *T, int W, const int *map_a,
                             const int *map_b) {
  return combo_rank(n, k, T, W, [c, map_a, map_b](int j) { return map_a[map_b[c[j]]]; });
}

void MRQ_Math_index_combo(int n, int k, size_t index, int *c, const size_t *T, int W) {
  combo_unrank(n, k, index, c, T, W, [](int e) { return e; });
}

void MRQ_Math_index_combo2(int n, int k, size_t index, int *c, const size_t *T, int W, const int *map) {
  combo_unrank(n, k, index, c, T, W, [map](int e) { return map[e]; });
}
