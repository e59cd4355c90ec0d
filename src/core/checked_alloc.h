// One checked allocation for the numeric blocks of every subsystem.
#pragma once

#include <cstddef>

namespace movra {

// Uninitialised room for rows x cols values of size bytes each, at least one
// byte so that an empty block is not NULL. A byte count that does not fit in
// size_t, or memory that runs out, ends the process with "FATAL ERROR:
// <where>(): memory allocation failure.".
void *checked_alloc(size_t rows, size_t cols, size_t size, const char *where);

}  // namespace movra
