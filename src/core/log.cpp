#include "core/log.h"

#include <mpi.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

FILE *MOVRA_ERR = nullptr;

void MRQ_init() { MOVRA_ERR = stderr; }

namespace {

bool mpi_job_of_several_processes() {
  int initialized = 0;
  int finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  // MPI_Comm_size may only be called between MPI's initialisation and finalisation; outside that
  // span the process is treated as running alone.
  if (!initialized || finalized) return false;
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size > 1;
}

std::string formatted(const char *fmt, va_list args) {
  va_list again;
  // Measuring the length uses up a va_list, so it works on a copy and leaves args for the real
  // formatting.
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  if (length <= 0) return {};
  // The extra character takes the NUL that vsnprintf writes, and pop_back drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(text.data(), text.size(), fmt, args);
  text.pop_back();
  return text;
}

void put(std::string_view text, FILE *fp) {
  fwrite(text.data(), 1, text.size(), fp);
  fflush(fp);
}

}  // namespace

namespace movra {

FILE *log_stream() { return MOVRA_ERR ? MOVRA_ERR : stderr; }

namespace {

void vlog_line(const char *fmt, va_list args) {
  FILE *out = log_stream();
  vfprintf(out, fmt, args);
  fflush(out);
}

}  // namespace

void log_at(int verbose, int level, const char *fmt, ...) {
  if (verbose < level) return;
  va_list args;
  va_start(args, fmt);
  vlog_line(fmt, args);
  va_end(args);
}

void log_line(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vlog_line(fmt, args);
  va_end(args);
}

}  // namespace movra

void MRQ_vprint_fatal(const char *fmt, va_list args) {
  // A line that fits the stack buffer is formatted without the heap, which may
  // be what has run out.
  char line[1024];
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(line, sizeof line, fmt, again);
  va_end(again);
  const bool fits = length >= 0 && static_cast<size_t>(length) < sizeof line;
  const std::string long_line = fits ? std::string() : formatted(fmt, args);
  const std::string_view text = fits ? std::string_view(line, static_cast<size_t>(length)) : long_line;
  FILE *log = movra::log_stream();
  put(text, log);
  if (log != stderr) put(text, stderr);
}

void MRQ_print_fatal(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  MRQ_vprint_fatal(fmt, args);
  va_end(args);
}

void MRQ_fatal(const char *fmt, ...) {
  // exit and MPI_Abort must not run on two threads at once: the first thread to
  // fail reports and ends the process, any later one waits for that end.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  va_list args;
  va_start(args, fmt);
  MRQ_vprint_fatal(fmt, args);
  va_end(args);
  if (mpi_job_of_several_processes()) MPI_Abort(MPI_COMM_WORLD, 1);
  exit(1);
}
