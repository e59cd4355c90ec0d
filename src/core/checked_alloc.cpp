/*
 * Allocates a block only after proving that its byte count fits.
 */
#include "core/checked_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/log.h"

namespace movra {

void *checked_alloc(size_t rows, size_t cols, size_t size, const char *where) {
  // The order of the tests matters: rows * cols is computed only after division has shown that it
  // cannot wrap.
  const bool fits =
      (rows == 0 || cols <= SIZE_MAX / rows) && (rows * cols == 0 || size <= SIZE_MAX / (rows * cols));
  void *p = fits ? malloc(std::max<size_t>(rows * cols * size, 1)) : nullptr;
  if (p == nullptr) MRQ_fatal("FATAL ERROR: %s(): memory allocation failure.\n", where);
  return p;
}

}  // namespace movra
