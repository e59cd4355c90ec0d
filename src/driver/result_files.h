// Result files of the estimation methods: the per-process list files (four
// record types for the kernel-weighted method, one for the plain method), the
// 16-byte binary list record, and the per-target coefficient-matrix files.
//
// Gene and sample numbers in every file are 1-based (0-based index + 1);
// coefficients are printed with "%f". A coefficient goes to a list file only
// when its magnitude exceeds MOVRAL1_LIST_THRESHOLD.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/numeric_arrays.h"
#include "regression/view.h"

struct Args;
struct MRQ_DLB;
struct MRQ_Data;

inline constexpr double MOVRAL1_LIST_THRESHOLD = 1e-05;

// ---- Columns of a regression ------------------------------------------------
// A coefficient vector has one element per column, the columns of
// regression_for_each_column.

// Calls f(j, coef[c]) for every parent position j that is a column, c being
// its column number, in parent-list order.
template <class F>
void movral1_for_each_column(int px, int pos_y, int pos_z, const double *coef, F &&f) {
  regression_for_each_column(px, pos_y, pos_z, [&](int c, int j) { f(j, coef[c]); });
}

// Calls f(gene, v) for every column whose coefficient v is kept in a list file,
// gene being the 0-based parent gene index x_list[j], in parent-list order.
template <class F>
void movral1_for_each_kept(const MRQ_IntArray *x_list, int pos_y, int pos_z, const double *coef, F &&f) {
  movral1_for_each_column(static_cast<int>(x_list->size), pos_y, pos_z, coef, [&](int j, double v) {
    if (v > MOVRAL1_LIST_THRESHOLD || v < -MOVRAL1_LIST_THRESHOLD) f(x_list->data[j], v);
  });
}

// The parent-list position of column c.
int movral1_column_position(int c, int pos_y, int pos_z);

// Writes the px values of parent positions 0 .. px-1 to out[j * stride]: the
// column's coefficient, or 0.0 at a left-out position.
void movral1_expand_columns(int px, int pos_y, int pos_z, const double *coef, double *out, long stride);

// The byte count of a result block of `doubles` doubles, which the balancer
// carries as an int; ends the process with an ERROR when it does not fit.
int movral1_result_bytes(int64_t doubles);

// ---- Option checks ------------------------------------------------------------

// Refuses list settings that would lose or corrupt records: a list type outside
// 0..3, a shared list file name in a run of several processes, and 16-bit
// binary fields too small for the data (kernel_weighted: the run writes the
// method's typed records). Ends the process with an ERROR line. Local; every
// rank reaches the same verdict from the same settings.
void movral1_check_list_options(Args *a, int mpi_size, bool kernel_weighted);

// Opens the result file `name` for writing (truncating it); one that cannot be
// opened ends the process: with the out-of-memory line when memory ran out, else
// "ERROR: Cannot open file: %s". Local.
FILE *movral1_open_for_writing(const char *name);

// ---- List files ----------------------------------------------------------------

// The list file name of process `rank`: "<prefix>.%06d", or the bare prefix
// when list_suffix is 0.
std::string movral1_list_file_name(const Args *a, int rank);

// Opens this process's list file (mode "w") into a->list_fp and gives it to the
// balancer for its task index lines (kept on the root only). Prints the file
// name; ends the process with "ERROR: Cannot open file: %s\n" on failure.
// Local; call on one thread before the balancer run.
void movral1_prepare_out_list(Args *a, MRQ_DLB *d);

// Flushes the list file of process `rank` and checks that every record reached
// it; with close, also closes it and clears a->list_fp. Ends the process with
// an ERROR line naming the file when a write failed. Local; no-op without a
// file.
void movral1_finish_out_list(Args *a, int rank, bool close);

// The records of one kernel-weighted regression for list type 0, 1 or 2
// (sample mui, target y, modulator z: 0-based; coef in column order). The
// caller holds the process's critical section.
void movral1_write_vkp_records(FILE *fp, int list_type, const MRQ_IntArray *x_list, int mui, int y, int z,
                               int pos_y, int pos_z, const double *coef);

// Appends one sample's kept entries to a type-3 block being gathered: its start
// to starts, then (parent gene + 1, coefficient) to parents and coefs.
void movral1_gather_list_block(const MRQ_IntArray *x_list, int pos_y, int pos_z, const double *coef,
                               MRQ_IntArray *parents, MRQ_DoubleArray *coefs, MRQ_IntArray *starts);

// Writes the type-3 block of the pair (y, z) from what was gathered. The
// caller holds the process's critical section.
void movral1_write_list_block(FILE *fp, int y, int z, const MRQ_IntArray *parents,
                              const MRQ_DoubleArray *coefs, const MRQ_IntArray *starts);

// The lines of one plain-method regression of target y: "%d\t%d\t%f\n" with
// parent + 1, y + 1 and the coefficient. The caller holds the critical section.
void movral1_write_sem_records(FILE *fp, const MRQ_IntArray *x_list, int y, int pos_y, const double *coef);

// ---- Binary list record ------------------------------------------------------
// 16 bytes, big-endian: four 16-bit two's-complement numbers (the low 16 bits
// of a, b, c, d) at offsets 0, 2, 4, 6, then the IEEE double v at offset 8.

void write_binary_file(FILE *fp, int a, int b, int c, int d, double v);

// Reads one record; returns 0 and stores the four numbers (sign-extended) when
// a whole record was read, else 1 without storing anything.
int read_binary_file(FILE *fp, int *a, int *b, int *c, int *d);

// ---- Coefficient-matrix files ------------------------------------------------

// Writes one file per target position i of ylist: rows lines of cols values,
// value (r, c) = B[i][r + c * rows]. Named "<prefix>.%06d" with gene + 1, or
// "<prefix>.<gene name>" when names is given; a name that would leave the
// prefix's folder, is made of digits only, makes the file's own name longer
// than 255 bytes or repeats an earlier target's falls back to the number with
// a WARNING, so that no target's file replaces another's. A file that cannot be
// opened or written ends the process with an ERROR naming it. Local (rank 0,
// main thread).
void movral1_output_B(double **B, MRQ_IntArray *ylist, int rows, int cols, const char *prefix,
                      MRQ_Data *names);
