// Prints the value that the running Open MPI gives each control variable named on the
// command line, read through the MPI tool interface after MRQ_MPI_start: one line
// "name value" each, from rank 0.
#include <mpi.h>

#include <cstdio>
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

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  int rank = 0, size = 1, provided = 0;
  MRQ_MPI_start(&argc, &argv, &size, &rank);
  MPI_T_init_thread(MPI_THREAD_SERIALIZED, &provided);
  for (int a = 1; a < argc && rank == 0; ++a) std::printf("%s %s\n", argv[a], string_cvar(argv[a]).c_str());
  MPI_T_finalize();
  MPI_Finalize();
  return 0;
}
