/*
 * Shared building blocks for operations that replace, cut or reorder the value arrays and string
 * lists of a data set.
 */
#include "data/data_values.h"

#include <cstdlib>

#include "core/checked_alloc.h"
#include "core/log.h"

namespace data_values {

double *new_values(size_t p, size_t n, const char *where) {
  return static_cast<double *>(movra::checked_alloc(p, n, sizeof(double), where));
}

void replace_values(MRQ_Data *d, double *values) {
  // X and Y may be one array, which must be freed once only. Values has to be filled from the old
  // arrays before this call, because they are gone afterwards.
  if (d->Y != d->X) free(d->Y);
  free(d->X);
  d->X = values;
  d->Y = values;
}

void copy_column(const double *X, size_t n, size_t p, size_t from, double *out, size_t m, size_t to) {
  // Both arrays are row-major, so a column is reached in steps of n and m.
  for (size_t i = 0; i < p; i++) out[i * m + to] = X[i * n + from];
}

MRQ_StrArray *selected_strings(const MRQ_StrArray *a, const int *idx, size_t count) {
  MRQ_StrArray *out = MRQ_StrArray_news(count);
  for (size_t k = 0; k < count; k++)
    MRQ_StrArray_add_copy(out, MRQ_StrArray_get(a, static_cast<size_t>(idx[k])));
  return out;
}

void check_node_index(int i, int p, const char *where) {
  if (i < 0 || i >= p) MRQ_fatal("FATAL ERROR: %s(): node index %d out of range (%d nodes).\n", where, i, p);
}

}  // namespace data_values
