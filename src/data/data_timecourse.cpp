/*
 * Rewrites a p by n matrix, stored node after node, as shifted pairs of neighbouring samples, or
 * centres its rows. Both conversions first turn the points into checked column bounds, so a bad
 * list stops the process before a value is written, and then share one copying routine. One
 * allocates new arrays and swaps them into the data set; the other fills arrays that the caller
 * supplies. Each row loses one column per block, because the last sample of a block has no
 * successor.
 */
#include "data/data_timecourse.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/math_helpers.h"
#include "data/data_values.h"

namespace {

// Column boundaries of the blocks: block b spans bounds[b] .. bounds[b+1] - 1.
// Every block must hold at least one sample.
std::vector<int> block_bounds(const MRQ_IntArray *points, int n, const char *where) {
  // With n = 10 and points {5, 8} the bounds become {0, 4, 7, 10}: blocks of 4, 3 and 3 samples.
  std::vector<int> bounds{0};
  if (points != nullptr)
    for (size_t b = 0; b < points->size; b++) bounds.push_back(points->data[b] - 1);
  bounds.push_back(n);
  const int B = static_cast<int>(bounds.size()) - 1;
  // Comparing neighbours is enough to check the range too: a point of 1 repeats the leading 0, and
  // a point above n reaches or passes the closing n.
  for (int b = 0; b < B; b++)
    if (bounds[b + 1] <= bounds[b])
      MRQ_fatal(
          "FATAL ERROR: %s(): block %d of %d holds no sample; the points must rise strictly within 2..%d.\n",
          where, b + 1, B, n);
  return bounds;
}

// Writes the pairs of consecutive columns of each block: earlier columns to
// Xout, later ones to Yout, the blocks one after the other.
void convert(const double *X, int n, int p, const std::vector<int> &bounds, double *Xout, double *Yout) {
  const size_t B = bounds.size() - 1;
  const size_t in_row = static_cast<size_t>(n), out_row = in_row - B;
  for (size_t i = 0; i < static_cast<size_t>(p); i++) {
    const double *in = X + i * in_row;
    for (size_t b = 0; b < B; b++) {
      const size_t start = static_cast<size_t>(bounds[b]), end = static_cast<size_t>(bounds[b + 1]);
      // Every earlier block dropped one column, hence the - b. For bounds {0, 4, 7, 10} block 1
      // starts at input column 4 and output column 3, right behind the 3 pairs of block 0.
      const size_t pairs = end - start - 1, to = i * out_row + start - b;
      if (pairs == 0) continue;
      memcpy(Xout + to, in + start, pairs * sizeof(double));
      memcpy(Yout + to, in + start + 1, pairs * sizeof(double));
    }
  }
}

}  // namespace

void MRQ_Data_dynamic(MRQ_Data *d, const MRQ_IntArray *points) {
  const char *where = "MRQ_Data_dynamic";
  const std::vector<int> bounds = block_bounds(points, d->n, where);
  const int B = static_cast<int>(bounds.size()) - 1;
  fprintf(MOVRA_ERR, "Converting for the dynamical models.\n");
  fprintf(MOVRA_ERR, "  blocks = %d, points={", B);
  if (points != nullptr) MRQ_IntArray_fprint(points, MOVRA_ERR);
  fprintf(MOVRA_ERR, "}\n  new n = %d\n", d->n - B);
  fflush(MOVRA_ERR);

  const size_t count = static_cast<size_t>(d->p) * static_cast<size_t>(d->n - B);
  // The extra byte keeps the request above zero when every sample is its own block, so a null
  // result means failure.
  double *Xout = static_cast<double *>(malloc(count * sizeof(double) + 1));
  double *Yout = static_cast<double *>(malloc(count * sizeof(double) + 1));
  if (Xout == nullptr || Yout == nullptr)
    MRQ_fatal("ERROR: MRQ_Data_dynamic(): memory allocation failure.\n");
  convert(d->X, d->n, d->p, bounds, Xout, Yout);
  // convert has to be finished by now, since this frees the old X. It also points Y at Xout, so Y
  // can be set only afterwards.
  data_values::replace_values(d, Xout);
  d->Y = Yout;
  d->n -= B;
}

void MRQ_Data_dynamic_Data(MRQ_Data *dst, const MRQ_IntArray *points, const MRQ_Data *src) {
  const char *where = "MRQ_Data_dynamic_Data";
  const std::vector<int> bounds = block_bounds(points, src->n, where);
  // With one shared array the later columns would overwrite the earlier ones just written.
  if (dst->X == dst->Y || dst->p != src->p)
    MRQ_fatal("FATAL ERROR: %s(): the destination must hold %d nodes in two different arrays.\n", where,
              src->p);
  convert(src->X, src->n, src->p, bounds, dst->X, dst->Y);
  dst->n = src->n - (static_cast<int>(bounds.size()) - 1);
}

void MRQ_Data_node_mean_shift(MRQ_Data *d) {
  const size_t n = static_cast<size_t>(d->n);
  // Without samples there is no mean; the division below would be by zero.
  if (n == 0) return;
  for (size_t i = 0; i < static_cast<size_t>(d->p); i++) {
    double *row = d->X + i * n;
    const double mean = MRQ_Math_sum(row, d->n) / static_cast<double>(n);
    for (size_t j = 0; j < n; j++) row[j] -= mean;
  }
}
