// The "matrix" reader: delimited text tables of expression values, one node per
// line (or, transposed, one sample per line), with header lines and label
// columns, configured by a key=value argument list.
//
// Runs on one thread (rank 0). Messages go to MOVRA_ERR; bad input ends the
// process through MRQ_fatal. Every returned data set and array belongs to the
// caller.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/pointer_array.h"
#include "core/str_matrix.h"
#include "data/data.h"

struct MRQ_KeyValues;

// Reads the file at path with the arguments args (may be NULL); NULL, after
// "WARNING: Cannot open file: %s", when it cannot be opened.
MRQ_Data *MRQ_DataMatrix_read_file(const char *path, MRQ_KeyValues *args);

// As MRQ_DataMatrix_read_file with the arguments parsed from args_text.
MRQ_Data *MRQ_DataMatrix_read_file_sa(const char *path, const char *args_text);

// Reads an open stream: binds args, then reads the regular form or, with
// `trans` or `categorical`, the transposed and categorical forms.
MRQ_Data *MRQ_DataMatrix_read_fp(FILE *fp, MRQ_KeyValues *args);

// The transposed (a line per sample) and categorical forms.
MRQ_Data *MRQ_DataMatrix_read_trans_fp(FILE *fp, int trans, int label_columns, int header_rows, char delim,
                                       int categorical);

// New string: the alias of name from the alias table (column keycol matched,
// column newcol taken unless it reads "NA"); a copy of name when none applies.
char *MRQ_DataMatrix_str_conv(const char *name, MRQ_StrMatrix *table, int keycol, int newcol);

// One data set merged from several files (MRQ_Data_append), or NULL when none
// could be read.
MRQ_Data *MRQ_DataMatrix_read_files(MRQ_StrArray *paths, MRQ_KeyValues *args);

// Bare tab-separated values after header_rows lines and label_columns fields:
// a new array of *rows x *cols doubles, line by line, or NULL for a stream
// without lines.
double *MRQ_DataMatrix_read_values_fp(FILE *fp, int header_rows, int label_columns, int *rows, int *cols);

// The same into the caller's buffer of `capacity` doubles; returns 0.
int MRQ_DataMatrix_read_values_buff_fp(FILE *fp, int header_rows, int label_columns, double *buf, int *rows,
                                       int *cols, size_t capacity);
