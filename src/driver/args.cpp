#include "driver/args.h"

#include <mpi.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"

Args *Args_new() {
  Args *a = static_cast<Args *>(calloc(1, sizeof(Args)));
  if (a == nullptr) MRQ_fatal("FATAL ERROR: Args_new: out of memory.\n");
  a->input_type = strdup("edf");
  a->x_col = 1;
  a->y_col = 1;
  a->Z_type = strdup("edf");
  a->z_col = 1;
  a->list_suffix = 1;
  a->method = strdup("vkplasso");
  a->log_file = strdup("log");
  a->start_id = -1;
  a->job_size = -1;
  a->q = 1;
  a->lambda_min_ratio = 0.1;
  return a;
}

Args *Args_parse(int, char **) {
  MRQ_fatal("ERROR: Args_parse: the command-line binding is not built yet.\n");
}

namespace {

constexpr const char *kHelpText =
    "SYNOPSIS:\n"
    "  mpirun [MPI options] movral1 [options] input_file\n"
    "\n"
    "OPTIONS:\n"
    "  -z file      Modulator file.\n"
    "  --ztype {list|matrix|edf}\n"
    "               Modulator file type.\n"
    "  --zargs key=value,...\n"
    "               Modulator file arguments.\n"
    "  -x file      Parent candidate file.\n"
    "  --xcol n     Column position of the parent candidate file. 1-origin.\n"
    "  --out-list prefix\n"
    "               Output results in the list format.\n"
    "  --out-B prefix\n"
    "               Output coefficient matrices.\n"
    "  --out-B-name\n"
    "               Use gene names instead of indexes for --out-B option.\n"
    "  -H values,...\n"
    "               List of hyperparameters to search.\n"
    "  --log-mode n\n"
    "  -L n         Log mode. 0: root, 1: all, 2: root (stderr), 3: all (stderr)\n"
    "  --log-file prefix\n"
    "               Log file name prefix for -L 0 and -L 1\n"
    "  -v n         Message verbose level.\n"
    "  --help\n"
    "  -h           Show this help.\n";

bool mpi_running() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  return initialized && !finalized;
}

constexpr const char *kNullDevice = "/dev/null";

// Where a rank's log goes: standard error, a named file, or the null device.
enum class LogKind { kStderr, kFile, kNull };
struct LogDestination {
  LogKind kind;
  std::string file;
};

LogDestination log_destination(int mode, const char *prefix, int rank, int size) {
  switch (mode) {
    case 0:
      if (rank != 0) return {LogKind::kNull, kNullDevice};
      if (size == 1) return {LogKind::kStderr, ""};
      return {LogKind::kFile, prefix};
    case 1: {
      char suffix[32];
      snprintf(suffix, sizeof suffix, ".%06d", rank);
      return {LogKind::kFile, std::string(prefix) + suffix};
    }
    case 2:
      if (rank == 0) return {LogKind::kStderr, ""};
      return {LogKind::kNull, kNullDevice};
    case 3:
      return {LogKind::kStderr, ""};
    default:
      return {LogKind::kNull, kNullDevice};
  }
}

}  // namespace

void Args_open_log(Args *a, int rank, int size) {
  const LogDestination dest = log_destination(a->log_mode, a->log_file, rank, size);
  if (dest.kind == LogKind::kStderr) {
    MOVRA_ERR = stderr;
    return;
  }
  FILE *fp = fopen(dest.file.c_str(), "w");
  if (fp == nullptr) MRQ_fatal("ERROR: Cannot open log file: %s\n", dest.file.c_str());
  MOVRA_ERR = fp;
  if (dest.kind == LogKind::kNull) a->verbose = -1;
}

void Args_show_help() {
  FILE *out = MOVRA_ERR != nullptr ? MOVRA_ERR : stderr;
  fputs(kHelpText, out);
  fflush(out);
  if (mpi_running()) MPI_Finalize();
  exit(0);
}
