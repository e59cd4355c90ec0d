// Internal helpers of the data-set operations: value arrays, columns, string
// lists and index checks.
#pragma once

#include <cstddef>

#include "data/data.h"

namespace data_values {

// Doubles for a p x n array (at least one byte, so that an empty array is not
// NULL); ends the process naming `where` when the size does not fit or memory
// runs out.
double *new_values(size_t p, size_t n, const char *where);

// Frees d's value arrays (Y too when it is a different array) and makes X and
// Y the one array values.
void replace_values(MRQ_Data *d, double *values);

// Column `from` of X (p rows of n columns) copied into column `to` of out (p
// rows of m columns).
void copy_column(const double *X, size_t n, size_t p, size_t from, double *out, size_t m, size_t to);

// Copies of a's strings idx[0], ..., idx[count-1], in that order.
MRQ_StrArray *selected_strings(const MRQ_StrArray *a, const int *idx, size_t count);

// Node index i must lie in 0 .. p-1, else "FATAL ERROR: <where>(): node index
// %d out of range (%d nodes)." ends the process.
void check_node_index(int i, int p, const char *where);

// check_node_index for each of nodes[0], ..., nodes[count-1].
template <class Node>
void check_node_indexes(const Node *nodes, size_t count, int p, const char *where) {
  for (size_t k = 0; k < count; k++) check_node_index(nodes[k], p, where);
}

}  // namespace data_values
