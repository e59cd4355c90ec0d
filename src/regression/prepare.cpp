#include "regression/prepare.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "regression/lasso.h"

namespace {

const double *gene_row(const RegressionView *v, int g) {
  return v->Dx + static_cast<std::size_t>(g) * static_cast<std::size_t>(v->n);
}

// The last parent-list position holding gene, -1 when none does.
int last_position(const MRQ_IntArray *x_list, int gene) {
  int pos = -1;
  for (int j = 0; j < static_cast<int>(x_list->size); ++j)
    if (x_list->data[j] == gene) pos = j;
  return pos;
}

// out[i] = scale[i] * row[idx[i]] for i < count, then every out[i] less
// (sum of out) / divisor; returns the sum of squares of the result. out may be
// scale itself (each element is read before it is written).
double weighted_centred(const double *row, const int *idx, const double *scale, int count, double divisor,
                        double *out) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double v = scale[i] * row[idx[i]];
    out[i] = v;
    sum += v;
  }
  if (count == 0) return 0.0;
  const double amount = sum / divisor;
  double ss = 0.0;
  for (int i = 0; i < count; ++i) {
    out[i] -= amount;
    ss += out[i] * out[i];
  }
  return ss;
}

// out[i] = row[i] - mean of row, for i < m; returns the sum of squares.
double centred(const double *row, int m, double *out) {
  if (m == 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < m; ++i) sum += row[i];
  const double mean = sum / m;
  double ss = 0.0;
  for (int i = 0; i < m; ++i) {
    out[i] = row[i] - mean;
    ss += out[i] * out[i];
  }
  return ss;
}

// out[c] = sum over i < m of column(c)[i] * y[i], added in order of i, for c < count.
// Eight columns go together so that eight independent sums advance at once; each sum is
// still the plain ordered one.
template <class Column>
void ordered_inner_products(int count, int m, Column column, const double *y, double *out) {
  constexpr int kTogether = 8;
  int c = 0;
  for (; c + kTogether <= count; c += kTogether) {
    const double *col[kTogether];
    double sum[kTogether];
    for (int t = 0; t < kTogether; ++t) {
      col[t] = column(c + t);
      sum[t] = 0.0;
    }
    for (int i = 0; i < m; ++i)
      for (int t = 0; t < kTogether; ++t) sum[t] += col[t][i] * y[i];
    for (int t = 0; t < kTogether; ++t) out[c + t] = sum[t];
  }
  for (; c < count; ++c) {
    const double *u = column(c);
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += u[i] * y[i];
    out[c] = sum;
  }
}

void inner_products_with_response(Buffer *b, int rows, int columns) {
  ordered_inner_products(
      columns, rows, [&](int c) { return b->X + static_cast<std::size_t>(c) * rows; }, b->y, b->xr);
}

// The columns of a plain problem: column(c, j) for each column c of parent-list position
// j, all positions but those holding the target y; *count receives their number.
// Returns the (last) position that holds y, -1 when none does.
template <class Column>
int plain_columns(const RegressionView *v, int y, int *count, Column column) {
  const MRQ_IntArray *x = v->x_list;
  *count = regression_for_each_column(
      static_cast<int>(x->size), [&](int j) { return x->data[j] == y; }, column);
  return last_position(x, y);
}

}  // namespace

LeftOutPositions prepare_vkp_data(const RegressionView *v, Buffer *b, int count, int y, int z, int *p_out,
                                  double *wsum_out) {
  // The square-root weights live in y until the response replaces them in place.
  double *sqrt_w = b->y;
  double wsum = 0.0;
  double sqrt_wsum = 0.0;
  for (int i = 0; i < count; ++i) {
    wsum += b->w[i];
    sqrt_w[i] = std::sqrt(b->w[i]);
    sqrt_wsum += sqrt_w[i];
  }
  *wsum_out = wsum;

  const MRQ_IntArray *x = v->x_list;
  const bool skip_z = v->modulator_is_expression;
  LeftOutPositions left_out{last_position(x, y), skip_z && z != y ? last_position(x, z) : -1};
  const int c = regression_for_each_column(
      static_cast<int>(x->size), [&](int j) { return x->data[j] == y || (skip_z && x->data[j] == z); },
      [&](int column, int j) {
        b->xx[column] = weighted_centred(gene_row(v, x->data[j]), b->idx, sqrt_w, count, sqrt_wsum,
                                         b->X + static_cast<std::size_t>(column) * count);
      });
  weighted_centred(gene_row(v, y), b->idx, sqrt_w, count, sqrt_wsum, b->y);
  inner_products_with_response(b, count, c);
  *p_out = c;
  return left_out;
}

int prepare_sem_data(const RegressionView *v, Buffer *b, int y, int *p_out) {
  const int n = v->n;
  const int pos_y = plain_columns(v, y, p_out, [&](int c, int j) {
    b->xx[c] = centred(gene_row(v, v->x_list->data[j]), n, b->X + static_cast<std::size_t>(c) * n);
  });
  centred(gene_row(v, y), n, b->y);
  inner_products_with_response(b, n, *p_out);
  return pos_y;
}

double SemGram_bytes(const RegressionView *v) {
  const double q = static_cast<double>(v->x_list->size), n = v->n;
  return 8.0 * (q * n + q + q * q);
}

bool SemGram_pays(const RegressionView *v) {
  const double targets = static_cast<double>(v->targets), q = static_cast<double>(v->x_list->size);
  return targets * v->n >= q;
}

SemGram *SemGram_place(const RegressionView *v, double *block) {
  auto *g = static_cast<SemGram *>(std::calloc(1, sizeof(SemGram)));
  if (g == nullptr) return nullptr;
  const std::size_t q = v->x_list->size, n = static_cast<std::size_t>(v->n);
  g->q = static_cast<int>(q);
  g->n = v->n;
  g->rows = block;
  g->xx = block + q * n;
  g->C = g->xx + q;
  return g;
}

void SemGram_centre_rows(const RegressionView *v, SemGram *g, int part, int parts) {
  const std::size_t n = static_cast<std::size_t>(g->n);
  for (int j = part; j < g->q; j += parts)
    g->xx[j] = centred(gene_row(v, v->x_list->data[j]), g->n, g->rows + j * n);
}

SemGram *SemGram_new(const RegressionView *v, int threads) {
  const std::size_t bytes = static_cast<std::size_t>(SemGram_bytes(v));
  auto *block = static_cast<double *>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return nullptr;
  SemGram *g = SemGram_place(v, block);
  if (g == nullptr) {
    std::free(block);
    return nullptr;
  }
  g->owned = block;
  SemGram_centre_rows(v, g, 0, 1);
  lasso_gram_matrix(g->n, g->q, g->rows, g->C, threads);
  return g;
}

void SemGram_delete(SemGram *g) {
  if (g == nullptr) return;
  std::free(g->owned);
  std::free(g);
}

int prepare_sem_gram(const RegressionView *v, const SemGram *g, Buffer *b, int y, int *p_out) {
  const int n = v->n;
  const int pos_y = plain_columns(v, y, p_out, [&](int c, int j) {
    b->columns[c] = j;
    b->xx[c] = g->xx[j];
  });
  centred(gene_row(v, y), n, b->y);
  ordered_inner_products(
      *p_out, n, [&](int k) { return g->rows + static_cast<std::size_t>(b->columns[k]) * n; }, b->y, b->xr);
  return pos_y;
}
