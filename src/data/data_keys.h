// Sorting the samples of a data set by their key IDs, and queries over the IDs.
//
// The key lists come from the "edf" reader: primary and secondary hold one ID
// per sample; the queries read the primary ID as a sample's time point and the
// secondary ID as its series. New lists returned belong to the caller. One
// thread; messages go to MOVRA_ERR; an ID below 1 in a counting query, or a
// count list too large for memory ("FATAL ERROR: <query>(): memory allocation
// failure."), ends the process with exit code 1.
#pragma once

#include <cstdint>

#include "data/data.h"

// One sample while sorting: its current column and the two key lists, in the
// order of the sort.
struct MRQ_Data_sort_t {
  int64_t column;
  MRQ_IntArray *first;
  MRQ_IntArray *second;
};

// qsort comparator of two MRQ_Data_sort_t: by the first list's value at their
// column, then by the second list's, ascending.
int MRQ_Data_sort_t_cmp(const void *a, const void *b);

// Reorder the samples (columns of X, entries of both key lists) by primary then
// secondary ID, or by secondary then primary ID; Y becomes the new X. Without
// a key list: a WARNING and no change. Samples with equal keys may come in any
// order.
void MRQ_Data_sort_by_primary(MRQ_Data *d);
void MRQ_Data_sort_by_secondary(MRQ_Data *d);

// Counts c[t-1] of the samples whose primary (replicates) or secondary
// (timepoints) ID is t, for t = 1 .. the largest ID. NULL when either key list
// is NULL.
MRQ_IntArray *MRQ_Data_get_replicates(const MRQ_Data *d);
MRQ_IntArray *MRQ_Data_get_timepoints(const MRQ_Data *d);
// The secondary-ID counts without the last, as running sums plus 1: the 1-based
// first columns of blocks 2 .. B of samples ordered by secondary ID, in the form
// MRQ_Data_dynamic takes. NULL when either key list is NULL.
MRQ_IntArray *MRQ_Data_get_dynamic_points(const MRQ_Data *d);
// The distinct secondary IDs in order of first appearance; NULL when either key
// list is NULL.
MRQ_IntArray *MRQ_Data_unique_secondaryID(const MRQ_Data *d);

// The largest ID: 1 without the list, -1 for an empty one.
int MRQ_Data_max_primaryID(const MRQ_Data *d);
int MRQ_Data_max_secondaryID(const MRQ_Data *d);
// The same as MRQ_Data_max_secondaryID.
int MRQ_Data_max_replicates(const MRQ_Data *d);
