// Bootstrap and sub-samples of a data set's samples, and the pseudo bootstrap of
// time-course data (pairs of consecutive time points along random paths).
//
// The forms without an MRQ_RNG draw from the standard library's random(),
// which nothing seeds, so runs repeat. In-place operations that make a new
// value array free the old X (and a different old Y) and leave X and Y the same
// new array unless they say otherwise; sample labels, attributes and key IDs
// stay as they were unless they say otherwise. One thread; messages go to
// MOVRA_ERR; bad arguments end the process with exit code 1.
#pragma once

#include "core/rng.h"
#include "data/data.h"

// Bootstrap with replacement: n new columns, each a copy of old column
// random() mod n. Nothing for n = 0.
void MRQ_Data_random_sampling(MRQ_Data *d);
// Fills d's X with a bootstrap of src, which must have d's n and p: column k is
// src's column s = random() mod n; Y becomes X.
void MRQ_Data_random_sampling_MRQ_Data(MRQ_Data *d, const MRQ_Data *src);
// The same with the n column numbers drawn at once by MRQ_RNG_integer in [0, n).
void MRQ_Data_random_sampling_MRQ_Data_RNG(MRQ_Data *d, const MRQ_Data *src, MRQ_RNG *rng);
// Sub-sample of m distinct samples (m in 1 .. n), in the order
// MRQ_Util_random_sample (n, m) draws them; sample labels, when present, follow.
void MRQ_Data_random_sampling2(MRQ_Data *d, int m);

// Pseudo bootstrap: the samples are grouped by time point in time order, reps[t]
// replicates for time point t (one entry r: T = n / r time points of r each);
// each of m paths walks one random replicate per time point and yields T - 1
// pairs, so afterwards n = m * (T - 1), X holds the earlier and Y the later
// value of each pair (two different arrays).
void MRQ_Data_pseudo_bootstrap(MRQ_Data *d, const MRQ_IntArray *reps, int m);

// The engines: X is p x n; Xout and Yout receive nnodes x K values, K = (T - 1) * m,
// row c for node nodes[c] (node c when nodes is NULL, nnodes then p). Every
// count must be at least 1 and the counts must fit in n columns.
// With random() and progress lines:
void MRQ_Data_pseudo_bootstrap2(const double *X, int n, int p, const int *reps, int T, int m,
                                const int *nodes, int nnodes, double *Xout, double *Yout);
// With T * m integers of [0, 2^31 - 1) from MRQ_RNG_integer, no messages:
void MRQ_Data_pseudo_bootstrap_RNG(const double *X, int n, int p, const int *reps, int T, int m,
                                   const int *nodes, int nnodes, double *Xout, double *Yout, MRQ_RNG *rng);
// As the RNG form with 16-bit node indexes, and with progress lines:
void MRQ_Data_pseudo_bootstrap2ushort(const double *X, int n, int p, const int *reps, int T, int m,
                                      const unsigned short *nodes, int nnodes, double *Xout, double *Yout,
                                      MRQ_RNG *rng);
