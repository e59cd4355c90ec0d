// Internal helpers of the data-set operations: value arrays and index checks.
#pragma once

#include <cstddef>

#include "data/data.h"

namespace data_values {

// Doubles for a p x n array (at least one byte, so that an empty array is not
// NULL); ends the process naming `where` when memory runs out.
double *new_values(size_t p, size_t n, const char *where);

// Frees d's value arrays (Y too when it is a different array) and makes X and
// Y the one array values.
void replace_values(MRQ_Data *d, double *values);

// Node index i must lie in 0 .. p-1, else "FATAL ERROR: <where>(): node index
// %d out of range (%d nodes)." ends the process.
void check_node_index(int i, int p, const char *where);

}  // namespace data_values
