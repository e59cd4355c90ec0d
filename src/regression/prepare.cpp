#include "regression/prepare.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "regression/lasso.h"

namespace {

const double *gene_row(const Args *a, int g) {
  return a->Dx + static_cast<std::size_t>(g) * static_cast<std::size_t>(a->n);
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

// The columns of a plain problem: column(c, j) for each parent-list position j, in order,
// that does not hold the target y, c counting them; *count receives their number. Returns
// the (last) position that holds y, -1 when none does.
template <class Column>
int plain_columns(const Args *a, int y, int *count, Column column) {
  const int px = static_cast<int>(a->x_list->size);
  int pos_y = -1;
  int c = 0;
  for (int j = 0; j < px; ++j) {
    if (a->x_list->data[j] == y) {
      pos_y = j;
      continue;
    }
    column(c, j);
    ++c;
  }
  *count = c;
  return pos_y;
}

}  // namespace

LeftOutPositions prepare_vkp_data(Args *a, Buffer *b, int count, int y, int z, int *p_out, double *wsum_out) {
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

  LeftOutPositions left_out{-1, -1};
  const bool modulator_is_expression = a->Z_file == nullptr;
  const int px = static_cast<int>(a->x_list->size);
  int c = 0;
  for (int j = 0; j < px; ++j) {
    const int g = a->x_list->data[j];
    if (g == y) {
      left_out.pos_y = j;
    } else if (modulator_is_expression && g == z) {
      left_out.pos_z = j;
    } else {
      double *column = b->X + static_cast<std::size_t>(c) * count;
      b->xx[c] = weighted_centred(gene_row(a, g), b->idx, sqrt_w, count, sqrt_wsum, column);
      ++c;
    }
  }
  weighted_centred(gene_row(a, y), b->idx, sqrt_w, count, sqrt_wsum, b->y);
  inner_products_with_response(b, count, c);
  *p_out = c;
  return left_out;
}

int prepare_sem_data(Args *a, Buffer *b, int y, int *p_out) {
  const int n = a->n;
  const int pos_y = plain_columns(a, y, p_out, [&](int c, int j) {
    b->xx[c] = centred(gene_row(a, a->x_list->data[j]), n, b->X + static_cast<std::size_t>(c) * n);
  });
  centred(gene_row(a, y), n, b->y);
  inner_products_with_response(b, n, *p_out);
  return pos_y;
}

double SemGram_bytes(const Args *a) {
  const double q = static_cast<double>(a->x_list->size), n = a->n;
  return 8.0 * (q * n + q + q * q);
}

bool SemGram_pays(const Args *a) {
  const double targets = static_cast<double>(a->y_list->size), q = static_cast<double>(a->x_list->size);
  return targets * a->n >= q;
}

SemGram *SemGram_place(const Args *a, double *block) {
  auto *g = static_cast<SemGram *>(std::calloc(1, sizeof(SemGram)));
  if (g == nullptr) return nullptr;
  const std::size_t q = a->x_list->size, n = static_cast<std::size_t>(a->n);
  g->q = static_cast<int>(q);
  g->n = a->n;
  g->rows = block;
  g->xx = block + q * n;
  g->C = g->xx + q;
  return g;
}

void SemGram_centre_rows(const Args *a, SemGram *g, int part, int parts) {
  const std::size_t n = static_cast<std::size_t>(g->n);
  for (int j = part; j < g->q; j += parts)
    g->xx[j] = centred(gene_row(a, a->x_list->data[j]), g->n, g->rows + j * n);
}

SemGram *SemGram_new(const Args *a) {
  const std::size_t bytes = static_cast<std::size_t>(SemGram_bytes(a));
  auto *block = static_cast<double *>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return nullptr;
  SemGram *g = SemGram_place(a, block);
  if (g == nullptr) {
    std::free(block);
    return nullptr;
  }
  g->owned = block;
  SemGram_centre_rows(a, g, 0, 1);
  lasso_gram_matrix(g->n, g->q, g->rows, g->C);
  return g;
}

void SemGram_delete(SemGram *g) {
  if (g == nullptr) return;
  std::free(g->owned);
  std::free(g);
}

int prepare_sem_gram(const Args *a, const SemGram *g, Buffer *b, int y, int *p_out) {
  const int n = a->n;
  const int pos_y = plain_columns(a, y, p_out, [&](int c, int j) {
    b->columns[c] = j;
    b->xx[c] = g->xx[j];
  });
  centred(gene_row(a, y), n, b->y);
  ordered_inner_products(
      *p_out, n, [&](int k) { return g->rows + static_cast<std::size_t>(b->columns[k]) * n; }, b->y, b->xr);
  return pos_y;
}
