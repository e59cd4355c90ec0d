/*
 * Exercises the output checks made before a run writes: destination folders, the lock on the list
 * file, and removal of numbered list files left by a larger run. Each test gets a fresh scratch
 * folder, calls one of the checks on an Args record, and compares the returned text, empty on
 * success, with the exact message expected. Snapshots of the folder then show what the call
 * created, kept or deleted. A replacement flock in this binary lets a test force a locking error
 * through a shared variable, which has to be zero again before real locking is wanted.
 */
#include "driver/output_setup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/log.h"
#include "driver/args.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {
// The error this test binary's flock gives, as a file system that cannot lock
// would; 0 calls the C library's.
int flock_error = 0;
}  // namespace

extern "C" int flock(int fd, int operation) {
  if (flock_error != 0) {
    errno = flock_error;
    return -1;
  }
  // RTLD_NEXT finds the definition after this one in the search order; a plain lookup could return
  // this function and recurse without end. The static keeps the pointer, so the lookup happens
  // once.
  static const auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}

namespace {

// A scratch folder removed after each test, and what it holds.
class OutputSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    MRQ_init();
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/movral1_output_setup_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char *name) const { return (dir / name).string(); }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next call looks at it.
  void write(const char *name, const std::string &text) const { std::ofstream(dir / name) << text; }

  // Every entry of the folder: a file's text, "<folder>" for a folder.
  std::map<std::string, std::string> contents() const {
    // The map orders entries by name, so two snapshots compare equal whatever order the directory
    // iterator gives. Subfolders are not entered, so a change inside one goes unseen.
    std::map<std::string, std::string> all;
    for (const auto &e : fs::directory_iterator(dir)) {
      std::stringstream text;
      if (e.is_directory()) {
        text << "<folder>";
      } else {
        // An empty file inserts no characters, which sets the fail bit on text; str() still gives
        // "", and the next entry starts with a new stream.
        text << std::ifstream(e.path()).rdbuf();
      }
      all[e.path().filename().string()] = text.str();
    }
    return all;
  }

  Args *list_args(const char *prefix) const {
    Args *a = Args_new();
    a->list_prefix = strdup(path(prefix).c_str());
    return a;
  }

  fs::path dir;
};

struct DestinationCase {
  const char *what;
  const char *B_prefix;   // under the scratch folder; null: no -B
  const char *csml_file;  // likewise
  bool writes_csml;
  const char *refused;  // the path the ERROR names; null: accepted
};

TEST_F(OutputSetup, DestinationFoldersMustTakeNewFiles) {
  write("afile", "a file, not a folder\n");
  // As root, access(2) grants X_OK on a file with an execute bit: only the
  // folder test refuses it.
  fs::permissions(dir / "afile", fs::perms::owner_all);
  fs::create_directory(dir / "out");
  const DestinationCase cases[] = {
      {"both in existing folders", "out/coef", "n.csml", true, nullptr},
      {"-B into a missing folder", "missing/coef", nullptr, true, "missing/coef"},
      {"-B into a nested missing folder", "out/missing/coef", nullptr, false, "out/missing/coef"},
      {"-B whose folder is a file", "afile/coef", nullptr, false, "afile/coef"},
      {"network file into a missing folder", "out/coef", "missing/n.csml", true, "missing/n.csml"},
      {"-B checked before the network file", "missing/coef", "missing/n.csml", true, "missing/coef"},
      {"a method that writes no network file", nullptr, "missing/n.csml", false, nullptr},
  };
  // Taken after the setup, so the comparison at the end shows that neither accepted nor refused
  // destinations leave a probe file or a new folder behind.
  const auto before = contents();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Args *a = Args_new();
    const std::string B = c.B_prefix ? path(c.B_prefix) : "", csml = c.csml_file ? path(c.csml_file) : "";
    a->B_prefix = c.B_prefix ? strdup(B.c_str()) : nullptr;
    a->csml_file = c.csml_file ? strdup(csml.c_str()) : nullptr;
    EXPECT_EQ(movral1_check_destinations(a, c.writes_csml),
              c.refused ? "ERROR: Cannot write into the folder of " + path(c.refused) + "\n" : "");
  }
  EXPECT_EQ(contents(), before);
}

TEST_F(OutputSetup, ANameWithoutAFolderGoesIntoTheWorkingFolder) {
  // The working folder belongs to the whole process. It is restored before TearDown deletes the
  // scratch folder, and the check between is an EXPECT, so a failure still reaches the restore.
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  Args *a = Args_new();
  a->B_prefix = strdup("coef");
  a->csml_file = strdup("n.csml");
  EXPECT_EQ(movral1_check_destinations(a, true), "");
  fs::current_path(saved);
}

TEST_F(OutputSetup, TheLockKeepsTheFileAndRefusesASecondRun) {
  write("list.000000", "records of an earlier run\n");
  Args *first = list_args("list");
  EXPECT_EQ(movral1_lock_list_files(first), "");
  ASSERT_GE(first->list_lock_fd, 0);
  // Another open file of the list file cannot take the lock while the run holds it.
  const int other = open(path("list.000000").c_str(), O_RDONLY);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(other);

  Args *second = list_args("list");
  EXPECT_EQ(movral1_lock_list_files(second),
            "ERROR: Another run is writing the list files " + path("list.000000") + "\n");
  EXPECT_EQ(second->list_lock_fd, -1);
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"list.000000", "records of an earlier run\n"}}));

  // Closing the descriptor releases the lock. The same refused record then succeeds, so a refusal
  // leaves it fit for another try.
  close(first->list_lock_fd);
  EXPECT_EQ(movral1_lock_list_files(second), "");
  close(second->list_lock_fd);
}

TEST_F(OutputSetup, TheLockOfASingleListFileAndOfANewOne) {
  Args *single = list_args("list");
  // With the suffix off, the locked file is the bare prefix, "list", instead of "list.000000".
  single->list_suffix = 0;
  EXPECT_EQ(movral1_lock_list_files(single), "");
  Args *numbered = list_args("fresh");
  EXPECT_EQ(movral1_lock_list_files(numbered), "");
  // The run will write both; taking the lock creates them empty.
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"list", ""}, {"fresh.000000", ""}}));
  close(single->list_lock_fd);
  close(numbered->list_lock_fd);

  // Without a list prefix there is nothing to lock: the call succeeds and the descriptor stays -1.
  Args *none = Args_new();
  EXPECT_EQ(movral1_lock_list_files(none), "");
  EXPECT_EQ(none->list_lock_fd, -1);
}

TEST_F(OutputSetup, WhereTheFileSystemCannotLockTheRunGoesOnWithAWarning) {
  for (int error : {ENOLCK, EOPNOTSUPP, ENOSYS}) {
    SCOPED_TRACE(strerror(error));
    Args *a = list_args("list");
    // A non-empty start value, so the empty result checked below has to come from the call itself.
    std::string refusal = "not called";
    flock_error = error;
    const std::string log = logged([&] { refusal = movral1_lock_list_files(a); });
    // Reset before the checks, so later flock calls in this process reach the C library again.
    flock_error = 0;
    EXPECT_EQ(log, "WARNING: Cannot lock " + path("list.000000") + ": " + strerror(error) + "\n");
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(a->list_lock_fd, -1);
  }
}

TEST_F(OutputSetup, AListFileThatCannotBeOpenedIsRefusedAtOnce) {
  Args *a = list_args("missing/list");
  EXPECT_EQ(movral1_lock_list_files(a), "ERROR: Cannot open file: " + path("missing/list.000000") + "\n");
  EXPECT_EQ(a->list_lock_fd, -1);
  EXPECT_TRUE(contents().empty());
}

TEST_F(OutputSetup, RemovesOnlyTheNumberedListFilesOfMoreProcesses) {
  // Names that must survive a run of 2 processes: numbers 0 and 1 are below the count, and the
  // others have seven or five digits, a letter among the digits, a further extension, no number,
  // or another prefix.
  const char *kept[] = {"list.000000",     "list.000001", "list.1234567", "list.00001",  "list.00000a",
                        "list.000003.bak", "list.old",    "listx.000004", "other.000009"};
  for (const char *name : kept) write(name, name);
  for (const char *name : {"list.000002", "list.000004", "list.000010"}) write(name, name);
  // A folder whose name fits the pattern has to stay and is left out of the count, hence 3 removed
  // and not 4.
  fs::create_directory(dir / "list.000009");
  auto expected = contents();
  for (const char *name : {"list.000002", "list.000004", "list.000010"}) expected.erase(name);

  Args *a = list_args("list");
  std::string refusal;
  EXPECT_EQ(logged([&] { refusal = movral1_remove_earlier_list_files(a, 2); }),
            "WARNING: Removed 3 list files of an earlier run: " + path("list.000002") + " and after.\n");
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(contents(), expected);

  // Nothing numbered at or above the process count: no line.
  EXPECT_EQ(logged([&] { refusal = movral1_remove_earlier_list_files(a, 2); }), "");
  // With one process, list.000001 would be at or above the count, yet it must stay, because a run
  // with a single unnumbered list file leaves numbered ones alone.
  a->list_suffix = 0;
  EXPECT_EQ(logged([&] { refusal = movral1_remove_earlier_list_files(a, 1); }), "");
  EXPECT_EQ(contents(), expected);
}

}  // namespace
