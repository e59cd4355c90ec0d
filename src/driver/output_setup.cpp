#include "driver/output_setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <mpi.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/result_files.h"

namespace {

constexpr int kListNumberDigits = 6;

// The line that refuses a run because `path` could not be removed.
std::string removal_refused(const std::string &path, int error) {
  return "ERROR: Cannot remove the list files of an earlier run: " + path + ": " + strerror(error) + "\n";
}

// The folder in which the file `path` (or a file named by the prefix `path`
// and a suffix) is created: what stands before the last '/', "/" for a name at
// the root, "." for a name without a folder.
std::string folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// A folder this process may create files in: it exists, is a folder, and is
// writable and searchable (access(2) also answers no on a read-only mount).
bool can_create_files_in(const std::string &folder) {
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// The number of the list file `name` when it is "<base>.NNNNNN", else -1.
int list_file_number(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 1 + kListNumberDigits || name.substr(0, base.size()) != base ||
      name[base.size()] != '.')
    return -1;
  int number = 0;
  for (char c : name.substr(base.size() + 1)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The numbers of the files (not folders) "<prefix>.NNNNNN" numbered `from` or
// above, ascending. Returns 0, or the errno of a folder that cannot be read.
int numbered_files_from(const char *prefix, int from, std::vector<int> *numbers) {
  const std::string_view p(prefix);
  const size_t slash = p.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
  const std::string folder = folder_of(p);
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return errno;
  while (const dirent *entry = readdir(dir)) {
    const int number = list_file_number(entry->d_name, base);
    if (number < 0 || number < from) continue;
    struct stat st;
    const std::string path = folder + "/" + entry->d_name;
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) numbers->push_back(number);
  }
  closedir(dir);
  std::sort(numbers->begin(), numbers->end());
  return 0;
}

// Rank 0's verdict, the same text on every rank afterwards. Collective.
void broadcast_text(std::string *text) {
  int size = static_cast<int>(text->size());
  MPI_Bcast(&size, 1, MPI_INT, 0, MPI_COMM_WORLD);
  text->resize(static_cast<size_t>(size));
  if (size > 0) MPI_Bcast(text->data(), size, MPI_CHAR, 0, MPI_COMM_WORLD);
}

}  // namespace

std::string movral1_check_destinations(const Args *a, bool writes_csml) {
  const char *const destinations[] = {a->B_prefix, writes_csml ? a->csml_file : nullptr};
  for (const char *path : destinations)
    if (path != nullptr && !can_create_files_in(folder_of(path)))
      return std::string("ERROR: Cannot write into the folder of ") + path + "\n";
  return "";
}

std::string movral1_lock_list_files(Args *a) {
  if (a->list_prefix == nullptr) return "";
  const std::string name = movral1_list_file_name(a, 0);
  // No O_TRUNC: a refused run leaves the file as it is; the run truncates it
  // when it opens it for its records, while it holds the lock.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "ERROR: Cannot open file: " + name + "\n";
  int error = 0;
  do {
    error = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  } while (error == EINTR);
  if (error == EWOULDBLOCK) {
    close(fd);
    return "ERROR: Another run is writing the list files " + name + "\n";
  }
  if (error != 0) {
    // Where the file system cannot lock (ENOLCK, EOPNOTSUPP, ENOSYS), the run
    // goes on unguarded.
    movra::log_line("WARNING: Cannot lock %s: %s\n", name.c_str(), strerror(error));
    close(fd);
    return "";
  }
  // flock belongs to this open file description: the later fopen of the same
  // file for the records neither needs nor drops it.
  a->list_lock_fd = fd;
  return "";
}

std::string movral1_remove_earlier_list_files(const Args *a, int processes) {
  if (a->list_prefix == nullptr || a->list_suffix == 0) return "";
  std::vector<int> numbers;
  if (const int error = numbered_files_from(a->list_prefix, processes, &numbers); error != 0)
    return removal_refused(folder_of(a->list_prefix), error);
  for (int number : numbers) {
    const std::string name = movral1_list_file_name(a, number);
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return removal_refused(name, errno);
  }
  if (!numbers.empty())
    movra::log_line("WARNING: Removed %d list files of an earlier run: %s and after.\n",
                    static_cast<int>(numbers.size()), movral1_list_file_name(a, numbers.front()).c_str());
  return "";
}

void movral1_set_up_outputs(Args *a, bool writes_csml) {
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  std::string refusal;
  if (rank == 0) {
    refusal = movral1_check_destinations(a, writes_csml);
    if (refusal.empty()) refusal = movral1_lock_list_files(a);
    if (refusal.empty()) refusal = movral1_remove_earlier_list_files(a, size);
  }
  broadcast_text(&refusal);
  if (!refusal.empty()) movral1_fatal_all("%s", refusal.c_str());
}
