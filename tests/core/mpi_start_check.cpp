// Prints the value that the running Open MPI gives each control variable named on the
// command line, read through the MPI tool interface after MRQ_MPI_start: one line
// "name value" each, from rank 0. Then, while MPI runs, the number of entries in the folder
// named by TMPDIR (where Open MPI makes its session folders): "TMPDIR entries N".
#include <dirent.h>
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/mpi_start.h"

namespace {

// The value of a string control variable, or "(none)" when the library has none of that name.
std::string string_cvar(const char *name) {
  int index = 0;
  if (MPI_T_cvar_get_index(name, &index) != MPI_SUCCESS) return "(none)";
  MPI_T_cvar_handle handle;
  int count = 0;
  MPI_T_cvar_handle_alloc(index, nullptr, &handle, &count);
  std::string value(static_cast<size_t>(count) + 1, '\0');
  MPI_T_cvar_read(handle, value.data());
  MPI_T_cvar_handle_free(&handle);
  value.resize(value.find('\0'));
  return value;
}

// Entries of the folder, "." and ".." left out; -1 when it cannot be opened.
int folder_entries(const char *path) {
  DIR *dir = opendir(path);
  if (!dir) return -1;
  int n = 0;
  while (const dirent *e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
  closedir(dir);
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  int rank = 0, size = 1, provided = 0;
  MRQ_MPI_start(&argc, &argv, &size, &rank);
  MPI_T_init_thread(MPI_THREAD_SERIALIZED, &provided);
  for (int a = 1; a < argc && rank == 0; ++a) std::printf("%s %s\n", argv[a], string_cvar(argv[a]).c_str());
  if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && rank == 0)
    std::printf("TMPDIR entries %d\n", folder_entries(tmpdir));
  MPI_T_finalize();
  MPI_Finalize();
  return 0;
}
