// Filling a workspace with the regression problem of one target gene.
//
// Columns are the parent-list positions in increasing order without the
// left-out ones: the position holding the target gene, and for the
// kernel-weighted problem the one holding the modulator gene when the modulator
// values are the expression data (modulator_is_expression of the view). A left-out position
// that does not exist is reported as -1.
//
// Both functions read the shared, read-only Dx, n, x_list and modulator flag of the
// view (the forms taking the run's Args read them through its view) and
// write only X, y, xx and xr of the given workspace (X column-major with as many
// rows as the problem has samples). Local, reentrant, thread-safe when each
// thread passes its own workspace; no allocation.
#pragma once

#include "regression/buffer.h"
#include "regression/view.h"

struct Args;

// Parent-list positions of the target and the modulator genes, -1 when absent.
struct LeftOutPositions {
  int pos_y;
  int pos_z;
};

// Kernel-weighted problem over the count samples kept by the kernel (w and idx
// of b): each value is multiplied by the square root of its weight, then the
// weighted sum divided by the sum of the square-root weights is subtracted from
// every weighted value, for the columns and the response alike. *p_out receives
// the column count, *wsum_out the sum of the kept weights (the effective sample
// size of the path).
LeftOutPositions prepare_vkp_data(const RegressionView *v, Buffer *b, int count, int y, int z, int *p_out,
                                  double *wsum_out);
LeftOutPositions prepare_vkp_data(Args *a, Buffer *b, int count, int y, int z, int *p_out, double *wsum_out);

// Plain problem over all n samples: columns and response centred on their
// means. Returns the target's parent-list position; *p_out the column count.
int prepare_sem_data(const RegressionView *v, Buffer *b, int y, int *p_out);
int prepare_sem_data(Args *a, Buffer *b, int y, int *p_out);

// The plain problems of many targets share their columns: the centred parent genes. A
// SemGram holds them once per process (or once per node, in memory the node's processes
// share) with their squared lengths and their Gram matrix, so that a path gathers its
// Gram rows instead of computing them.
struct SemGram {
  int q;          // parent positions (size of x_list)
  int n;          // samples
  double *rows;   // q * n: centred parent gene of each position, n values each
  double *xx;     // q: squared lengths of the rows
  double *C;      // q * q: the solver's inner products of the rows (lasso_gram_matrix)
  double *owned;  // the block holding the three when the record owns it, else NULL
};

// Bytes of the one block that holds rows, xx and C for the run's parent list.
double SemGram_bytes(const RegressionView *v);

// Whether the shared matrices save work: they cost about q*q*n/2 multiply-adds once,
// where each path without them computes a Gram row of q*n for every variable that
// enters (up to n/2 of them), so they pay once targets * n reaches q.
bool SemGram_pays(const RegressionView *v);

// Builds the shared matrices from Dx, n and x_list of the view in a block of its own; the
// Gram matrix is shared out over `threads` OpenMP threads. Returns NULL, allocating
// nothing, when the memory cannot be had. The caller owns the result (SemGram_delete).
// Local.
SemGram *SemGram_new(const RegressionView *v, int threads);
void SemGram_delete(SemGram *g);

// A record over the caller's block of SemGram_bytes bytes, which it does not own and
// SemGram_delete does not free; nothing is filled yet. NULL when the record cannot be
// allocated. Local.
SemGram *SemGram_place(const RegressionView *v, double *block);

// Fills the centred rows and squared lengths of the parent positions j with
// j % parts == part, so that several processes can fill one block together (the Gram
// matrix then with lasso_gram_upper_rows and lasso_gram_mirror_rows). Local.
void SemGram_centre_rows(const RegressionView *v, SemGram *g, int part, int parts);

// prepare_sem_data from the shared matrices, bit for bit the same y, xx and xr; instead
// of X it writes b->columns, the position in g of each column, for the LassoGram
// {g->C, g->q, b->columns} of a LassoProblem.
int prepare_sem_gram(const RegressionView *v, const SemGram *g, Buffer *b, int y, int *p_out);
