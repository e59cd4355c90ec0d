// Test helpers: a data set built from named rows, and its values viewed as rows.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "data/data.h"

using Rows = std::vector<std::vector<double>>;

// Nodes named names[i] (aliases "A" + name) holding rows[i]; Y is X.
inline MRQ_Data *data_of(const std::vector<std::string> &names, const Rows &rows) {
  MRQ_Data *d = MRQ_Data_new();
  d->p = static_cast<int>(rows.size());
  d->n = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  d->X = static_cast<double *>(malloc(static_cast<size_t>(d->p) * d->n * sizeof(double) + 1));
  for (size_t i = 0; i < rows.size(); i++)
    for (size_t j = 0; j < rows[i].size(); j++) d->X[i * d->n + j] = rows[i][j];
  d->Y = d->X;
  for (const std::string &name : names) {
    MRQ_StrArray_add_copy(d->names, name.c_str());
    MRQ_StrArray_add_copy(d->aliases, ("A" + name).c_str());
  }
  return d;
}

// Two nodes over n samples: node 0 holds the column numbers, node 1 the column
// numbers + offset, so that every value tells which old column it came from.
inline MRQ_Data *numbered(int n, double offset) {
  Rows rows(2, std::vector<double>(static_cast<size_t>(n)));
  for (int j = 0; j < n; j++) {
    rows[0][j] = j;
    rows[1][j] = offset + j;
  }
  return data_of({"a", "b"}, rows);
}

inline Rows rows_of(const double *v, int p, int n) {
  Rows rows(static_cast<size_t>(p));
  for (int i = 0; i < p; i++)
    rows[i].assign(v + static_cast<size_t>(i) * n, v + static_cast<size_t>(i + 1) * n);
  return rows;
}

inline MRQ_IntArray *int_list(const std::vector<int> &v) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int x : v) MRQ_IntArray_add(a, x);
  return a;
}
