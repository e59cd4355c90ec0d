// Time-course conversion of a data set into predictor/response pairs of
// consecutive samples, and centring of each node. One thread; messages go to
// MOVRA_ERR; bad arguments end the process with exit code 1.
#pragma once

#include "data/data.h"

// In place: the samples form B blocks (series): B = 1 without points, else the
// number of points + 1; points are the 1-based first columns of blocks 2 .. B
// and must rise strictly within 2 .. n, so that no block is empty. Each block
// of L columns gives L - 1 pairs: the earlier column to X, the later to Y.
// Afterwards n = old n - B and X, Y are two different arrays.
void MRQ_Data_dynamic(MRQ_Data *d, const MRQ_IntArray *points);
// The same conversion of src's X written into dst's existing X and Y, two
// different arrays of src's p nodes by (src's n - B) samples each (dst must have
// src's p); dst's n becomes src's n - B. Nothing is printed or allocated.
void MRQ_Data_dynamic_Data(MRQ_Data *dst, const MRQ_IntArray *points, const MRQ_Data *src);

// Subtracts from every value of each node in X the mean of that node's values.
void MRQ_Data_node_mean_shift(MRQ_Data *d);
