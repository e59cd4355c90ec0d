/*
 * Tests how movral1 turns its command line into an Args and where it sends its log. Args_new
 * supplies the plain defaults, Args_parse binds the words over them, fills in the H and G grids
 * when no option gave them, and opens the log last. Args_open_log is also called directly, so that
 * ranks and sizes other than those of the test process can be tried. The tests share the global
 * stream MOVRA_ERR, which opening a log may replace, so a test that moves it has to put it back.
 * Command lines that end the process run inside EXPECT_EXIT, in a child process.
 */
#include "driver/args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/numeric_arrays.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

// Parses a command line given as words after the program name.
Args *parse(std::vector<std::string> words) {
  // Insert the program name before taking any pointer: inserting moves the strings, and a short
  // string keeps its characters inside the object, so earlier pointers would dangle.
  words.insert(words.begin(), "movral1");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  // The closing null follows the C convention that argv[argc] is null; argc comes from words and
  // does not count it.
  argv.push_back(nullptr);
  // The words die when this returns, so the string fields that the checks read afterwards must not
  // point into argv.
  return Args_parse(static_cast<int>(words.size()), argv.data());
}

// Two double pointers cannot be list elements of type double, so the braces pick the range
// constructor and copy size values.
std::vector<double> doubles(const MRQ_DoubleArray *a) { return {a->data, a->data + a->size}; }

// Building a std::string from a null pointer is undefined, so an unset field becomes a visible
// word that simply fails the comparison.
std::string text(const char *s) { return s == nullptr ? "(null)" : s; }

TEST(ArgsNew, Defaults) {
  Args *a = Args_new();
  EXPECT_EQ(a->input_file, nullptr);
  EXPECT_STREQ(a->input_type, "edf");
  EXPECT_STREQ(a->Z_type, "edf");
  EXPECT_STREQ(a->method, "vkplasso");
  EXPECT_STREQ(a->log_file, "log");
  EXPECT_EQ(a->x_col, 1);
  EXPECT_EQ(a->y_col, 1);
  EXPECT_EQ(a->z_col, 1);
  EXPECT_EQ(a->list_suffix, 1);
  EXPECT_EQ(a->q, 1);
  EXPECT_EQ(a->start_id, -1);
  EXPECT_EQ(a->job_size, -1);
  EXPECT_DOUBLE_EQ(a->lambda_min_ratio, 0.1);
  EXPECT_EQ(a->log_mode, 0);
  EXPECT_EQ(a->verbose, 0);
  EXPECT_EQ(a->list_type, 0);
  // The grids are still unset here; the five default values of each appear only after Args_parse,
  // as NoOptionsGivesTheDefaults checks.
  EXPECT_EQ(a->H, nullptr);
  EXPECT_EQ(a->G, nullptr);
  EXPECT_EQ(a->list_fp, nullptr);
  EXPECT_EQ(a->total_tasks, 0);
  EXPECT_EQ(a->n, 0);
}

// Runs the log set-up in a scratch folder and tells where MOVRA_ERR went.
class LogSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders apart when several test processes run at once.
    dir_ = std::filesystem::temp_directory_path() /
           ("movra_log_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    saved_ = MOVRA_ERR;
  }
  void TearDown() override {
    // Close only a stream that the test itself opened. Closing stderr or the saved stream would
    // break the output of every later test in this process.
    if (MOVRA_ERR != saved_ && MOVRA_ERR != stderr) fclose(MOVRA_ERR);
    MOVRA_ERR = saved_;
    std::filesystem::remove_all(dir_);
  }
  Args *args(int mode, const std::string &prefix) {
    Args *a = Args_new();
    a->log_mode = mode;
    // The joined path is a temporary that ends with this statement, so the field needs its own
    // copy.
    a->log_file = strdup((dir_ / prefix).c_str());
    return a;
  }
  std::string written(const std::string &name) {
    // The text may still sit in the stream's buffer, while the file is read back through a
    // separate stream, so it has to be flushed first. A file that cannot be opened reads as "",
    // just like an empty one.
    fflush(MOVRA_ERR);
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  FILE *saved_ = nullptr;
};

// One call of Args_open_log and its expected destination. In mode 1 the rank is added to the
// prefix with six digits: rank 12 gives run1.000012.
struct LogCase {
  int mode, rank, size;
  const char *file;  // file that receives the log; "" for standard error, "null" for the null device
};

// In mode 0 a single process logs to stderr, while with several the root writes the plain prefix
// and the rest are silent. Mode 1 gives each rank a file, mode 2 lets only the root use stderr,
// and mode 3 lets every rank use it. Other numbers, such as 7 or -1, go to the null device, even
// on the root.
TEST_F(LogSetup, EveryModeOpensItsDestination) {
  const LogCase cases[] = {
      {0, 0, 1, ""},
      {0, 0, 4, "run1"},
      {0, 3, 4, "null"},
      {1, 0, 1, "run1.000000"},
      {1, 12, 16, "run1.000012"},
      {2, 0, 4, ""},
      {2, 2, 4, "null"},
      {3, 0, 4, ""},
      {3, 1, 4, ""},
      {7, 0, 1, "null"},
      {7, 0, 4, "null"},
      {-1, 2, 4, "null"},
  };
  for (const LogCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rank " << c.rank << " size " << c.size);
    Args *a = args(c.mode, "run1");
    // 3 differs from both the default 0 and the silent -1, so the checks can tell a kept value
    // from a lowered one.
    a->verbose = 3;
    Args_open_log(a, c.rank, c.size);
    // Held as a std::string so that the comparison below looks at characters, not at pointers.
    const std::string file = c.file;
    if (file.empty()) {
      EXPECT_EQ(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, 3);
    } else if (file == "null") {
      ASSERT_NE(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, -1);
      // The null device is recognised indirectly: the stream is not stderr, verbose fell to -1 and
      // no file appeared in the folder.
      EXPECT_TRUE(std::filesystem::is_empty(dir_));
    } else {
      ASSERT_NE(MOVRA_ERR, stderr);
      EXPECT_EQ(a->verbose, 3);
      fprintf(MOVRA_ERR, "hello %d\n", c.rank);
      EXPECT_EQ(written(file), "hello " + std::to_string(c.rank) + "\n");
    }
    // Each case must start with the saved stream and an empty folder, or the is_empty check would
    // see an earlier case's file. If an ASSERT returns before this point, TearDown does the
    // closing.
    if (MOVRA_ERR != stderr) fclose(MOVRA_ERR);
    MOVRA_ERR = saved_;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
}

TEST_F(LogSetup, ExistingLogFileIsEmptied) {
  { std::ofstream(dir_ / "log") << "old contents\n"; }
  Args *a = args(0, "log");
  // Size 2 matters: with a size of 1, mode 0 would log to stderr and leave the file alone.
  Args_open_log(a, 0, 2);
  EXPECT_EQ(written("log"), "");
}

TEST_F(LogSetup, UnopenableLogFileIsAnError) {
  // The subfolder "missing" is not created, so opening fails; mode 1 and rank 3 add the .000003
  // expected in the message.
  Args *a = args(1, "missing/run");
  const std::string expected =
      "ERROR: Cannot open log file: " + (dir_ / "missing/run").string() + ".000003\n";
  EXPECT_EXIT(Args_open_log(a, 3, 4), testing::ExitedWithCode(1), testing::HasSubstr(expected));
}

TEST(ArgsParse, NoOptionsGivesTheDefaults) {
  MRQ_init();
  Args *a = parse({});
  EXPECT_EQ(a->input_file, nullptr);
  EXPECT_STREQ(a->method, "vkplasso");
  EXPECT_STREQ(a->input_type, "edf");
  EXPECT_EQ(doubles(a->H), (std::vector<double>{0.01, 0.03, 0.05, 0.1, 0.2}));
  EXPECT_EQ(doubles(a->G), (std::vector<double>{0.0001, 0.001, 0.01, 0.1, 1.0}));
  EXPECT_EQ(a->list_suffix, 1);
  EXPECT_EQ(a->log_mode, 0);
  EXPECT_EQ(a->verbose, 0);
  EXPECT_EQ(a->fix_final_mui, 0);
  EXPECT_EQ(MOVRA_ERR, stderr);
}

struct ParseCase {
  std::vector<std::string> words;
  // A function instead of an expected value, because the cases read fields of different types and
  // some read several.
  std::function<void(const Args *)> check;
};

TEST(ArgsParse, EveryOptionAndAlias) {
  MRQ_init();
  // Plain options keep the last value given, while repeated -H lists add up. For switches with an
  // optional value, a missing value, "T" and "on" give 1, whereas "0", "yes" and a file name give
  // 0.
  const ParseCase cases[] = {
      {{"in.edf"}, [](const Args *a) { EXPECT_EQ(text(a->input_file), "in.edf"); }},
      {{"first", "second"}, [](const Args *a) { EXPECT_EQ(text(a->input_file), "second"); }},
      {{"--input-type", "matrix"}, [](const Args *a) { EXPECT_EQ(text(a->input_type), "matrix"); }},
      {{"-t", "matrix"}, [](const Args *a) { EXPECT_EQ(text(a->input_type), "matrix"); }},
      {{"--input-args", "L=1,H=0"},
       [](const Args *a) {
         // A failing ASSERT leaves only this lambda, which is enough to keep the calls below from
         // getting a null pointer.
         ASSERT_NE(a->input_args, nullptr);
         EXPECT_EQ(MRQ_KeyValues_size(a->input_args), 2u);
         EXPECT_EQ(text(MRQ_KeyValues_get_string(a->input_args, "L")), "1");
       }},
      {{"-m", "semlasso"}, [](const Args *a) { EXPECT_EQ(text(a->method), "semlasso"); }},
      {{"--method", "SemLasso"}, [](const Args *a) { EXPECT_EQ(text(a->method), "SemLasso"); }},
      {{"-x", "parents.txt"}, [](const Args *a) { EXPECT_EQ(text(a->x_file), "parents.txt"); }},
      {{"-y", "targets.txt"}, [](const Args *a) { EXPECT_EQ(text(a->y_file), "targets.txt"); }},
      {{"-Z", "mod.edf"}, [](const Args *a) { EXPECT_EQ(text(a->Z_file), "mod.edf"); }},
      {{"--Z-type", "matrix"}, [](const Args *a) { EXPECT_EQ(text(a->Z_type), "matrix"); }},
      {{"--Z-args", "csv"},
       [](const Args *a) {
         ASSERT_NE(a->Z_args, nullptr);
         // A word without "=" still counts as one entry.
         EXPECT_EQ(MRQ_KeyValues_size(a->Z_args), 1u);
       }},
      {{"--z-list", "z.txt"}, [](const Args *a) { EXPECT_EQ(text(a->z_file), "z.txt"); }},
      {{"-z", "z.txt"}, [](const Args *a) { EXPECT_EQ(text(a->z_file), "z.txt"); }},
      {{"-q", "3"}, [](const Args *a) { EXPECT_EQ(a->q, 3); }},
      {{"--out-list", "res"}, [](const Args *a) { EXPECT_EQ(text(a->list_prefix), "res"); }},
      {{"--out-list-type", "2"}, [](const Args *a) { EXPECT_EQ(a->list_type, 2); }},
      {{"--out-list-suffix", "0"}, [](const Args *a) { EXPECT_EQ(a->list_suffix, 0); }},
      {{"--out-list-suffix", "yes"}, [](const Args *a) { EXPECT_EQ(a->list_suffix, 0); }},
      {{"--out-list-suffix", "T"}, [](const Args *a) { EXPECT_EQ(a->list_suffix, 1); }},
      {{"--out-list-suffix"}, [](const Args *a) { EXPECT_EQ(a->list_suffix, 1); }},
      {{"-B", "coef"}, [](const Args *a) { EXPECT_EQ(text(a->B_prefix), "coef"); }},
      {{"--out-B", "coef"}, [](const Args *a) { EXPECT_EQ(text(a->B_prefix), "coef"); }},
      {{"--out-B-name", "on"}, [](const Args *a) { EXPECT_EQ(a->B_names, 1); }},
      {{"--out-B-name", "in.edf"},
       [](const Args *a) {
         EXPECT_EQ(a->B_names, 0);  // the file name became the option's value
         EXPECT_EQ(a->input_file, nullptr);
       }},
      {{"--out-CSML", "net.xml"}, [](const Args *a) { EXPECT_EQ(text(a->csml_file), "net.xml"); }},
      {{"--csml", "net.xml"}, [](const Args *a) { EXPECT_EQ(text(a->csml_file), "net.xml"); }},
      {{"-H", "0.5"}, [](const Args *a) { EXPECT_EQ(doubles(a->H), (std::vector<double>{0.5})); }},
      {{"-H", "0.1,0.2", "-H", "0.3"},
       [](const Args *a) {
         // The first -H replaces the default grid and later ones append to it.
         EXPECT_EQ(doubles(a->H), (std::vector<double>{0.1, 0.2, 0.3}));
       }},
      {{"-H", "0.1,", "0.2"},
       [](const Args *a) {
         // A trailing comma continues the list, so the next word is read as a number and not as
         // the input file.
         EXPECT_EQ(doubles(a->H), (std::vector<double>{0.1, 0.2}));
       }},
      {{"-G", "2,3"},
       [](const Args *a) {
         EXPECT_EQ(doubles(a->G), (std::vector<double>{2, 3}));
         // Giving one grid leaves the other at its defaults.
         EXPECT_EQ(doubles(a->H), (std::vector<double>{0.01, 0.03, 0.05, 0.1, 0.2}));
       }},
      {{"--select-sample-cv", "cv.txt"}, [](const Args *a) { EXPECT_EQ(text(a->cv_sample_file), "cv.txt"); }},
      {{"-s", "cv.txt"}, [](const Args *a) { EXPECT_EQ(text(a->cv_sample_file), "cv.txt"); }},
      {{"--select-sample", "f.txt"}, [](const Args *a) { EXPECT_EQ(text(a->sample_file), "f.txt"); }},
      {{"-S", "f.txt"}, [](const Args *a) { EXPECT_EQ(text(a->sample_file), "f.txt"); }},
      {{"--fix-cv-mui", "in.edf"},
       [](const Args *a) {
         EXPECT_EQ(a->fix_cv_mui, 1);
         EXPECT_EQ(text(a->input_file), "in.edf");  // a flag takes no value
       }},
      {{"--fix-final-mui"},
       [](const Args *a) {
         EXPECT_EQ(a->fix_final_mui, 1);
         EXPECT_EQ(a->fix_final_z, 0);
       }},
      {{"--fix-final-z"},
       [](const Args *a) {
         EXPECT_EQ(a->fix_final_z, 1);
         // Fixing z implies fixing mui, but the case above shows that the reverse does not hold.
         EXPECT_EQ(a->fix_final_mui, 1);
       }},
      {{"--log-mode", "3"}, [](const Args *a) { EXPECT_EQ(a->log_mode, 3); }},
      {{"-L", "2"}, [](const Args *a) { EXPECT_EQ(a->log_mode, 2); }},
      {{"--log-file", "run"}, [](const Args *a) { EXPECT_EQ(text(a->log_file), "run"); }},
      {{"-v", "2"}, [](const Args *a) { EXPECT_EQ(a->verbose, 2); }},
      {{"-v", "-1"}, [](const Args *a) { EXPECT_EQ(a->verbose, -1); }},
      {{"--dryrun", "in.edf"},
       [](const Args *a) {
         EXPECT_EQ(a->dryrun, 1);
         EXPECT_EQ(text(a->input_file), "in.edf");
       }},
      {{"--dryrun-time", "100.5"}, [](const Args *a) { EXPECT_EQ(a->dryrun_time, 100.5); }},
      {{"-I", "7"}, [](const Args *a) { EXPECT_EQ(a->start_id, 7); }},
      {{"--job-size", "9"}, [](const Args *a) { EXPECT_EQ(a->job_size, 9); }},
      {{"-J", "4"}, [](const Args *a) { EXPECT_EQ(a->job_size, 4); }},
      {{"--v1", "ref.txt"}, [](const Args *a) { EXPECT_EQ(text(a->v1), "ref.txt"); }},
      {{"--v2", "got.txt"}, [](const Args *a) { EXPECT_EQ(text(a->v2), "got.txt"); }},
      {{"-m", "a", "--method", "b"}, [](const Args *a) { EXPECT_EQ(text(a->method), "b"); }},
  };
  for (const ParseCase &c : cases) {
    std::string line;
    for (const std::string &w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    c.check(parse(c.words));
  }
}

TEST(ArgsParse, NullDeviceLogLowersVerbose) {
  MRQ_init();
  // The log opens after all options are bound, so the null device of mode 7 overrides even an
  // explicit -v 3.
  Args *a = parse({"-v", "3", "-L", "7"});
  EXPECT_NE(MOVRA_ERR, stderr);
  EXPECT_EQ(a->verbose, -1);
  // MOVRA_ERR now names a closed stream that no later test may write to, hence the second MRQ_init
  // before leaving.
  fclose(MOVRA_ERR);
  MRQ_init();
}

struct BadCase {
  std::vector<std::string> words;
  // A bad or missing value is blamed on its option: "-q 3x" names -q, not 3x.
  const char *named;  // the argument the error line names
};

TEST(ArgsParse, BadCommandLinesAreUnknownArguments) {
  MRQ_init();
  // Grid values must be finite and above zero, and one bad element rejects the whole list. An
  // option letter is not accepted as a value, so "-v -x" fails at -v, and an empty -H value does
  // not reach on to the next word.
  const BadCase cases[] = {
      {{"--xcol", "3", "in.edf"}, "--xcol"},
      {{"in.edf", "-v"}, "-v"},
      {{"-v", "-x", "p.txt"}, "-v"},
      {{"in.edf", "-m", "semlasso", "--bogus"}, "--bogus"},
      {{"-q", "abc"}, "-q"},
      {{"-q", "3x"}, "-q"},
      {{"-H"}, "-H"},
      {{"-H", "0.1,abc"}, "-H"},
      {{"-H", "0"}, "-H"},
      {{"-H", "0.1,-0.2"}, "-H"},
      {{"-H", "inf"}, "-H"},
      {{"-H", "", "in.edf"}, "-H"},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.named);
    // The anchors make this line the entire error output, so nothing may be printed before or
    // after it.
    EXPECT_EXIT(
        parse(c.words), ExitedWithCode(1),
        testing::ContainsRegex("^ERROR: Unknown argument specified: " + std::string(c.named) + "\n$"));
  }
}

TEST(ArgsParse, DryrunTimeIsZeroOrAPositiveRate) {
  MRQ_init();
  // "1e999" is too large for a double, so it is refused along with the infinity and the nan.
  for (const char *bad : {"-1", "-0.5", "fast", "inf", "nan", "1e999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(parse({"--dryrun-time", bad, "in.edf"}), ExitedWithCode(1),
                testing::ContainsRegex("^ERROR: --dryrun-time must be a finite number >= 0\\.\n$"));
  }
  // A missing value gets this option's own message too, not the unknown argument line.
  EXPECT_EXIT(parse({"in.edf", "--dryrun-time"}), ExitedWithCode(1),
              testing::ContainsRegex("^ERROR: --dryrun-time must be a finite number >= 0\\.\n$"));
  EXPECT_EQ(parse({"--dryrun-time", "0", "in.edf"})->dryrun_time, 0.0);
  // There is no lower limit above zero: even a tiny positive rate is kept exactly.
  EXPECT_EQ(parse({"--dryrun-time", "1e-300", "in.edf"})->dryrun_time, 1e-300);
}

TEST(ArgsParse, HelpPrintsTheHelpTextAndExitsZero) {
  MRQ_init();
  // EXPECT_EXIT matches standard error only, so that is where the help has to appear.
  for (const char *option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    // The help runs while binding, before a log file would be opened.
    EXPECT_EXIT(
        parse({"-L", "1", "--log-file", "/nonexistent/dir/log", option}), ExitedWithCode(0),
        testing::AllOf(
            testing::StartsWith("SYNOPSIS:\n  mpirun [MPI options] movral1 [options] input_file\n\n"
                                "OPTIONS:\n  -z file      Modulator file.\n"),
            HasSubstr("  -L n         Log mode. 0: root, 1: all, 2: root (stderr), 3: all (stderr)\n"),
            testing::EndsWith("  --help\n  -h           Show this help.\n")));
  }
  // An error before the help stops the parse first.
  EXPECT_EXIT(parse({"--bogus", "-h"}), ExitedWithCode(1),
              HasSubstr("ERROR: Unknown argument specified: --bogus\n"));
}

TEST(ArgsParse, UnopenableLogFileEndsTheRun) {
  MRQ_init();
  // The last -L wins: the .000000 in the message shows that mode 1 was applied, not the earlier
  // mode 0.
  EXPECT_EXIT(parse({"-L", "0", "--log-file", "/nonexistent/dir/log", "-L", "1"}), ExitedWithCode(1),
              HasSubstr("ERROR: Cannot open log file: /nonexistent/dir/log.000000\n"));
}

}  // namespace
