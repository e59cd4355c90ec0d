// Gene lists for tests that build an Args record by hand.
#pragma once

#include "core/numeric_arrays.h"

// The list 0, 1, ..., count - 1; the caller owns it.
inline MRQ_IntArray *first_genes(int count) {
  MRQ_IntArray *list = MRQ_IntArray_new();
  for (int g = 0; g < count; ++g) MRQ_IntArray_add(list, g);
  return list;
}
