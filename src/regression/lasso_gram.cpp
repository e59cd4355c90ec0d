#include <cstddef>

#include "regression/lasso.h"
#include "regression/lasso_kernels.h"

using namespace lasso_detail;

namespace {

// Row a of the upper triangle of a Gram matrix: C[a*q + b] for b >= a, the same inner
// products as fill_row_from_columns.
template <class V>
void gram_upper_row(int n, int q, const double *columns, int a, double *C) {
  DotBatch<V> batch{columns + static_cast<std::ptrdiff_t>(a) * n, columns, n,
                    C + static_cast<std::ptrdiff_t>(a) * q};
  for (int b = a; b < q; ++b) batch.add(b);
  batch.finish();
}

#if defined(__x86_64__)
__attribute__((flatten, target("avx2"))) void gram_upper_row_avx2(int n, int q, const double *columns, int a,
                                                                  double *C) {
  gram_upper_row<Quad>(n, q, columns, a, C);
}
#endif

__attribute__((flatten)) void gram_upper_row_narrow(int n, int q, const double *columns, int a, double *C) {
  gram_upper_row<Pair>(n, q, columns, a, C);
}

}  // namespace

void lasso_gram_upper_rows(int n, int q, const double *columns, double *C, int part, int parts, int threads) {
  auto upper_row = gram_upper_row_narrow;
#if defined(__x86_64__)
  if (processor_has_avx2()) upper_row = gram_upper_row_avx2;
#endif
  // Rows shrink along the triangle: taking every parts-th row evens out the parts, and the
  // threads take them one at a time.
  const int count = q > part ? (q - part + parts - 1) / parts : 0;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
  for (int k = 0; k < count; ++k) upper_row(n, q, columns, part + k * parts, C);
}

void lasso_gram_mirror_rows(int q, double *C, int part, int parts, int threads) {
  const int count = q > part ? (q - part + parts - 1) / parts : 0;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
  for (int k = 0; k < count; ++k) {
    const std::ptrdiff_t a = part + static_cast<std::ptrdiff_t>(k) * parts;
    for (std::ptrdiff_t b = 0; b < a; ++b) C[a * q + b] = C[b * q + a];
  }
}

void lasso_gram_matrix(int n, int q, const double *columns, double *C, int threads) {
  lasso_gram_upper_rows(n, q, columns, C, 0, 1, threads);
  lasso_gram_mirror_rows(q, C, 0, 1, threads);
}
