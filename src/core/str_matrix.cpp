/*
 * Reads delimited text into an array of string arrays, looks up cells, rows and columns in it, and
 * writes it back TAB-separated. Both stream readers share one loop and differ in the line reader
 * and delimiter they pass in. Cell access goes through the row lookup, and the column copy and
 * column search build on it, so short rows are handled in one place.
 */
#include "core/str_matrix.h"

#include <cstdlib>
#include <cstring>

#include "core/strings.h"

namespace {

// Appends split(line, delim) for every line the reader returns; the line buffer
// is reused for all lines and freed at the end.
MRQ_StrMatrix *read_rows(FILE *fp, int (*readline)(FILE *, char **, size_t *), char delim) {
  // line and cap start as NULL and 0, which tells the line reader to allocate; it then grows the
  // same buffer as longer lines come. Splitting copies the fields, so reusing the buffer does not
  // disturb earlier rows.
  MRQ_StrMatrix *t = MRQ_StrMatrix_new();
  char *line = nullptr;
  size_t cap = 0;
  while (readline(fp, &line, &cap) == 0) MRQ_StrMatrix_add_line(t, MRQ_Str_split(line, delim));
  free(line);
  return t;
}

}  // namespace

MRQ_StrMatrix *MRQ_StrMatrix_new() { return MRQ_Array_new(); }

void MRQ_StrMatrix_delete(MRQ_StrMatrix *t) { MRQ_Array_delete_allf(t, MRQ_StrArray_delete_v); }

MRQ_StrMatrix *MRQ_StrMatrix_read_fp(FILE *fp) { return read_rows(fp, MRQ_Str_readline, '\t'); }

MRQ_StrMatrix *MRQ_StrMatrix_read_delim_fp(FILE *fp, char delim) {
  // This reader ends lines at LF only, so in a CR LF text the CR stays at the end of each row's
  // last field.
  return read_rows(fp, MRQ_Str_readline_buff, delim);
}

MRQ_StrMatrix *MRQ_StrMatrix_read_file(const char *path) {
  FILE *fp = fopen(path, "r");
  if (!fp) return nullptr;
  MRQ_StrMatrix *t = MRQ_StrMatrix_read_fp(fp);
  fclose(fp);
  return t;
}

void MRQ_StrMatrix_write_fp(FILE *fp, const MRQ_StrMatrix *t) {
  for (size_t r = 0; r < MRQ_StrMatrix_rows(t); ++r) {
    const MRQ_StrArray *row = MRQ_StrMatrix_get_line(t, r);
    // The TAB goes before every field but the first, so a row without fields becomes a bare LF.
    for (size_t c = 0; c < MRQ_StrArray_size(row); ++c)
      fprintf(fp, c == 0 ? "%s" : "\t%s", MRQ_StrArray_get(row, c));
    fputc('\n', fp);
  }
}

MRQ_StrArray *MRQ_StrMatrix_get_line(const MRQ_StrMatrix *t, size_t i) {
  return static_cast<MRQ_StrArray *>(MRQ_Array_get(t, i));
}

char *MRQ_StrMatrix_get(const MRQ_StrMatrix *t, size_t row, size_t col) {
  const MRQ_StrArray *line = MRQ_StrMatrix_get_line(t, row);
  // Rows may differ in length, so col is checked against this row and not against the first one.
  return col < MRQ_StrArray_size(line) ? MRQ_StrArray_get(line, col) : nullptr;
}

size_t MRQ_StrMatrix_lines(const MRQ_StrMatrix *t) { return MRQ_Array_size(t); }

size_t MRQ_StrMatrix_rows(const MRQ_StrMatrix *t) { return MRQ_Array_size(t); }

size_t MRQ_StrMatrix_cols(const MRQ_StrMatrix *t, size_t row) {
  return MRQ_StrArray_size(MRQ_StrMatrix_get_line(t, row));
}

void MRQ_StrMatrix_add_line(MRQ_StrMatrix *t, MRQ_StrArray *row) { MRQ_Array_add(t, row); }

MRQ_StrArray *MRQ_StrMatrix_get_column(const MRQ_StrMatrix *t, size_t col) {
  MRQ_StrArray *column = MRQ_StrArray_news(MRQ_StrMatrix_rows(t));
  for (size_t r = 0; r < MRQ_StrMatrix_rows(t); ++r) {
    const char *field = MRQ_StrMatrix_get(t, r, col);
    // A short row still adds an entry, so entry r of the column belongs to row r: rows (a, b) and
    // (c) give b and an empty string for column 1.
    MRQ_StrArray_add_copy(column, field ? field : "");
  }
  return column;
}

int64_t MRQ_StrMatrix_find_line(const MRQ_StrMatrix *t, const char *s) {
  for (size_t r = 0; r < MRQ_StrMatrix_rows(t); ++r)
    if (MRQ_StrArray_find(MRQ_StrMatrix_get_line(t, r), s) >= 0) return static_cast<int64_t>(r);
  return -1;
}

int64_t MRQ_StrMatrix_find_line_col(const MRQ_StrMatrix *t, const char *s, size_t col) {
  for (size_t r = 0; r < MRQ_StrMatrix_rows(t); ++r) {
    const char *field = MRQ_StrMatrix_get(t, r, col);
    // A row too short for col is no match, even when s is empty.
    if (field && strcmp(field, s) == 0) return static_cast<int64_t>(r);
  }
  return -1;
}
