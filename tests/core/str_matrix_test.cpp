/*
 * Runs small texts through the table readers and compares the resulting rows, then checks lookups
 * by position and by content. Rows may differ in length, and much of what is tested is how short
 * or empty rows behave.
 */
#include "core/str_matrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/print_capture.h"
#include "support/text_stream.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies the fields into plain vectors, asking each row for its own column count, so whole tables
// compare with ==.
Rows rows_of(const MRQ_StrMatrix *t) {
  Rows rows;
  for (size_t r = 0; r < MRQ_StrMatrix_rows(t); ++r) {
    rows.emplace_back();
    for (size_t c = 0; c < MRQ_StrMatrix_cols(t, r); ++c)
      rows.back().emplace_back(MRQ_StrMatrix_get(t, r, c));
  }
  return rows;
}

TEST(StrMatrix, ReadsRowsAndWritesThemBack) {
  // The blank line must become a row without fields, and the two trailing tabs two empty fields;
  // otherwise writing would not restore the text.
  const std::string text = "a\tb\n\nc\t\t\n";
  FILE *fp = stream_of(text);
  MRQ_StrMatrix *t = MRQ_StrMatrix_read_fp(fp);
  fclose(fp);
  EXPECT_EQ(rows_of(t), (Rows{{"a", "b"}, {}, {"c", "", ""}}));
  EXPECT_EQ(printed([&](FILE *out) { MRQ_StrMatrix_write_fp(out, t); }), text);
  MRQ_StrMatrix_delete(t);
}

TEST(StrMatrix, LineEndsOfTheTwoReaders) {
  const std::string text = "a\tb\r\nc\rd,e\n";
  FILE *fp = stream_of(text);
  MRQ_StrMatrix *tabs = MRQ_StrMatrix_read_fp(fp);
  EXPECT_EQ(rows_of(tabs), (Rows{{"a", "b"}, {"c"}, {"d,e"}}));
  // The second reader gets the same bytes. It ends lines at LF only, so both CRs stay in the
  // fields.
  rewind(fp);
  MRQ_StrMatrix *commas = MRQ_StrMatrix_read_delim_fp(fp, ',');
  EXPECT_EQ(rows_of(commas), (Rows{{"a\tb\r"}, {"c\rd", "e"}}));
  fclose(fp);
  MRQ_StrMatrix_delete(tabs);
  MRQ_StrMatrix_delete(commas);
}

TEST(StrMatrix, ReadFileReportsAMissingFileWithNull) {
  EXPECT_EQ(MRQ_StrMatrix_read_file("/nonexistent/dir/table.txt"), nullptr);
  char path[] = "/tmp/str_matrix_testXXXXXX";
  FILE *fp = fdopen(mkstemp(path), "w");
  fputs("x\ty\nz", fp);
  fclose(fp);
  MRQ_StrMatrix *t = MRQ_StrMatrix_read_file(path);
  // Removing the file before the ASSERT means a failure leaves nothing behind in /tmp.
  remove(path);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(rows_of(t), (Rows{{"x", "y"}, {"z"}}));
  MRQ_StrMatrix_delete(t);
}

TEST(StrMatrix, ColumnsAndSearches) {
  FILE *fp = stream_of("a\tb\tc\nd\ne\tf\n");
  MRQ_StrMatrix *t = MRQ_StrMatrix_read_fp(fp);
  fclose(fp);
  EXPECT_EQ(MRQ_StrMatrix_lines(t), 3u);
  EXPECT_EQ(MRQ_StrMatrix_get(t, 0, 5), nullptr);
  EXPECT_EQ(MRQ_StrMatrix_get(t, 1, 1), nullptr);
  // Row 1 has no column 1. The column holds an empty string there and keeps one entry per row,
  // whereas get returned null for the same cell.
  MRQ_StrArray *column = MRQ_StrMatrix_get_column(t, 1);
  ASSERT_EQ(MRQ_StrArray_size(column), 3u);
  EXPECT_STREQ(MRQ_StrArray_get(column, 0), "b");
  EXPECT_STREQ(MRQ_StrArray_get(column, 1), "");
  EXPECT_STREQ(MRQ_StrArray_get(column, 2), "f");
  MRQ_StrArray_delete_all(column);
  EXPECT_EQ(MRQ_StrMatrix_find_line(t, "f"), 2);
  EXPECT_EQ(MRQ_StrMatrix_find_line(t, "zz"), -1);
  EXPECT_EQ(MRQ_StrMatrix_find_line_col(t, "f", 1), 2);  // skips the one-field row
  EXPECT_EQ(MRQ_StrMatrix_find_line_col(t, "d", 1), -1);
  EXPECT_EQ(MRQ_StrMatrix_find_line_col(t, "d", 0), 1);
  MRQ_StrArray *row = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(row, "g");
  // The table keeps the pointer itself, as the next line shows, so row is handed over and not
  // deleted here.
  MRQ_StrMatrix_add_line(t, row);
  EXPECT_EQ(MRQ_StrMatrix_get_line(t, 3), row);
  MRQ_StrMatrix_delete(t);
}

}  // namespace
