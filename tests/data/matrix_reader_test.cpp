/*
 * These tests run the data matrix readers on small text files and check the parsed data set, the
 * log or the error that ends the run. Most tests go through the fixture's read(), which writes the
 * text to a scratch file, parses the argument string, captures stderr into log_ and returns a data
 * set that the test must delete. Inputs that end the process go through expect_errors() or
 * EXPECT_EXIT, so the exit happens in a child process. Tests of missing files, file lists and bare
 * values call the reader functions directly, because read() always writes one file and passes its
 * path.
 */
#include "data/matrix_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_values.h"
#include "reader_test_support.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;
using namespace std::string_literals;

using MatrixReader = ReaderTest<MRQ_DataMatrix_read_file>;

// With no arguments, the first column gives the name, the second the alias, and the rest are
// values.
TEST_F(MatrixReader, DefaultsTwoLabelColumns) {
  MRQ_Data *d = read("g1\tA\t1\t2\ng2\tB\t3\t4\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->p, 2);
  EXPECT_EQ(d->n, 2);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  EXPECT_EQ(strings(d->aliases), (Names{"A", "B"}));
  EXPECT_EQ(values(d), (Values{1, 2, 3, 4}));
  // This compares pointers: Y is the same array as X, not an equal copy.
  EXPECT_EQ(d->Y, d->X);
  EXPECT_EQ(d->categorical, 0);
  // The size is 2 nodes x 2 samples x 8 bytes per double = 32 bytes, which is 0 in whole MiB.
  EXPECT_EQ(log_,
            "Reading the data matrix.\n  2 nodes  x  2 samples read.\n  Requires 32 [bytes] (0 [MiB])\n");
  MRQ_Data_delete(d);
}

// One input that must parse. A null args reaches the reader as null key-values, not as an empty
// set, and values lists the first node's samples, then the next node's.
struct ReaderCase {
  const char *what;
  const char *text;
  const char *args;
  Names names;
  Names aliases;
  Values values;
};

TEST_F(MatrixReader, ArgumentsAndLayouts) {
  // Names made up for unlabelled rows count from node_1, and with a single label column the alias
  // repeats the name. With ignore=2 and header_rows=1, two junk lines and then one header line are
  // dropped, so g1 is the first node. Under DUL, "x__y__z" gives alias x and name z, and the
  // second column's A is not used as the alias.
  const ReaderCase cases[] = {
      {"no labels, no header",
       "3\t4\n1\t2\n",
       "L=0,H=0",
       {"node_1", "node_2"},
       {"node_1", "node_2"},
       {3, 4, 1, 2}},
      {"one label column", "g1\t1.5\ng2\t-2e-3\n", "L=1", {"g1", "g2"}, {"g1", "g2"}, {1.5, -0.002}},
      {"header rows and ignored lines",
       "junk\nmore junk\nheader\ng1\tA\t7\n",
       "header_rows=1,ignore=2",
       {"g1"},
       {"A"},
       {7}},
      {"synonyms h, l and I", "x\ny\ng1\t5\n", "h=1,l=1,I=1", {"g1"}, {"g1"}, {5}},
      {"later entry wins", "g1\t5\n", "L=3,L=1", {"g1"}, {"g1"}, {5}},
      {"repeated names allowed with dup=0",
       "g1\tA\t1\ng1\tB\t2\n",
       "dup=0",
       {"g1", "g1"},
       {"A", "B"},
       {1, 2}},
      {"csv wins over delim", "g1,A,1,2\n", "csv,delim=;", {"g1"}, {"A"}, {1, 2}},
      {"delimiter from delim", "g1;A;1;2\n", "delim=;", {"g1"}, {"A"}, {1, 2}},
      {"DUL label", "x__y__z\tA\t1\t2\n", "DUL", {"z"}, {"x"}, {1, 2}},
      {"DUL ignores pieces after the third", "a__b__c__d\t9\n", "DUL,L=1", {"c"}, {"a"}, {9}},
      {"CR LF line ends", "g1\tA\t1\t2\r\ng2\tB\t3\t4\r\n", nullptr, {"g1", "g2"}, {"A", "B"}, {1, 2, 3, 4}},
      {"last line without line end", "g1\tA\t1", nullptr, {"g1"}, {"A"}, {1}},
      {"three label columns", "g1\tA\textra\t1\n", "L=3", {"g1"}, {"A"}, {1}},
  };
  // Each case overwrites the same input file. A null result ends the whole test, since the checks
  // that follow dereference d.
  for (const ReaderCase &c : cases) {
    SCOPED_TRACE(c.what);
    MRQ_Data *d = read(c.text, c.args);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(strings(d->names), c.names);
    EXPECT_EQ(strings(d->aliases), c.aliases);
    EXPECT_EQ(values(d), c.values);
    EXPECT_EQ(d->p, static_cast<int>(c.names.size()));
    MRQ_Data_delete(d);
  }
}

TEST_F(MatrixReader, AliasTable) {
  // The first usable entry wins, so g1 becomes ONE and not UNO. The entry NA leaves g2 with its
  // own name, and so do a line without a second column (g3) and a name absent from the table (g4).
  const std::string table = file("alias.txt", "g1\tONE\ng2\tNA\ng1\tUNO\nshort\ng3\n");
  const std::string args = "L=1,alias_table=" + table;
  MRQ_Data *d = read("g1\t1\ng2\t2\ng3\t3\ng4\t4\n", args.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2", "g3", "g4"}));
  EXPECT_EQ(strings(d->aliases), (Names{"ONE", "g2", "g3", "g4"}));
  EXPECT_THAT(log_, HasSubstr("  Reading the alias conversion table file: " + table + "\n"));
  MRQ_Data_delete(d);

  // Two label columns: the table replaces the second column as the alias.
  const std::string cols = "alias_table=" + table + ",alias_keycol=1,alias_newcol=0";
  // The swapped columns turn the lookup round: ONE is found in column 1 and gets g1 from column 0.
  // The name zz has no entry and falls back to itself, not to the y of its second label column.
  d = read("ONE\tx\t1\nzz\ty\t2\n", cols.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strings(d->aliases), (Names{"g1", "zz"}));
  MRQ_Data_delete(d);

  // A missing table is not fatal: the reader warns, still returns the data and uses the names as
  // aliases.
  const std::string missing = "L=1,alias_table=" + path("none.txt");
  d = read("g1\t1\n", missing.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_THAT(log_, HasSubstr("WARNING: Failed to read: " + path("none.txt") + "\n"));
  EXPECT_EQ(strings(d->aliases), (Names{"g1"}));
  MRQ_Data_delete(d);
}

TEST_F(MatrixReader, Discretize) {
  // One category means no discretizing: the values stay as read and the data set is not marked
  // categorical.
  MRQ_Data *d = read("g1\tA\t0\t1\t3\t4\n", "discretize=1");
  EXPECT_EQ(values(d), (Values{0, 1, 3, 4}));
  EXPECT_EQ(d->categorical, 0);
  MRQ_Data_delete(d);
  // Each node is cut on its own scale. The 1 of g1 becomes 0 while the 0.8 of g2 becomes 1, which
  // no threshold shared by both rows could give.
  d = read("g1\tA\t0\t1\t3\t4\ng2\tB\t0.1\t0.2\t0.8\t0.9\n", "D=2");
  EXPECT_EQ(values(d), (Values{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(d->categorical, 1);
  EXPECT_THAT(log_, HasSubstr("MRQ_Data: discretizaing ... (categories = 2)\n"));
  MRQ_Data_delete(d);
}

TEST_F(MatrixReader, TransposedAndCategoricalForms) {
  // A line per sample: node names after one leading field.
  MRQ_Data *d = read("id\tg1\tg2\ns1\t1\t2\ns2\t3\t4\ns3\t5\t6\n", "trans,H=1,L=1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->p, 2);
  EXPECT_EQ(d->n, 3);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  EXPECT_EQ(strings(d->sample_labels), (Names{"s1", "s2", "s3"}));
  // X is stored node by node although the file runs sample by sample, so g1's column 1, 3, 5 comes
  // before g2's 2, 4, 6.
  EXPECT_EQ(values(d), (Values{1, 3, 5, 2, 4, 6}));
  EXPECT_THAT(log_, HasSubstr("  2 nodes  x 3 samples read.\n"));
  MRQ_Data_delete(d);

  // Names and aliases from two header lines; no label column, so no sample labels.
  d = read("g1\tg2\nA\tB\n1\t2\n", "trans,H=2,L=0");
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  EXPECT_EQ(strings(d->aliases), (Names{"A", "B"}));
  // Absent sample labels are a null pointer, not an empty array, so code that walks them must test
  // for null first.
  EXPECT_EQ(d->sample_labels, nullptr);
  EXPECT_EQ(values(d), (Values{1, 2}));
  MRQ_Data_delete(d);

  // Without header rows the names count from node_0.
  d = read("1\t2\n3\t4\n", "trans,H=0,L=0");
  EXPECT_EQ(strings(d->names), (Names{"node_0", "node_1"}));
  MRQ_Data_delete(d);

  // Categorical, a line per node: one leading line of sample labels, one name column.
  d = read("x\ts1\ts2\ts3\ng1\tlow\thigh\tlow\ng2\tb\tb\tb\n", "C,H=1,L=1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->categorical, 1);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2"}));
  EXPECT_EQ(strings(d->sample_labels), (Names{"s1", "s2", "s3"}));
  // Codes follow first appearance within a node and start again at 0 for the next: low, high, low
  // gives 0, 1, 0, and the lone b of g2 is 0 too.
  EXPECT_EQ(values(d), (Values{0, 1, 0, 0, 0, 0}));
  // A label's position is its code. Sorted order would put high first.
  EXPECT_EQ(strings(&d->cat_labels[0]), (Names{"low", "high"}));
  EXPECT_THAT(
      log_,
      HasSubstr("    Node 1: 2 categories.\n      0: low, 1: high\n    Node 2: 1 categories.\n      0: b\n"));
  MRQ_Data_delete(d);
}

// A file that cannot be opened gives a warning and null, unlike malformed content, which ends the
// process. The second call takes its arguments as a string instead of parsed key-values.
TEST_F(MatrixReader, CannotOpenIsAWarningAndNull) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MRQ_DataMatrix_read_file(path("none.txt").c_str(), nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Cannot open file: " + path("none.txt") + "\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MRQ_DataMatrix_read_file_sa(path("none.txt").c_str(), "L=0,H=0"), nullptr);
  testing::internal::GetCapturedStderr();
}

// A plain list of numbers reads as one node per line with a single sample. The 2.9 must survive as
// a double, without truncation.
TEST_F(MatrixReader, SampleIndexFile) {
  const std::string p = file("samples.txt", "3\n1\n2.9\n");
  testing::internal::CaptureStderr();
  MRQ_Data *d = MRQ_DataMatrix_read_file_sa(p.c_str(), "L=0,H=0");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->p, 3);
  EXPECT_EQ(d->n, 1);
  EXPECT_EQ(values(d), (Values{3, 1, 2.9}));
  MRQ_Data_delete(d);
}

TEST_F(MatrixReader, BadInputEndsTheRun) {
  const MatrixReader::ErrorCase cases[] = {
      {"blank line among the data", "g1\tA\t1\n\ng2\tB\t2\n", nullptr,
       "ERROR: the number of columns inconsistent: line 2\n"},
      {"longer line", "g1\tA\t1\ng2\tB\t2\t3\n", nullptr,
       "ERROR: the number of columns inconsistent: line 2\n"},
      {"line numbers count skipped lines", "h\ng1\tA\t1\ng2\tB\n", "H=1",
       "ERROR: the number of columns inconsistent: line 3\n"},
      {"repeated name", "g1\tA\t1\ng1\tB\t2\n", nullptr, "ERROR: same node name found: g1\n"},
      {"repeated name with dup=1", "g1\t1\ng1\t2\n", "L=1,dup=on", "ERROR: same node name found: g1\n"},
      {"no delimiter with two label columns", "lonely\n", nullptr, "ERROR: file broken at line 1.\n"},
      {"int argument without value", "g1\tA\t1\n", "L", "ERROR: unknown input file argument specified: L\n"},
      {"unknown argument", "g1\tA\t1\n", "label_columns=1,colour=red",
       "ERROR: unknown input file argument specified: colour\n"},
      {"not a number", "g1\tA\t1\tx2\n", nullptr, "ERROR: %p: line 1: not a number: \"x2\"\n"},
      {"number with trailing text", "g1\tA\t1\n g2\tB\t2.5abc\n", nullptr,
       "ERROR: %p: line 2: not a number: \"2.5abc\"\n"},
      {"empty value field", "g1\tA\t1\t\t2\n", nullptr, "ERROR: %p: line 1: not a number: \"\"\n"},
      {"empty file", "", nullptr, "ERROR: %p: no data lines\n"},
      {"only header lines", "h1\nh2\n", "H=2", "ERROR: %p: no data lines\n"},
      {"line too short for the label columns", "g1\tA\n", "L=3",
       "ERROR: %p: line 1: no value after 3 label columns\n"},
      // Lines of labels alone: a data set with genes but no sample.
      {"label columns only", "g1\tA\ng2\tB\n", nullptr, "ERROR: No sample in %p.\n"},
      {"one label column only", "g1\ng2\n", "L=1", "ERROR: No sample in %p.\n"},
      {"categorical lines of header fields only", "g1\ng2\n", "C,L=0,H=1", "ERROR: No sample in %p.\n"},
      {"DUL label without two separators", "x__y\tA\t1\n", "DUL",
       "ERROR: %p: line 1: label \"x__y\" is not of the form alias__middle__name\n"},
      {"transposed line too short", "id\tg1\tg2\ns1\t1\t2\ns2\t3\n", "trans,H=1,L=1",
       "ERROR: %p: line 3: no field 3\n"},
      {"transposed value not a number", "id\tg1\ns1\tz\n", "trans,H=1,L=1",
       "ERROR: %p: line 2: not a number: \"z\"\n"},
      {"transposed without data lines", "id\tg1\n", "trans,H=1,L=1",
       "ERROR: %p: no data lines after 1 leading lines\n"},
      {"NUL first", "g1\tA\t1\n\0g2\tB\t2\n"s, nullptr, "ERROR: NUL byte in line 2 of %p\n"},
      {"NUL among the values", "g1\tA\t1\t2\0\n"s, nullptr, "ERROR: NUL byte in line 1 of %p\n"},
  };
  // Arguments are parsed and the file is read inside the child process, so one case's exit does
  // not stop the remaining cases.
  expect_errors(cases);
}

TEST_F(MatrixReader, MultipleFilesMerge) {
  MRQ_StrArray *paths = MRQ_StrArray_new();
  // The path is a temporary that dies at the end of the statement, so the array needs its own copy
  // of the text.
  MRQ_StrArray_add_copy(paths, file("a.txt", "g1\tA\t1\t2\ng2\tB\t3\t4\n").c_str());
  MRQ_StrArray_add_copy(paths, path("missing.txt").c_str());
  MRQ_StrArray_add_copy(paths, file("b.txt", "g2\tB\t9\t9\ng3\tC\t5\t6\n").c_str());
  testing::internal::CaptureStderr();
  MRQ_Data *d = MRQ_DataMatrix_read_files(paths, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(strings(d->names), (Names{"g1", "g2", "g3"}));
  // The first file to name a node wins: g2 keeps 3, 4 from a.txt and the 9, 9 of b.txt is dropped,
  // leaving g3 as the one new node. The unreadable file between them is skipped with a warning.
  EXPECT_EQ(values(d), (Values{1, 2, 3, 4, 5, 6}));
  EXPECT_THAT(log, HasSubstr("Reading: " + path("missing.txt") + "\n"));
  EXPECT_THAT(log, HasSubstr("WARNING: MRQ_DataMatrix: cannot read file: " + path("missing.txt") + "\n"));
  EXPECT_THAT(log, HasSubstr("  Added 1 new non-redundant nodes.\n"));
  MRQ_Data_delete(d);
  MRQ_StrArray_delete_all(paths);

  MRQ_StrArray *none = MRQ_StrArray_new();
  // An empty list of paths gives null instead of an empty data set.
  EXPECT_EQ(MRQ_DataMatrix_read_files(none, nullptr), nullptr);
  MRQ_StrArray_delete(none);
}

TEST_F(MatrixReader, BareValues) {
  const std::string text = "c1\tc2\tc3\nr1\t1\t2\nr2\t3\t4\n";
  FILE *fp = fopen(file("v.txt", text).c_str(), "r");
  int rows = 0, cols = 0;
  // Skipping one leading line and one leading field leaves a 2 x 2 block, whose size comes back
  // through rows and cols. The caller keeps ownership of the stream and closes it.
  double *v = MRQ_DataMatrix_read_values_fp(fp, 1, 1, &rows, &cols);
  fclose(fp);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(Values(v, v + 4), (Values{1, 2, 3, 4}));
  // The returned array belongs to the caller and is released with free().
  free(v);

  fp = fopen(file("v.txt", text).c_str(), "r");
  double buf[4] = {0, 0, 0, 0};
  // The last argument is the capacity of buf in doubles. The 2 x 2 block fills it exactly, which
  // is still accepted, and 0 reports success.
  EXPECT_EQ(MRQ_DataMatrix_read_values_buff_fp(fp, 1, 1, buf, &rows, &cols, 4), 0);
  fclose(fp);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(Values(buf, buf + 4), (Values{1, 2, 3, 4}));

  fp = fopen(file("empty.txt", "").c_str(), "r");
  // An empty stream gives null here, whereas the file reader ends the run with "no data lines".
  EXPECT_EQ(MRQ_DataMatrix_read_values_fp(fp, 0, 0, &rows, &cols), nullptr);
  fclose(fp);

  const std::string uneven = file("u.txt", "1\t2\n3\n");
  EXPECT_EXIT(
      {
        FILE *f = fopen(uneven.c_str(), "r");
        MRQ_DataMatrix_read_values_fp(f, 0, 0, &rows, &cols);
      },
      ExitedWithCode(1), HasSubstr("ERROR: the number of columns inconsisitent at line 2.\n"));
  EXPECT_EXIT(
      {
        FILE *f = fopen(uneven.c_str(), "r");
        MRQ_DataMatrix_read_values_buff_fp(f, 0, 0, buf, &rows, &cols, 4);
      },
      ExitedWithCode(1), HasSubstr("ERROR: the number of columns inconsistent at line 2.\n"));
  // The lines are equally long, so the width check passes, but 2 x 3 = 6 values exceed the
  // capacity of 4 and the reader exits.
  const std::string big = file("big.txt", "1\t2\t3\n4\t5\t6\n");
  EXPECT_EXIT(
      {
        FILE *f = fopen(big.c_str(), "r");
        MRQ_DataMatrix_read_values_buff_fp(f, 0, 0, buf, &rows, &cols, 4);
      },
      ExitedWithCode(1), HasSubstr("ERROR: MRQ_DataMatrix: Buffer full.\n"));
  // A reader given only a FILE pointer has no path to report, so the message says "(stream)" in
  // its place.
  const std::string nul = file("nul.txt", "1\t2\n\0\t3\n"s);
  EXPECT_EXIT(
      {
        FILE *f = fopen(nul.c_str(), "r");
        MRQ_DataMatrix_read_values_fp(f, 0, 0, &rows, &cols);
      },
      ExitedWithCode(1), HasSubstr("ERROR: NUL byte in line 2 of (stream)\n"));
}

}  // namespace
