/*
 * Checks what a run leaves on disk: coefficient records in the four list types, coefficient-matrix
 * files, and the errors that end a run when an option or a file is unusable. Record writers get a
 * temporary stream and their whole output is compared with a literal, so a changed separator or a
 * missing newline fails. Matrix files are written to a scratch folder and then read back or
 * listed. Genes and samples go in 0-based and come out 1-based. Cases expected to end the run
 * execute in a child process, so later checks still run.
 */
#include "driver/result_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/pointer_array.h"
#include "data/data.h"
#include "driver/args.h"

namespace fs = std::filesystem;

namespace {

MRQ_IntArray *ints(std::initializer_list<int> values) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int v : values) MRQ_IntArray_add(a, v);
  return a;
}

// Runs `write` on a temporary stream and returns every byte it wrote.
template <class F>
std::string captured(F &&write) {
  FILE *fp = tmpfile();
  write(fp);
  fflush(fp);
  std::string out;
  rewind(fp);
  // Reading byte by byte keeps the zero bytes of binary records, and the int type keeps a 0xFF
  // byte apart from EOF.
  for (int ch; (ch = fgetc(fp)) != EOF;) out.push_back(static_cast<char>(ch));
  fclose(fp);
  return out;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string, so
// a comparison with expected text fails rather than throws.
std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A scratch folder removed after each test.
class ResultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    MRQ_init();
    char tmpl[] = "/tmp/movral1_result_files_XXXXXX";
    // mkdtemp fills in the local array and returns a pointer to it; the path copies the text
    // before the array goes out of scope.
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // Later tests must not log to a file in the folder removed next.
    MOVRA_ERR = stderr;
    fs::remove_all(dir);
  }
  // Points the log stream at a file; log() returns what was written to it.
  void capture_log() { MOVRA_ERR = fopen((dir / "log").c_str(), "w+"); }
  std::string log() {
    // The file is read through a second stream, which sees buffered log text only after this
    // flush.
    fflush(MOVRA_ERR);
    return read_file(dir / "log");
  }
  fs::path dir;
};

// The regression of the worked example: sample 0, target 4, modulator 7, and
// the coefficients 0.5, 0.000005, -0.2 of parents 10, 20, 30 (1-based).
struct VkpCase {
  const char *what;
  int list_type;
  std::vector<double> coef;
  std::string expected;
};

TEST_F(ResultFiles, KernelWeightedRecordsOfEachListType) {
  // The explicit length is needed because the literal holds zero bytes, the first of them at the
  // very start; without it the string would be empty.
  const std::string binary_first("\x00\x01\x00\x0A\x00\x05\x00\x08\x3F\xE0\x00\x00\x00\x00\x00\x00", 16);
  const std::string binary_second("\x00\x01\x00\x1E\x00\x05\x00\x08\xBF\xC9\x99\x99\x99\x99\x99\x9A", 16);
  // The threshold applies to the magnitude: 0.00001 and -0.00001 are dropped, -0.00002 is kept. A
  // type 1 regression with nothing kept still writes its header line, while type 0 leaves no trace
  // of it.
  const VkpCase cases[] = {
      {"type 0", 0, {0.5, 0.000005, -0.2}, "1\t10\t5\t8\t0.500000\n1\t30\t5\t8\t-0.200000\n"},
      {"type 1", 1, {0.5, 0.000005, -0.2}, ">1\t5\t8\n10\t0.500000\n30\t-0.200000\n"},
      {"type 1 without kept coefficients", 1, {0.0, 0.00001, -0.00001}, ">1\t5\t8\n"},
      {"type 2", 2, {0.5, 0.000005, -0.2}, binary_first + binary_second},
      {"type 3 writes nothing per regression", 3, {0.5, 0.000005, -0.2}, ""},
      {"threshold is strict", 0, {0.00001, -0.00002, 0.0}, "1\t20\t5\t8\t-0.000020\n"},
  };
  MRQ_IntArray *parents = ints({9, 19, 29});
  // The same regression when the parent list also holds the target (gene 4)
  // and the modulator (gene 7): their positions are no columns.
  MRQ_IntArray *with_left_out = ints({4, 9, 19, 7, 29});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The two -1 arguments say that neither the target nor the modulator is in the parent list, so
    // column k is simply position k.
    EXPECT_EQ(captured([&](FILE *fp) {
                movral1_write_vkp_records(fp, c.list_type, parents, 0, 4, 7, -1, -1, c.coef.data());
              }),
              c.expected);
    // With positions 0 and 3 left out, columns 0, 1, 2 are positions 1, 2, 4, which hold genes 9,
    // 19, 29 again, so the output must match the first call's.
    EXPECT_EQ(captured([&](FILE *fp) {
                movral1_write_vkp_records(fp, c.list_type, with_left_out, 0, 4, 7, 0, 3, c.coef.data());
              }),
              c.expected);
  }
}

// Target gene 2 sits at position 1, so the three coefficients belong to genes 0, 5 and 7. The
// first two are written as parents 1 and 6; the last is below the threshold.
TEST_F(ResultFiles, PlainMethodLinesSkipTheTargetsOwnPosition) {
  MRQ_IntArray *parents = ints({0, 2, 5, 7});
  const double coef[] = {0.25, -1.5, 0.000001};  // columns of positions 0, 2, 3
  EXPECT_EQ(captured([&](FILE *fp) { movral1_write_sem_records(fp, parents, 2, 1, coef); }),
            "1\t3\t0.250000\n6\t3\t-1.500000\n");
}

struct BlockCase {
  const char *what;
  // The number of coefficients above the threshold for each sample, in sample order; the test's
  // array has room for a total of three.
  std::vector<int> kept_per_sample;
  std::string expected;
};

// A reader finds the sample by counting empty lines, so a sample without entries between others
// still needs its own: counts 2, 0, 1 give two empty lines in a row before parent 3. The lines
// stop at the last entry: with 1, 2, 0 the third sample leaves nothing, and a block without
// entries is only its header.
TEST_F(ResultFiles, TypeThreeBlockMarksEachSampleWithAnEmptyLine) {
  const BlockCase cases[] = {
      {"entries 2, 0, 1", {2, 0, 1}, ">5\t8\n\n1\t0.100000\n2\t0.200000\n\n\n3\t0.300000\n"},
      {"entries 1, 2, 0", {1, 2, 0}, ">5\t8\n\n1\t0.100000\n\n2\t0.200000\n3\t0.300000\n"},
      {"no entries", {0, 0, 0}, ">5\t8\n"},
  };
  MRQ_IntArray *x_list = ints({0, 1, 2});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MRQ_IntArray *parents = MRQ_IntArray_new();
    MRQ_DoubleArray *coefs = MRQ_DoubleArray_new();
    MRQ_IntArray *starts = MRQ_IntArray_new();
    int next = 0;  // entries numbered through the samples: parent next+1, value (next+1)/10
    for (int kept : c.kept_per_sample) {
      double coef[3] = {0.0, 0.0, 0.0};
      // For counts 2, 0, 1 the first sample sets 0.1 and 0.2 at positions 0 and 1, and the third
      // sets 0.3 at position 2. Positions left at 0.0 fall below the threshold.
      for (int e = 0; e < kept; ++e) coef[next + e] = (next + e + 1) / 10.0;
      // Called once per sample, also when nothing is kept, because the calls are what count the
      // samples. Entries pile up in the three lists, which is why each case starts with new ones.
      movral1_gather_list_block(x_list, -1, -1, coef, parents, coefs, starts);
      next += kept;
    }
    EXPECT_EQ(captured([&](FILE *fp) { movral1_write_list_block(fp, 4, 7, parents, coefs, starts); }),
              c.expected);
    MRQ_IntArray_delete(parents);
    MRQ_DoubleArray_delete(coefs);
    MRQ_IntArray_delete(starts);
  }
}

TEST_F(ResultFiles, BinaryRecordRoundTrip) {
  FILE *fp = tmpfile();
  // Indices are stored in 16 bits and read back signed, so 32767 survives but 40000 returns as
  // 40000 - 65536 = -25536.
  write_binary_file(fp, 1, 32767, -1, 40000, -0.25);
  write_binary_file(fp, 2, 3, 4, 5, 1e-3);
  fputc(0x7F, fp);  // a truncated third record
  rewind(fp);
  int a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(read_binary_file(fp, &a, &b, &c, &d), 0);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({1, 32767, -1, 40000 - 65536}));
  // Reading the second record correctly also shows that the first call moved past the coefficient,
  // which it does not return.
  ASSERT_EQ(read_binary_file(fp, &a, &b, &c, &d), 0);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({2, 3, 4, 5}));
  // Marker values: a failed read must return 1 and leave all four outputs as they were.
  a = b = c = d = 99;
  EXPECT_EQ(read_binary_file(fp, &a, &b, &c, &d), 1);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({99, 99, 99, 99}));
  fclose(fp);
}

TEST_F(ResultFiles, ColumnsMapToParentPositions) {
  // Positions 0..4 with 1 and 3 left out: columns 0, 1, 2 are positions 0, 2, 4.
  EXPECT_EQ(movral1_column_position(0, 3, 1), 0);
  EXPECT_EQ(movral1_column_position(1, 3, 1), 2);
  // The two left-out positions may come in either order, and -1 stands for none.
  EXPECT_EQ(movral1_column_position(2, 1, 3), 4);
  EXPECT_EQ(movral1_column_position(2, -1, -1), 2);
  EXPECT_EQ(movral1_column_position(0, 0, -1), 1);
  const double coef[] = {1.0, 2.0, 3.0};
  std::vector<double> out(10, -7.0);
  // The last argument is the stride: positions 0 to 4 land in slots 0, 2, 4, 6, 8, with 0.0 at
  // left-out positions 1 and 3. The slots between must keep their -7.
  movral1_expand_columns(5, 3, 1, coef, out.data(), 2);
  EXPECT_EQ(out, std::vector<double>({1.0, -7, 0.0, -7, 2.0, -7, 0.0, -7, 3.0, -7}));
}

TEST_F(ResultFiles, ResultBlocksMustFitAMessageCount) {
  EXPECT_EQ(movral1_result_bytes(202), 1616);
  // MPI counts are ints. 268435455 doubles take 2147483640 bytes, which still fits; one more
  // double gives 2147483648, one above the largest int.
  EXPECT_EQ(movral1_result_bytes(INT32_MAX / 8), INT32_MAX / 8 * 8);
  EXPECT_EXIT(movral1_result_bytes(INT32_MAX / 8 + 1), ::testing::ExitedWithCode(1),
              "does not fit one message");
}

TEST_F(ResultFiles, ListFileNames) {
  Args *a = Args_new();
  a->list_prefix = strdup("out");
  EXPECT_EQ(movral1_list_file_name(a, 3), "out.000003");
  // Without the suffix the process number is dropped, so every process would get the same name.
  a->list_suffix = 0;
  EXPECT_EQ(movral1_list_file_name(a, 3), "out");
}

TEST_F(ResultFiles, CoefficientMatrixFilesByNumberAndByName) {
  // Two targets (genes 11 and 2) of a store of 2 rows x 3 columns each.
  std::vector<double> store = {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6.5};
  // Each store is column by column, entry (r, c) at r + c * rows, so the first row of target 11 is
  // 1, 3, 5. The second target starts after 2 * 3 values.
  double *B[] = {store.data(), store.data() + 6};
  MRQ_IntArray *targets = ints({11, 2});
  std::string prefix = (dir / "coef").string();
  movral1_output_B(B, targets, 2, 3, prefix.c_str(), nullptr);
  EXPECT_EQ(read_file(dir / "coef.000012"), "1.000000\t3.000000\t5.000000\n2.000000\t4.000000\t6.000000\n");
  EXPECT_EQ(read_file(dir / "coef.000003"),
            "-1.000000\t-3.000000\t-5.000000\n-2.000000\t-4.000000\t-6.500000\n");
  // Without parents a line has no value: the file holds empty lines.
  movral1_output_B(B, ints({5}), 2, 0, prefix.c_str(), nullptr);
  EXPECT_EQ(read_file(dir / "coef.000006"), "\n\n");

  MRQ_Data *names = MRQ_Data_new();
  for (const char *n : {"g0", "g1", "BRCA1", "g3"}) {
    MRQ_StrArray_add_copy(names->names, n);
    MRQ_StrArray_add_copy(names->aliases, n);
  }
  fs::path by_name = dir / "named";
  fs::create_directory(by_name);
  std::string named_prefix = (by_name / "coef").string();
  // Names are looked up by gene number, not by place in the target list: the only target, gene 2,
  // takes the third name.
  movral1_output_B(B, ints({2}), 1, 3, named_prefix.c_str(), names);
  EXPECT_EQ(read_file(by_name / "coef.BRCA1"), "1.000000\t2.000000\t3.000000\n");
}

TEST_F(ResultFiles, GeneNamesThatCannotNameTheirOwnFileFallBackToNumbers) {
  // The file's own name is "c.<gene>": 2 + 253 bytes fit, 2 + 254 do not.
  const std::string longest(253, 'L'), too_long(254, 'T');
  // The first "A" (gene 4) gets the name and the second (gene 5) falls back to 000006. A digit
  // name could collide with a numbered file: "000002" on gene 7 would claim the file of gene 1, so
  // it becomes 000008.
  const std::vector<std::string> genes = {"../up", "",       ".", "..",    "A",     "A",
                                          "ok",    "000002", "7", longest, too_long};
  MRQ_Data *names = MRQ_Data_new();
  for (const std::string &n : genes) {
    MRQ_StrArray_add_copy(names->names, n.c_str());
    MRQ_StrArray_add_copy(names->aliases, n.c_str());
  }
  std::vector<double> store(genes.size(), 0.5);
  std::vector<double *> B;
  MRQ_IntArray *all = MRQ_IntArray_new();
  for (size_t i = 0; i < genes.size(); ++i) {
    B.push_back(&store[i]);
    MRQ_IntArray_add(all, static_cast<int>(i));
  }
  // Must come before the call that writes the warnings. The log lies in the same folder, hence its
  // exclusion from the listing below.
  capture_log();
  std::string prefix = (dir / "c").string();
  movral1_output_B(B.data(), all, 1, 1, prefix.c_str(), names);
  std::vector<std::string> files;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.path().filename() != "log") files.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so both lists are sorted before comparing.
  std::sort(files.begin(), files.end());
  // One file per target: the digit names "000002" and "7" do not take the
  // numbered files of genes 2 and 7.
  std::vector<std::string> expected = {"c.000001", "c.000002", "c.000003",    "c.000004",
                                       "c.000006", "c.000008", "c.000009",    "c.000011",
                                       "c.A",      "c.ok",     "c." + longest};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_FALSE(fs::exists(dir.parent_path() / "up"));
  std::string text = log();
  for (const char *fallback : {"\"../up\"", "\"000002\" cannot name a coefficient file; writing",
                               "\"7\" cannot name a coefficient file"})
    EXPECT_NE(text.find(std::string("WARNING: Gene name ") + fallback), std::string::npos) << fallback;
  EXPECT_NE(text.find(prefix + ".000006 instead"), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + too_long + "\" cannot name a coefficient file; writing " + prefix + ".000011"),
            std::string::npos);
  // A name of exactly the longest length that fits must not be warned about.
  EXPECT_EQ(text.find(longest + "\" cannot"), std::string::npos);
}

TEST_F(ResultFiles, UnopenableCoefficientFileEndsTheRunNamingIt) {
  std::vector<double> store = {1.0, 2.0};
  double *B[] = {store.data(), store.data() + 1};
  fs::create_directory(dir / "c.000001");  // a folder where the first file would go
  std::string prefix = (dir / "c").string();
  // The anchored pattern allows only this one message: the run ends at the first target without
  // going on to the second.
  EXPECT_EXIT(movral1_output_B(B, ints({0, 1}), 1, 1, prefix.c_str(), nullptr), ::testing::ExitedWithCode(1),
              "^ERROR: Cannot open file: " + prefix + ".000001\n$");
  const std::string missing = (dir / "none" / "c").string();
  EXPECT_EXIT(movral1_output_B(B, ints({0}), 1, 1, missing.c_str(), nullptr), ::testing::ExitedWithCode(1),
              "^ERROR: Cannot open file: " + missing + ".000001\n$");
}

TEST_F(ResultFiles, WriteFailuresEndTheRunNamingTheFile) {
  // Opening /dev/full succeeds and writing to it fails for lack of space. With buffered output
  // such a failure may surface only at the flush or close, so the writer has to check there too.
  fs::create_symlink("/dev/full", dir / "c.000001");
  std::string prefix = (dir / "c").string();
  std::vector<double> store = {1.0};
  double *B[] = {store.data()};
  EXPECT_EXIT(movral1_output_B(B, ints({0}), 1, 1, prefix.c_str(), nullptr), ::testing::ExitedWithCode(1),
              "ERROR: Failed to write file: " + prefix + ".000001");

  Args *a = Args_new();
  a->list_prefix = strdup((dir / "list").c_str());
  a->list_fp = fopen("/dev/full", "w");
  const double coef[] = {0.5};
  movral1_write_sem_records(a->list_fp, ints({1}), 0, -1, coef);
  // The message is expected to name the file from the list prefix and process number 4, not the
  // device the stream was opened on.
  EXPECT_EXIT(movral1_finish_out_list(a, 4, true), ::testing::ExitedWithCode(1),
              "ERROR: Failed to write file: " + (dir / "list").string() + ".000004");
}

struct OptionCase {
  const char *what;
  int list_type, list_suffix, mpi_size, n, pD, pZ;
  bool kernel_weighted;
  // A pattern searched for in the child's error output, so part of the message is enough.
  const char *error;  // null: accepted
};

TEST_F(ResultFiles, ListOptionChecks) {
  // The type 2 limit is tested on both sides, 32767 accepted and 32768 refused, separately for
  // samples, genes and modulator genes. It does not bind the plain method, which passes with 40000
  // genes.
  const OptionCase cases[] = {
      {"type 4", 4, 1, 1, 10, 10, 10, false, "ERROR: --out-list-type must be 0, 1, 2 or 3: 4"},
      {"type -1", -1, 1, 1, 10, 10, 10, true, "ERROR: --out-list-type must be 0, 1, 2 or 3: -1"},
      {"bare name, several processes", 0, 0, 2, 10, 10, 10, true,
       "ERROR: --out-list-suffix 0 needs a run of one"},
      {"bare name, one process", 0, 0, 1, 10, 10, 10, true, nullptr},
      {"type 2, many samples", 2, 1, 1, 32768, 10, 10, true,
       "ERROR: --out-list-type 2 stores numbers up to 32767"},
      {"type 2, many genes", 2, 1, 1, 10, 40000, 10, true, "but there are 40000 genes of the input data"},
      {"type 2, many modulator genes", 2, 1, 1, 10, 10, 32768, true, "genes of the modulator data"},
      {"type 2 at the limit", 2, 1, 1, 32767, 32767, 32767, true, nullptr},
      {"plain method writes text", 2, 1, 1, 10, 40000, 10, false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Args *a = Args_new();
    a->list_prefix = strdup("out");
    a->list_type = c.list_type;
    a->list_suffix = c.list_suffix;
    a->n = c.n;
    a->pD = c.pD;
    a->pZ = c.pZ;
    if (c.error != nullptr) {
      EXPECT_EXIT(movral1_check_list_options(a, c.mpi_size, c.kernel_weighted), ::testing::ExitedWithCode(1),
                  c.error);
    } else {
      // Runs in the test process itself: an accepted set of options must simply return.
      movral1_check_list_options(a, c.mpi_size, c.kernel_weighted);
    }
  }
}

}  // namespace
