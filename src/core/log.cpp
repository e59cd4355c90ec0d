#include "core/log.h"

#include <mpi.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>

FILE *MOVRA_ERR = nullptr;

void MRQ_init() { MOVRA_ERR = stderr; }

namespace {

bool mpi_job_of_several_processes() {
  int initialized = 0;
  int finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  if (!initialized || finalized) return false;
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size > 1;
}

}  // namespace

void MRQ_fatal(const char *fmt, ...) {
  // exit and MPI_Abort must not run on two threads at once: the first thread to
  // fail reports and ends the process, any later one waits for that end.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  FILE *out = MOVRA_ERR ? MOVRA_ERR : stderr;
  va_list args;
  va_start(args, fmt);
  vfprintf(out, fmt, args);
  va_end(args);
  fflush(out);
  if (mpi_job_of_several_processes()) MPI_Abort(MPI_COMM_WORLD, 1);
  exit(1);
}
