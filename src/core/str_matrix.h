// MRQ_StrMatrix: a table of string rows, one MRQ_StrArray per line of a
// delimited text, in file order. Rows may differ in length; an empty field is an
// empty string, an empty line a row without fields.
//
// The table owns its rows and their strings (MRQ_StrMatrix_delete frees all);
// rows and fields handed out stay the table's, except MRQ_StrMatrix_get_column,
// whose new array the caller owns. Nothing is printed. No lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/pointer_array.h"

typedef MRQ_Array MRQ_StrMatrix;

MRQ_StrMatrix *MRQ_StrMatrix_new();
// Frees every row with its strings, then the table; t must not be NULL.
void MRQ_StrMatrix_delete(MRQ_StrMatrix *t);
// One row per line (LF, CR or CR LF ends a line), fields split at TAB.
MRQ_StrMatrix *MRQ_StrMatrix_read_fp(FILE *fp);
// One row per LF-terminated line, fields split at delim.
MRQ_StrMatrix *MRQ_StrMatrix_read_delim_fp(FILE *fp, char delim);
// MRQ_StrMatrix_read_fp of the file; NULL, without a message, when it cannot be opened.
MRQ_StrMatrix *MRQ_StrMatrix_read_file(const char *path);
// Each row's fields joined by TAB, then LF.
void MRQ_StrMatrix_write_fp(FILE *fp, const MRQ_StrMatrix *t);
MRQ_StrArray *MRQ_StrMatrix_get_line(const MRQ_StrMatrix *t, size_t i);
// Field col of the row, NULL when the row is shorter; row must be below the row count.
char *MRQ_StrMatrix_get(const MRQ_StrMatrix *t, size_t row, size_t col);
size_t MRQ_StrMatrix_lines(const MRQ_StrMatrix *t);
size_t MRQ_StrMatrix_rows(const MRQ_StrMatrix *t);
size_t MRQ_StrMatrix_cols(const MRQ_StrMatrix *t, size_t row);
// Appends row; the table adopts it.
void MRQ_StrMatrix_add_line(MRQ_StrMatrix *t, MRQ_StrArray *row);
// New array of heap copies of field col of every row ("" for a shorter row).
MRQ_StrArray *MRQ_StrMatrix_get_column(const MRQ_StrMatrix *t, size_t col);
// First row holding a field equal to s, or -1.
int64_t MRQ_StrMatrix_find_line(const MRQ_StrMatrix *t, const char *s);
// First row whose field col exists and equals s, or -1.
int64_t MRQ_StrMatrix_find_line_col(const MRQ_StrMatrix *t, const char *s, size_t col);
