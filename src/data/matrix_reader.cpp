/*
 * Reads delimited matrices by three routes. Plain numeric input with one node per line is read
 * line by line and checked as it goes; transposed or categorical input is loaded whole as a table
 * of strings and then indexed, because its nodes may run down the columns. Both routes fill one
 * array with a row per node and let X and Y share it. The bare-value readers at the end skip names
 * and data sets and deliver plain doubles. Small holder structs free buffers, tables and
 * half-built data sets when a scope ends.
 */
#include "data/matrix_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/option_binder.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "data/reader_fields.h"

using movra_data::check_no_nul;
using movra_data::count_fields;
using movra_data::fail_no_sample;
using movra_data::fail_not_a_number;
using movra_data::parse_value;
using movra_data::split_in_place;

namespace {

// Name of a stream whose path the reader does not know, for error lines.
constexpr const char *kStreamName = "(stream)";

// The defaults describe a tab-separated file without header whose lines start with a name and an
// alias. The struct owns its two strings and frees them, so it must not be copied.
struct MatrixSettings {
  int header_rows = 0;
  int label_columns = 2;
  int categorical = 0;
  char *alias_table = nullptr;
  int alias_keycol = 0;
  int alias_newcol = 1;
  char *delim = nullptr;
  int csv = 0;
  int trans = 0;
  // Values below 2 leave the data as read.
  int discretize = -1;
  // Lines to skip on top of header_rows; the regular layout alone uses it.
  int ignore = 0;
  int DUL = 0;
  // Nonzero makes a repeated node name fatal; 0 lets repeats through as separate nodes.
  int dup = 1;

  ~MatrixSettings() {
    free(alias_table);
    free(delim);
  }
};

// Binds the reader arguments; any refused entry ends the process.
void bind_settings(MRQ_KeyValues *args, MatrixSettings &s) {
  // Several spellings may share one variable, as h, H and header_rows do.
  MRQ_KeyValues_Option table[] = {
      {"header_rows", MRQ_TYPE_INT, &s.header_rows, nullptr},
      {"h", MRQ_TYPE_INT, &s.header_rows, nullptr},
      {"H", MRQ_TYPE_INT, &s.header_rows, nullptr},
      {"label_columns", MRQ_TYPE_INT, &s.label_columns, nullptr},
      {"l", MRQ_TYPE_INT, &s.label_columns, nullptr},
      {"L", MRQ_TYPE_INT, &s.label_columns, nullptr},
      {"C", MRQ_KV_ARG_FLAG_ON, &s.categorical, nullptr},
      {"c", MRQ_KV_ARG_FLAG_ON, &s.categorical, nullptr},
      {"categorical", MRQ_KV_ARG_FLAG_ON, &s.categorical, nullptr},
      {"cat", MRQ_KV_ARG_FLAG_ON, &s.categorical, nullptr},
      {"alias_table", MRQ_TYPE_STRING, &s.alias_table, nullptr},
      {"alias_keycol", MRQ_TYPE_INT, &s.alias_keycol, nullptr},
      {"alias_newcol", MRQ_TYPE_INT, &s.alias_newcol, nullptr},
      {"delim", MRQ_TYPE_STRING, &s.delim, nullptr},
      {"csv", MRQ_KV_ARG_FLAG_ON, &s.csv, nullptr},
      {"trans", MRQ_KV_ARG_FLAG_ON, &s.trans, nullptr},
      {"discretize", MRQ_TYPE_INT, &s.discretize, nullptr},
      {"D", MRQ_TYPE_INT, &s.discretize, nullptr},
      {"ignore", MRQ_TYPE_INT, &s.ignore, nullptr},
      {"I", MRQ_TYPE_INT, &s.ignore, nullptr},
      {"DUL", MRQ_KV_ARG_FLAG_ON, &s.DUL, nullptr},
      {"dup", MRQ_KV_ARG_BOOL, &s.dup, nullptr},
      {nullptr, 0, nullptr, nullptr},
  };
  const int r = MRQ_KeyValues_set_values_kv(args, table);
  if (r == -1) return;
  // Undoes the result's encoding to find the refused entry: 4 means entry 4, while -2 means entry
  // 0 and -3 entry 1.
  const int entry = r >= 0 ? r : -(r + 2);
  MRQ_fatal("ERROR: unknown input file argument specified: %s\n",
            MRQ_KeyValues_get_key(args, static_cast<size_t>(entry)));
}

// csv beats delim, and of delim just the first character counts.
char delimiter_of(const MatrixSettings &s) {
  if (s.csv) return ',';
  if (s.delim != nullptr) return s.delim[0];
  return '\t';
}

// Owns the data set under construction until it is handed to the caller.
struct DataHolder {
  MRQ_Data *d = MRQ_Data_new();
  ~DataHolder() {
    if (d != nullptr) MRQ_Data_delete(d);
  }
  // Hands over ownership: with d set to null the destructor has nothing left to delete.
  MRQ_Data *release() {
    MRQ_Data *out = d;
    d = nullptr;
    return out;
  }
};

struct LineBuffer {
  // Heap memory from the start, because the line reader gets the addresses of buf and cap and may
  // replace both for a longer line. Copying the struct would free the same buffer twice.
  char *buf = movra::allocated(static_cast<char *>(malloc(128)));
  size_t cap = 128;
  ~LineBuffer() { free(buf); }
};

struct StrMatrixHolder {
  MRQ_StrMatrix *t = nullptr;
  ~StrMatrixHolder() {
    if (t != nullptr) MRQ_StrMatrix_delete(t);
  }
};

// Name and alias of a data line of the regular form, from its label fields.
void label_of(const std::vector<char *> &fields, const MatrixSettings &s, MRQ_StrMatrix *table, int data_line,
              int line, const char *source, std::string &name, std::string &alias) {
  // The cases run from most to least special: no label fields, one field serving as name and
  // alias, a compound label, and last a name with a looked-up or separate alias.
  const int lc = s.label_columns;
  if (lc == 0) {
    // Counts data lines from 1, so the first is node_1; the table-based route starts at node_0.
    name = "node_" + std::to_string(data_line);
    alias = name;
  } else if (lc == 1 && table == nullptr && !s.DUL) {
    name = fields[0];
    alias = name;
  } else if (table == nullptr && s.DUL) {
    std::vector<std::string> pieces;
    const std::string_view label = fields[0];
    size_t start = 0;
    // Cuts at each "__" and goes on two characters later: "a__b__c" gives a, b, c, hence alias a
    // and name c. A fourth piece would be ignored, fewer than three end the process.
    for (size_t at = label.find("__"); at != std::string_view::npos; at = label.find("__", start)) {
      pieces.emplace_back(label.substr(start, at - start));
      start = at + 2;
    }
    pieces.emplace_back(label.substr(start));
    if (pieces.size() < 3)
      MRQ_fatal("ERROR: %s: line %d: label \"%s\" is not of the form alias__middle__name\n", source, line,
                fields[0]);
    alias = pieces[0];
    name = pieces[2];
  } else {
    name = fields[0];
    if (lc == 1 || table != nullptr) {
      // The lookup returns a fresh heap string, so it is copied and freed here.
      char *converted = MRQ_DataMatrix_str_conv(fields[0], table, s.alias_keycol, s.alias_newcol);
      alias = converted;
      free(converted);
    } else {
      // Reached with two or more label fields and no table; label fields after the second are
      // ignored.
      alias = fields[1];
    }
  }
}

MRQ_StrMatrix *read_alias_table(const MatrixSettings &s) {
  if (s.alias_table == nullptr) return nullptr;
  fprintf(MOVRA_ERR, "  Reading the alias conversion table file: %s\n", s.alias_table);
  MRQ_StrMatrix *table = MRQ_StrMatrix_read_file(s.alias_table);
  // A table that cannot be read is not fatal: the null result makes label_of() carry on as if no
  // table had been asked for.
  if (table == nullptr) fprintf(MOVRA_ERR, "WARNING: Failed to read: %s\n", s.alias_table);
  return table;
}

MRQ_Data *read_regular(FILE *fp, const MatrixSettings &s, char delim, const char *source) {
  // A negative count would turn into a huge one in the size_t casts below.
  if (s.label_columns < 0) MRQ_fatal("ERROR: %s: negative label_columns: %d\n", source, s.label_columns);
  StrMatrixHolder table;
  table.t = read_alias_table(s);
  DataHolder data;
  MRQ_Data *d = data.d;
  LineBuffer line;
  std::vector<char *> fields;
  std::unordered_set<std::string> names;
  std::vector<double> values;
  const int lc = s.label_columns;
  // n stays -1 until the first data line fixes it, L counts lines of the file and k counts data
  // lines, both from 1.
  int n = -1, L = 0, k = 0;
  size_t length = 0;
  while (MRQ_Str_readline_buff_counted(fp, &line.buf, &line.cap, &length) == 0) {
    L++;
    check_no_nul(line.buf, length, L, source);
    if (L <= s.ignore + s.header_rows) continue;
    k++;
    const size_t count = count_fields(line.buf, delim);
    if (n < 0) {
      // These tests go from the specific to the general. With two label columns, one field is
      // reported as a broken file, two fields as a file without samples, and three give n = 1.
      if (lc >= 2 && count == 1) MRQ_fatal("ERROR: file broken at line %d.\n", L);
      if (count == static_cast<size_t>(lc)) fail_no_sample(source);
      if (count < static_cast<size_t>(lc) + 1)
        MRQ_fatal("ERROR: %s: line %d: no value after %d label columns\n", source, L, lc);
      // Five fields with two label columns make n = 3; later lines must then have five fields too.
      n = static_cast<int>(count) - lc;
    } else if (count != static_cast<size_t>(n) + static_cast<size_t>(lc)) {
      MRQ_fatal("ERROR: the number of columns inconsistent: line %d\n", L);
    }
    split_in_place(line.buf, delim, fields);

    std::string name, alias;
    label_of(fields, s, table.t, k, L, source, name, alias);
    // The name goes into the set whatever dup says; dup just decides whether a repeat ends the
    // process.
    if (!names.insert(name).second && s.dup) MRQ_fatal("ERROR: same node name found: %s\n", name.c_str());
    movra::allocated(MRQ_StrArray_add_copy(d->names, name.c_str()));
    movra::allocated(MRQ_StrArray_add_copy(d->aliases, alias.c_str()));

    for (int j = 0; j < n; j++) {
      double v = 0.0;
      const char *field = fields[static_cast<size_t>(lc + j)];
      if (!parse_value(field, &v)) fail_not_a_number(source, L, field);
      values.push_back(v);
    }
  }
  // Also keeps the unset n of -1 from reaching the data set.
  if (k == 0) MRQ_fatal("ERROR: %s: no data lines\n", source);

  d->p = k;
  d->n = n;
  movra_data::print_read_size(d->p, d->n);
  d->X = movra::allocated(static_cast<double *>(malloc(values.size() * sizeof(double) + 1)));
  memcpy(d->X, values.data(), values.size() * sizeof(double));
  // One shared array; whoever deletes or replaces X or Y must allow for that.
  d->Y = d->X;
  if (s.discretize >= 2) MRQ_Data_discretize(d, s.discretize);
  return data.release();
}

MRQ_Data *read_trans(FILE *fp, int trans, int label_columns, int header_rows, char delim, int categorical,
                     const char *source);

MRQ_Data *read_fp_from(FILE *fp, MRQ_KeyValues *args, const char *source) {
  MatrixSettings s;
  bind_settings(args, s);
  const char delim = delimiter_of(s);
  fprintf(MOVRA_ERR, "Reading the data matrix.\n");
  // Either flag switches to the table-based route, which receives neither ignore, dup, DUL,
  // discretize nor the alias settings, so these have no effect there.
  if (s.trans || s.categorical)
    return read_trans(fp, s.trans, s.label_columns, s.header_rows, delim, s.categorical, source);
  return read_regular(fp, s, delim, source);
}

// Field col of table row `row`, or the end of the process when the row is too
// short for the layout.
const char *cell(MRQ_StrMatrix *t, size_t row, size_t col, const char *source) {
  // Row and column count from 0 here and from 1 in the message. A short row is caught at the first
  // field it lacks.
  const char *text = MRQ_StrMatrix_get(t, row, col);
  if (text == nullptr) MRQ_fatal("ERROR: %s: line %zu: no field %zu\n", source, row + 1, col + 1);
  return text;
}

}  // namespace

MRQ_Data *MRQ_DataMatrix_read_file(const char *path, MRQ_KeyValues *args) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) {
    movra::end_if_out_of_memory();
    fprintf(MOVRA_ERR, "WARNING: Cannot open file: %s\n", path);
    return nullptr;
  }
  MRQ_Data *d = read_fp_from(fp, args, path);
  fclose(fp);
  return d;
}

MRQ_Data *MRQ_DataMatrix_read_file_sa(const char *path, const char *args_text) {
  MRQ_KeyValues *args = MRQ_KeyValues_parse(args_text);
  MRQ_Data *d = MRQ_DataMatrix_read_file(path, args);
  MRQ_KeyValues_delete(args);
  return d;
}

MRQ_Data *MRQ_DataMatrix_read_fp(FILE *fp, MRQ_KeyValues *args) {
  return read_fp_from(fp, args, kStreamName);
}

MRQ_Data *MRQ_DataMatrix_read_trans_fp(FILE *fp, int trans, int label_columns, int header_rows, char delim,
                                       int categorical) {
  return read_trans(fp, trans, label_columns, header_rows, delim, categorical, kStreamName);
}

namespace {

// Works on both orientations of a table: with trans set, lines are samples and fields are nodes,
// otherwise lines are nodes. The whole stream is read before anything is checked.
MRQ_Data *read_trans(FILE *fp, int trans, int label_columns, int header_rows, char delim, int categorical,
                     const char *source) {
  StrMatrixHolder table;
  table.t = MRQ_StrMatrix_read_delim_fp(fp, delim);
  MRQ_StrMatrix *t = table.t;
  // The two counts keep their roles in both layouts: hr is the number of node labels (name, alias)
  // and lc the number of sample labels. So without trans, hr counts leading fields and lc leading
  // lines, the reverse of what their names suggest.
  const int hr = header_rows, lc = label_columns;
  // Must precede the casts to size_t below.
  if (hr < 0 || lc < 0)
    MRQ_fatal("ERROR: %s: negative header rows or label columns: %d, %d\n", source, hr, lc);
  const size_t lines = MRQ_StrMatrix_lines(t);
  // Leading lines and leading fields of each layout.
  const size_t lead_lines = static_cast<size_t>(trans ? hr : lc);
  const size_t lead_fields = static_cast<size_t>(trans ? lc : hr);
  if (lines <= lead_lines)
    MRQ_fatal("ERROR: %s: no data lines after %zu leading lines\n", source, lead_lines);
  // The first line after the leading ones sets the width. A shorter line later ends the process in
  // cell(); surplus fields on a longer one are not looked at.
  const size_t width = MRQ_StrMatrix_cols(t, lead_lines);
  if (!trans && width == lead_fields) fail_no_sample(source);  // node lines of label fields only
  if (width <= lead_fields)
    MRQ_fatal("ERROR: %s: line %zu: no value after %zu leading fields\n", source, lead_lines + 1,
              lead_fields);
  // Take 12 lines of 6 fields with hr = 2 and lc = 1. With trans, 2 lines and 1 field lead, so n =
  // 10 and p = 5; without it, 1 line and 2 fields lead, so n = 4 and p = 11.
  const size_t n = trans ? lines - lead_lines : width - lead_fields;
  const size_t p = trans ? width - lead_fields : lines - lead_lines;

  DataHolder data;
  MRQ_Data *d = data.d;
  d->n = static_cast<int>(n);
  d->p = static_cast<int>(p);
  if (categorical) {
    d->categorical = 1;
    // One label list per node, as categories are numbered separately for each node.
    d->cat_labels = MRQ_StrArray_new_ar(p);
  }
  if (lc >= 1) {
    // Sample labels come from the first label line or field; further ones are skipped.
    d->sample_labels = movra::allocated(MRQ_StrArray_new());
    for (size_t j = 0; j < n; j++)
      movra::allocated(MRQ_StrArray_add_copy(d->sample_labels, trans ? cell(t, lead_lines + j, 0, source)
                                                                     : cell(t, 0, lead_fields + j, source)));
  }
  for (size_t i = 0; i < p; i++) {
    // Without node labels the name is made from the position, starting at node_0.
    if (hr == 0) {
      const std::string name = "node_" + std::to_string(i);
      movra::allocated(MRQ_StrArray_add_copy(d->names, name.c_str()));
      movra::allocated(MRQ_StrArray_add_copy(d->aliases, name.c_str()));
      continue;
    }
    const char *name = trans ? cell(t, 0, lead_fields + i, source) : cell(t, lead_lines + i, 0, source);
    // A single node label serves as the alias too; with two or more, the second is the alias and
    // the rest are unused.
    const char *alias = hr == 1 ? name
                        : trans ? cell(t, 1, lead_fields + i, source)
                                : cell(t, lead_lines + i, 1, source);
    movra::allocated(MRQ_StrArray_add_copy(d->names, name));
    movra::allocated(MRQ_StrArray_add_copy(d->aliases, alias));
  }
  d->X = movra::allocated(static_cast<double *>(malloc(p * n * sizeof(double) + 1)));
  for (size_t i = 0; i < p; i++) {
    for (size_t j = 0; j < n; j++) {
      // Only the place in the table depends on the layout; X is filled node by node in both cases.
      const size_t row = lead_lines + (trans ? j : i);
      const char *text = cell(t, row, lead_fields + (trans ? i : j), source);
      double v = 0.0;
      if (categorical) {
        MRQ_StrArray *labels = &d->cat_labels[i];
        // A category's code is its position in the node's list, in order of first appearance
        // across the samples: low, high, low becomes 0, 1, 0. Texts must match an entry of the
        // list to share its code.
        int64_t code = MRQ_StrArray_find(labels, text);
        if (code < 0) {
          code = static_cast<int64_t>(MRQ_StrArray_size(labels));
          movra::allocated(MRQ_StrArray_add_copy(labels, text));
        }
        v = static_cast<double>(code);
      } else if (!parse_value(text, &v)) {
        fail_not_a_number(source, static_cast<int>(row + 1), text);
      }
      d->X[i * n + j] = v;
    }
  }
  d->Y = d->X;
  fprintf(MOVRA_ERR, "  %d nodes  x %d samples read.\n", d->p, d->n);
  // Prints the code of each label, since X holds nothing but the numbers.
  if (categorical) {
    for (size_t i = 0; i < p; i++) {
      const MRQ_StrArray *labels = &d->cat_labels[i];
      fprintf(MOVRA_ERR, "    Node %zu: %zu categories.\n", i + 1, MRQ_StrArray_size(labels));
      fprintf(MOVRA_ERR, "      ");
      for (size_t c = 0; c < MRQ_StrArray_size(labels); c++)
        fprintf(MOVRA_ERR, "%s%zu: %s", c == 0 ? "" : ", ", c, MRQ_StrArray_get(labels, c));
      fprintf(MOVRA_ERR, "\n");
    }
  }
  return data.release();
}

}  // namespace

// Returns a new heap string in all cases, which the caller must free. Without a table or with a
// negative key column it is the name itself.
char *MRQ_DataMatrix_str_conv(const char *name, MRQ_StrMatrix *table, int keycol, int newcol) {
  if (table == nullptr || keycol < 0) return MRQ_Str_copy(name);
  for (size_t r = 0; r < MRQ_StrMatrix_rows(table); r++) {
    const char *key = MRQ_StrMatrix_get(table, r, static_cast<size_t>(keycol));
    // The first row with an equal key decides, even if its alias is unusable; later rows with the
    // same key are not tried.
    if (key == nullptr || strcmp(key, name) != 0) continue;
    const char *alias = newcol < 0 ? nullptr : MRQ_StrMatrix_get(table, r, static_cast<size_t>(newcol));
    // A missing alias field, a negative newcol or the text NA falls back to the name: the row "g1,
    // NA" turns g1 into g1.
    return MRQ_Str_copy(alias != nullptr && strcmp(alias, "NA") != 0 ? alias : name);
  }
  return MRQ_Str_copy(name);
}

MRQ_Data *MRQ_DataMatrix_read_files(MRQ_StrArray *paths, MRQ_KeyValues *args) {
  return movra_data::read_and_merge(paths, args, MRQ_DataMatrix_read_file, "MRQ_DataMatrix");
}

namespace {

// Reads the data lines of a bare-value stream (lines after header_rows), checks
// that each has `*cols` values after the label fields (the first sets *cols),
// hands every value to store(value) in line order and returns the number of
// data lines. The two callers word the mismatch error differently.
template <typename Store>
int read_bare_values(FILE *fp, int header_rows, int label_columns, int *cols, bool buffered, Store store) {
  LineBuffer line;
  std::vector<char *> fields;
  int L = 0;
  size_t length = 0;
  while (MRQ_Str_readline_buff_counted(fp, &line.buf, &line.cap, &length) == 0) {
    L++;
    check_no_nul(line.buf, length, L, kStreamName);
    if (L <= header_rows) continue;
    split_in_place(line.buf, '\t', fields);
    // Signed on purpose: two fields with three label columns give -1, which the checks below
    // refuse, where an unsigned difference would wrap to a huge count.
    const int count = static_cast<int>(fields.size()) - label_columns;
    if (*cols < 0) {
      if (count < 1) MRQ_fatal("ERROR: line %d: no value after %d label columns\n", L, label_columns);
      *cols = count;
    } else if (count != *cols) {
      if (buffered) MRQ_fatal("ERROR: the number of columns inconsistent at line %d.\n", L);
      MRQ_fatal("ERROR: the number of columns inconsisitent at line %d.\n", L);
    }
    for (int j = 0; j < count; j++) {
      double v = 0.0;
      const char *field = fields[static_cast<size_t>(label_columns + j)];
      if (!parse_value(field, &v)) fail_not_a_number(kStreamName, L, field);
      store(v);
    }
  }
  // Header lines are taken off, but no more than were there: 3 lines with header_rows 5 give 0,
  // not -2. A negative header_rows counts as 0.
  return L - (header_rows > 0 ? std::min(L, header_rows) : 0);
}

}  // namespace

// Makes two passes, one to count lines and one to read values, so the stream must allow seeking.
// The caller frees the returned array, which holds the values line after line.
double *MRQ_DataMatrix_read_values_fp(FILE *fp, int header_rows, int label_columns, int *rows, int *cols) {
  *cols = -1;
  *rows = 0;
  // Remembers where the caller had got to; the second pass starts there, not at the start of the
  // file.
  const long start = ftell(fp);
  int lines = 0;
  {
    LineBuffer line;
    while (MRQ_Str_readline_buff(fp, &line.buf, &line.cap) == 0) lines++;
  }
  // Also clears the end-of-file state left by the counting pass.
  fseek(fp, start, SEEK_SET);
  *rows = lines - header_rows;
  // An empty stream gives NULL with *cols still -1. A stream of header lines alone gives a
  // non-NULL array without values, and *cols is -1 as well.
  if (lines == 0) return nullptr;
  std::vector<double> values;
  read_bare_values(fp, header_rows, label_columns, cols, false, [&values](double v) { values.push_back(v); });
  // The extra byte matters when there are no values: malloc(0) may return NULL, which the next
  // line would take for a lack of memory.
  double *out = static_cast<double *>(malloc(values.size() * sizeof(double) + 1));
  if (out == nullptr) MRQ_fatal("ERROR: MRQ_DataMatrix: memory allocation failed.\n");
  memcpy(out, values.data(), values.size() * sizeof(double));
  return out;
}

// Reads in a single pass into the caller's buffer, so it does not need a stream that can seek.
int MRQ_DataMatrix_read_values_buff_fp(FILE *fp, int header_rows, int label_columns, double *buf, int *rows,
                                       int *cols, size_t capacity) {
  *cols = -1;
  *rows = 0;
  size_t used = 0;
  *rows = read_bare_values(fp, header_rows, label_columns, cols, true, [&](double v) {
    // Capacity counts doubles, not bytes. The test comes before the store, so exactly capacity
    // values fit and one more ends the process.
    if (used == capacity) MRQ_fatal("ERROR: MRQ_DataMatrix: Buffer full.\n");
    buf[used++] = v;
  });
  // The result is 0 on every return, since errors end the process instead.
  return 0;
}
