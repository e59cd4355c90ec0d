// What the regression functions read of a run: the shared, read-only data and the few
// settings that size and describe a workspace. The driver fills it from its own record.
#pragma once

#include "core/numeric_arrays.h"

struct RegressionView {
  int n;                         // samples of the data set
  const double *Dx;              // standardised expression values, gene g, sample s at g*n + s
  const MRQ_IntArray *x_list;    // parent candidate gene indexes (0-based)
  int targets;                   // number of target genes of the run
  bool modulator_is_expression;  // modulator values are the expression data (no modulator file)
  int verbose;                   // message level
  int list_type;                 // list file type 0..3
  double lambda_min_ratio;       // ratio of the last to the first penalty of a lasso path
};

// Columns of a regression: the parent-list positions 0 .. px-1 in increasing order
// without the left-out ones, those j for which left_out(j) holds. Calls f(c, j) for
// every column c, j being its parent-list position; returns the column count.
template <class LeftOut, class F>
int regression_for_each_column(int px, LeftOut &&left_out, F &&f) {
  int c = 0;
  for (int j = 0; j < px; ++j) {
    if (left_out(j)) continue;
    f(c, j);
    ++c;
  }
  return c;
}

// The columns without the left-out positions pos_y and pos_z (-1 means none).
template <class F>
int regression_for_each_column(int px, int pos_y, int pos_z, F &&f) {
  return regression_for_each_column(
      px, [&](int j) { return j == pos_y || j == pos_z; }, f);
}
