/*
 * Checks the EDF reader and writer: small inputs are written to files, read into an MRQ_Data and
 * compared with the expected names, values, meta data, attributes and key IDs, along with the log
 * on standard error. A file is taken in stages, "$" meta lines, then "@" attribute rows, then data
 * rows, and what a leading character means depends on the stage reached. Malformed input ends the
 * process with a message that locates it, whereas a file that cannot be opened gives NULL. The
 * last test reads an example file and compares it with the result of a separate parser, then sends
 * it through an EDF copy and two matrix files.
 */
#include "data/edf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/type_table.h"
#include "data/matrix_reader.h"
#include "reader_test_support.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;
using namespace std::string_literals;

// The placeholder keeps an absent key apart from one with an empty value, and keeps a null pointer
// out of std::string.
std::string meta(const MRQ_Data *d, const char *key) {
  const char *v = MRQ_KeyValues_get_string(d->meta, key);
  return v == nullptr ? "(none)" : v;
}
// Asks for the entry as a string array; a null result becomes the one-element placeholder list, so
// a comparison fails with a readable difference.
std::vector<std::string> attribute(const MRQ_Data *d, const char *key) {
  const auto *a =
      static_cast<const MRQ_StrArray *>(MRQ_KeyValues_get_with_type(d->attributes, key, MRQ_TYPE_StrArray));
  return a == nullptr ? Names{"(none)"} : strings(a);
}

using EdfReader = ReaderTest<MRQ_EDF_read_file>;

TEST_F(EdfReader, MinimalFile) {
  MRQ_Data *d = read("$Version\t1.0\ng1\t1.5\t2\ng2\t3\t4\n", nullptr, "in.edf");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->p, 2);
  EXPECT_EQ(d->n, 2);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  // With one label column the alias repeats the name.
  EXPECT_EQ(strings(d->aliases), (Names{"g1", "g2"}));
  EXPECT_EQ(values(d), (Values{1.5, 2, 3, 4}));
  EXPECT_EQ(d->Y, d->X);
  EXPECT_EQ(meta(d, "version"), "1.0");
  // Without key rows each sample gets its own primary ID, counted from 1, and all share secondary
  // ID 1.
  EXPECT_EQ(ints(d->primary), (std::vector<int>{1, 2}));
  EXPECT_EQ(ints(d->secondary), (std::vector<int>{1, 1}));
  EXPECT_EQ(d->attributes, nullptr);
  // The size is that of one matrix of doubles: 2 x 2 x 8 = 32 bytes, as X and Y are the same
  // array.
  EXPECT_EQ(log_, "  2 nodes  x  2 samples read.\n  Requires 32 [bytes] (0 [MiB])\n");
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, DelimiterFromExtensionAndArguments) {
  MRQ_Data *d = read("$Version,1.0\ng1,1.5,2\n", nullptr, "data.csv");
  EXPECT_EQ(values(d), (Values{1.5, 2}));
  EXPECT_EQ(meta(d, "version"), "1.0");
  MRQ_Data_delete(d);
  // An explicit delimiter wins over the extension, which by itself would select commas.
  d = read("g1\t1\t2\n", "delim=tab", "data.CSV");
  EXPECT_EQ(values(d), (Values{1, 2}));
  MRQ_Data_delete(d);
  // The short key "d" works like "delim", and the value is matched without regard to case.
  d = read("g1,1,2\n", "d=Comma");
  EXPECT_EQ(values(d), (Values{1, 2}));
  MRQ_Data_delete(d);
  d = read("g1,1,2\n", "ext=csv", "noext");
  EXPECT_EQ(values(d), (Values{1, 2}));
  MRQ_Data_delete(d);
  // An "ext" argument wins over the file's extension.
  d = read("g1\t1\t2\n", "ext=edf", "data.csv");
  EXPECT_EQ(values(d), (Values{1, 2}));
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, LinesSectionsAndComments) {
  // "$lonely" has no value and leaves no meta entry. Once "@Group" is seen, "$Late" is read as an
  // attribute, and once data has begun "$x" is a node name. " #g0" is data because its first
  // character is a space, while "#g2" is still a comment among the data. Lines end here with LF,
  // CRLF, a lone CR or the end of the file.
  MRQ_Data *d = read(
      "# comment\n"
      "$Title\t  My data  \textra\n"
      "$lonely\n"
      "\n"
      "   \n"
      "@Group\tA\tB\n"
      "$Late\tx\ty\n"
      " #g0\t1\t2\r\n"
      "g1\t3\t4\r"
      "#g2\t9\t9\n"
      "$x\t5\t6");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strings(d->names), (Names{"#g0", "g1", "$x"}));
  EXPECT_EQ(values(d), (Values{1, 2, 3, 4, 5, 6}));
  // The value is trimmed, and the fields after it are ignored.
  EXPECT_EQ(meta(d, "title"), "My data");
  EXPECT_EQ(MRQ_KeyValues_size(d->meta), 1u);
  EXPECT_EQ(attribute(d, "group"), (Names{"A", "B"}));
  EXPECT_EQ(attribute(d, "late"), (Names{"x", "y"}));
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, TypeIdFilterAndKeyIds) {
  // Only the "info" column is dropped; an empty type is kept. The same filter runs over the
  // attribute rows and the key IDs, so 99 and "x" go too, and "skip" is never parsed as a number.
  MRQ_Data *d = read(
      "@TypeID\texp\tinfo\t\tEXPRESSION\n"
      "@Time\t1\tx\t2\t3\n"
      "@PrimaryKeyGroupID\t10\t99\t20\t30\n"
      "@secondarykeygroupid\t4\t99\t5\t6\n"
      "g1\t1\tskip\t2\t3\n"
      "g2\t4\tskip\t5\t6\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->n, 3);
  EXPECT_EQ(values(d), (Values{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(attribute(d, "time"), (Names{"1", "2", "3"}));
  EXPECT_EQ(attribute(d, "typeid"), (Names{"exp", "", "EXPRESSION"}));
  EXPECT_EQ(ints(d->primary), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(ints(d->secondary), (std::vector<int>{4, 5, 6}));
  MRQ_Data_delete(d);

  // Key-ID attribute names from the meta data and from the arguments.
  d = read("$PrimaryKeyGroupID\tgrp\n@GRP\t7\t8\n@sec\t3\t3\ng1\t1\t2\n", "secondarykey=sec");
  EXPECT_EQ(ints(d->primary), (std::vector<int>{7, 8}));
  EXPECT_EQ(ints(d->secondary), (std::vector<int>{3, 3}));
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, MissingValuesLogAndRepeatedNames) {
  // The file names its own missing-value keyword, which matches in any case; without that line the
  // keyword is NaN, as in the next read.
  MRQ_Data *d = read("$KeywordOfNA\tNA\ng1\tna\t1\n", "allow_nan=on");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(std::isnan(d->X[0]));
  EXPECT_EQ(d->X[1], 1);
  MRQ_Data_delete(d);
  d = read("g1\tNaN\t2\n", "allow_nan=t");
  EXPECT_TRUE(std::isnan(d->X[0]));
  MRQ_Data_delete(d);
  // The logarithm is the natural one: 1 becomes 0 and e becomes 1.
  d = read("g1\t1\t2.718281828459045\n", "log=1");
  EXPECT_EQ(d->X[0], 0.0);
  EXPECT_NEAR(d->X[1], 1.0, 1e-15);
  MRQ_Data_delete(d);
  // A repeated name is reported as an error, yet the run goes on and all three rows are kept.
  d = read("g1\t1\ng2\t2\ng1\t3\n");
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2", "g1"}));
  EXPECT_THAT(log_, HasSubstr("ERROR: MRQ_EDF: Same node name found: g1 (= 1-th node)\n"));
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, VerboseAndArgumentWarnings) {
  // Arguments are applied from left to right up to the first unknown one: "v" turns on the
  // messages, then "colour" stops the parsing.
  MRQ_Data *d = read("$k\tv\n@a\t1\ng1\t5\n", "v,colour=red,log=1");
  ASSERT_NE(d, nullptr);
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: MetaData: \"k\"=\"v\"\n"));
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: Attribute: key=\"a\"\n"));
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: PrimaryKeyGroupID=\"primarykeygroupid\"\n"));
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: SecondaryKeyGroupID=\"secondarykeygroupid\"\n"));
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: PrimaryKeyGroupID \"primarykeygroupid\" not found.\n"));
  EXPECT_THAT(log_, HasSubstr("MRQ_EDF: PrimaryID = {1}\nMRQ_EDF: SecondaryID = {1}\n"));
  EXPECT_THAT(log_, HasSubstr("WARNING: MRQ_EDF: illegal arguments failure: colour\n"));
  EXPECT_EQ(d->X[0], 5);  // "log" came after the refused entry and was not applied
  MRQ_Data_delete(d);
}

TEST_F(EdfReader, MultipleFilesMerge) {
  MRQ_StrArray *paths = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(paths, file("a.edf", "g1\t1\t2\n").c_str());
  // A file that cannot be read is skipped with a warning and does not stop the merge.
  MRQ_StrArray_add_copy(paths, path("missing.edf").c_str());
  MRQ_StrArray_add_copy(paths, file("b.edf", "g1\t7\t7\ng2\t3\t4\n").c_str());
  testing::internal::CaptureStderr();
  MRQ_Data *d = MRQ_EDF_read_files(paths, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  // For a name found in several files the first row wins: the 7, 7 of the second g1 is discarded
  // and only g2 counts as new.
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  EXPECT_EQ(values(d), (Values{1, 2, 3, 4}));
  EXPECT_THAT(log, HasSubstr("WARNING: MRQ_EDF: cannot read file: " + path("missing.edf") + "\n"));
  EXPECT_THAT(log, HasSubstr("  Added 1 new non-redundant nodes.\n"));
  MRQ_Data_delete(d);
  MRQ_StrArray_delete_all(paths);
}

TEST_F(EdfReader, CannotOpenGivesNull) {
  // Opening fails before anything is read, so the call returns and can be checked without a child
  // process.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MRQ_EDF_read_file(path("none.edf").c_str(), nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MRQ_EDF: Cannot open file: " + path("none.edf") + "\n");
}

TEST_F(EdfReader, BadInputEndsTheRun) {
  const EdfReader::ErrorCase cases[] = {
      {"unknown delimiter", "g1\t1\n", "delim=semicolon",
       "ERROR: MRQ_EDF: Unknown delimiter type: semicolon\n"},
      {"attribute without values", "@Time\n", nullptr, "ERROR: MRQ_EDF: No values for attribute: @Time\n"},
      {"attribute counts differ", "@a\t1\t2\n#c\n@b\t1\n", nullptr,
       "ERROR: MRQ_EDF: inconsistent column number at line 3\n"},
      {"data counts differ", "g1\t1\t2\n\ng2\t1\n", nullptr,
       "ERROR: MRQ_EDF: The number of columns not consistent at line 3.\n"},
      {"data count differs from attributes", "@a\t1\t2\ng1\t1\t2\t3\n", nullptr,
       "ERROR: MRQ_EDF: The number of columns not consistent at line 2.\n"},
      {"NA keyword without allow_nan", "g1\t1\t2\ng2\t3\tnan\n", nullptr, "NAN value found at line 2.\n"},
      {"TypeID row longer than the data", "@TypeID\texp\texp\texp\ng1\t1\t2\n", nullptr,
       "ERROR: MRQ_EDF: inconsistent TypeID attribute number.\n              attr=typeid, n=3 vs "
       "samples=2\n"},
      {"data longer than the TypeID row", "@TypeID\texp\tinfo\ng1\t1\tx\t3\n", nullptr,
       "ERROR: MRQ_EDF: %p: line 2: 3 values but 2 TypeID entries\n"},
      {"not a number", "g1\t1\t2\ng2\t3\tfour\n", nullptr, "ERROR: %p: line 2: not a number: \"four\"\n"},
      {"empty value field", "g1\t1\t\t2\n", nullptr, "ERROR: %p: line 1: not a number: \"\"\n"},
      {"nan outside the NA keyword", "g1\t1\t-nan\n", nullptr, "ERROR: %p: line 1: not a number: \"-nan\"\n"},
      {"infinite value", "g1\t1\t2\n\ng2\t-inf\t2\n", nullptr, "ERROR: %p: line 3: not a number: \"-inf\"\n"},
      {"overflowing value", "g1\t1e999\t2\n", nullptr, "ERROR: %p: line 1: not a number: \"1e999\"\n"},
      // A value without a logarithm is named as the file has it; its gene was dropped unnoticed.
      {"logarithm of zero", "g1\t1\t2\n#c\ng2\t3\t0.000\n", "log=on",
       "ERROR: Cannot take the logarithm of 0.000 at line 3 of %p.\n"},
      {"logarithm of a negative value", "g1\t-1.5e2\t2\n", "log=on",
       "ERROR: Cannot take the logarithm of -1.5e2 at line 1 of %p.\n"},
      {"logarithm of minus zero", "g1\t1\t-0\n", "log=on",
       "ERROR: Cannot take the logarithm of -0 at line 1 of %p.\n"},
      {"logarithm of a value that underflows to zero", "g1\t1e-400\t1\n", "log=on",
       "ERROR: Cannot take the logarithm of 1e-400 at line 1 of %p.\n"},
      // Every column filtered out: the data set would have genes but no sample.
      {"no value column", "@TypeID\tinfo\tInfo\ng1\t1\t2\ng2\t3\t4\n", nullptr, "ERROR: No sample in %p.\n"},
      {"no data lines", "$Version\t1.0\n@a\t1\n", nullptr, "ERROR: MRQ_EDF: %p: no data lines\n"},
      {"empty file", "", nullptr, "ERROR: MRQ_EDF: %p: no data lines\n"},
      {"name without values", "g1\t1\ng2\n", nullptr,
       "ERROR: MRQ_EDF: %p: line 2: a node name without values\n"},
      // A line that starts with NUL would read as blank and its gene be lost.
      {"NUL first", "g1\t1\t2\n\0g2\t3\t4\n"s, nullptr, "ERROR: NUL byte in line 2 of %p\n"},
      {"NUL among the values", "g1\t1\0\t2\n"s, nullptr, "ERROR: NUL byte in line 1 of %p\n"},
      {"NUL in a meta line", "$Version\0\t1.0\ng1\t1\n"s, nullptr, "ERROR: NUL byte in line 1 of %p\n"},
  };
  expect_errors(cases);
}

TEST_F(EdfReader, WriterMinimalForm) {
  MRQ_Data *d = read("$Version\t1.0\n@a\tx\ty\ng1\t1\t2\n");
  const std::string out = path("out.edf");
  MRQ_EDF_write_file(out.c_str(), d);
  // Attribute rows are not written, the meta key keeps the capitals of the input, and values have
  // six decimals.
  EXPECT_EQ(contents(out), "$Version\t1.0\ng1\t1.000000\t2.000000\n");
  MRQ_Data_delete(d);
  d = read(contents(out));
  EXPECT_EQ(values(d), (Values{1, 2}));
  EXPECT_EQ(meta(d, "version"), "1.0");
  MRQ_Data_delete(d);

  const std::string bad = path("no/such/dir.edf");
  EXPECT_EXIT(MRQ_EDF_write_file(bad.c_str(), d), ExitedWithCode(1),
              HasSubstr("ERROR: Cannot open file: " + bad + "\n"));
}

// The example data set, read by a plain parser of the test's own.
struct Table {
  // names[i] labels rows[i]; both grow by one for each data line.
  Names names;
  std::vector<Values> rows;
};

// Shares no code with the reader under test, so a mistake there cannot cancel out in the
// comparison. It skips empty lines and "$" lines only; an "@" or "#" line would be taken for a
// node.
Table parse_plainly(const std::string &path) {
  Table t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '$') continue;
    std::istringstream fields(line);
    std::string name, value;
    std::getline(fields, name, '\t');
    t.names.push_back(name);
    Values row;
    while (std::getline(fields, value, '\t')) row.push_back(std::stod(value));
    t.rows.push_back(row);
  }
  return t;
}

// The sizes are asserted before the elements, which keeps the indexes inside the table. A failed
// ASSERT leaves this helper but not the test that called it. A tolerance of 0.0 demands equal
// values.
void expect_matches(const MRQ_Data *d, const Table &t, double tolerance) {
  ASSERT_EQ(d->p, static_cast<int>(t.names.size()));
  for (int i = 0; i < d->p; i++) {
    ASSERT_STREQ(MRQ_Data_get_name(d, i), t.names[i].c_str());
    ASSERT_EQ(static_cast<size_t>(d->n), t.rows[i].size());
    for (int j = 0; j < d->n; j++)
      ASSERT_NEAR(MRQ_Data_value_X(d, i, j), t.rows[i][j], tolerance) << i << "," << j;
  }
}

TEST_F(EdfReader, ExampleDataRoundTrip) {
  const std::string example = MOVRA_EXAMPLE;
  const Table plain = parse_plainly(example);
  testing::internal::CaptureStderr();
  MRQ_Data *d = MRQ_EDF_read_file(example.c_str(), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  // 200 x 128 values of 8 bytes make the 204,800 bytes in the log, which is below one MiB and so
  // shown as 0.
  EXPECT_EQ(d->p, 200);
  EXPECT_EQ(d->n, 128);
  EXPECT_STREQ(MRQ_Data_get_name(d, 0), "38355_at");
  EXPECT_THAT(log, HasSubstr("  200 nodes  x  128 samples read.\n  Requires 204,800 [bytes] (0 [MiB])\n"));
  expect_matches(d, plain, 0.0);

  // EDF written with six decimals reads back within half a unit of the sixth.
  const std::string edf = path("copy.edf");
  MRQ_EDF_write_file(edf.c_str(), d);
  testing::internal::CaptureStderr();
  MRQ_Data *again = MRQ_EDF_read_file(edf.c_str(), nullptr);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(again, nullptr);
  // The extra 1e-12 leaves room for floating-point error when a difference lies right at the
  // rounding bound of 5e-7.
  expect_matches(again, plain, 5e-7 + 1e-12);
  MRQ_Data_delete(again);

  // A "matrix" file with two label columns, tab- or comma-separated, written
  // with full precision, reads back identical.
  for (const char delim : {'\t', ','}) {
    SCOPED_TRACE(delim == '\t' ? "tab" : "csv");
    const std::string matrix = path(delim == '\t' ? "copy.txt" : "copy.csv");
    FILE *fp = fopen(matrix.c_str(), "w");
    for (int i = 0; i < d->p; i++) {
      fprintf(fp, "%s%c%s", MRQ_Data_get_name(d, i), delim, MRQ_Data_get_alias(d, i));
      // Seventeen significant digits identify a double exactly, so the comparison below can use a
      // tolerance of zero.
      for (int j = 0; j < d->n; j++) fprintf(fp, "%c%.17g", delim, MRQ_Data_value_X(d, i, j));
      fprintf(fp, "\n");
    }
    // Closing flushes the buffered rows, which must be on disk before the reader opens the file.
    fclose(fp);
    // The delimiter is passed as an argument here: "csv" for commas, and no argument for tabs.
    MRQ_KeyValues *args = MRQ_KeyValues_parse(delim == '\t' ? "" : "csv");
    testing::internal::CaptureStderr();
    MRQ_Data *m = MRQ_DataMatrix_read_file(matrix.c_str(), args);
    testing::internal::GetCapturedStderr();
    // The parsed arguments still belong to the caller after the read.
    MRQ_KeyValues_delete(args);
    ASSERT_NE(m, nullptr);
    expect_matches(m, plain, 0.0);
    EXPECT_EQ(strings(m->aliases), strings(d->aliases));
    MRQ_Data_delete(m);
  }
  MRQ_Data_delete(d);
}

}  // namespace
