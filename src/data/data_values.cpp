#include "data/data_values.h"

#include <cstdlib>

#include "core/log.h"

namespace data_values {

double *new_values(size_t p, size_t n, const char *where) {
  double *v = static_cast<double *>(malloc(p * n * sizeof(double) + 1));
  if (v == nullptr) MRQ_fatal("FATAL ERROR: %s(): memory allocation failure.\n", where);
  return v;
}

void replace_values(MRQ_Data *d, double *values) {
  if (d->Y != d->X) free(d->Y);
  free(d->X);
  d->X = values;
  d->Y = values;
}

void check_node_index(int i, int p, const char *where) {
  if (i < 0 || i >= p) MRQ_fatal("FATAL ERROR: %s(): node index %d out of range (%d nodes).\n", where, i, p);
}

}  // namespace data_values
