// Broadcast of a whole data set from one MPI rank to the others.
#pragma once

#include <mpi.h>

#include "data/data.h"

// Collective over comm: every rank calls it with the same root. On the root *pd
// is the data set to send (unchanged); on every other rank *pd receives a new
// data set (the caller owns it; the old pointer is neither read nor freed) with
// the root's n, p, categorical flag, X, Y (its own X when the root's Y is the
// root's X), names, aliases, category labels and both key lists. Sample labels,
// meta data and attributes are not sent. Arrays of more than INT_MAX values
// travel in pieces. Not thread-safe: one thread of each rank calls it.
void MRQ_Data_MPI_Bcast(MRQ_Data **pd, int root, MPI_Comm comm);
