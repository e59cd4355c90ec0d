#include "regression/prepare.h"

#include <cmath>
#include <cstddef>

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

double dot(const double *u, const double *v, int m) {
  double s = 0.0;
  for (int i = 0; i < m; ++i) s += u[i] * v[i];
  return s;
}

void inner_products_with_response(Buffer *b, int rows, int columns) {
  for (int c = 0; c < columns; ++c) b->xr[c] = dot(b->X + static_cast<std::size_t>(c) * rows, b->y, rows);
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
  const int px = static_cast<int>(a->x_list->size);
  int pos_y = -1;
  int c = 0;
  for (int j = 0; j < px; ++j) {
    const int g = a->x_list->data[j];
    if (g == y) {
      pos_y = j;
      continue;
    }
    b->xx[c] = centred(gene_row(a, g), n, b->X + static_cast<std::size_t>(c) * n);
    ++c;
  }
  centred(gene_row(a, y), n, b->y);
  inner_products_with_response(b, n, c);
  *p_out = c;
  return pos_y;
}
