/*
 * Builds the settings record of one process and manages its log stream. Args_parse fixes the
 * order: defaults, command-line values, checks, log, default lists. A bad argument therefore ends
 * the process before a log file is created or truncated. The binding table holds the addresses of
 * record fields, so parsing writes straight into the record. MOVRA_ERR is shared state:
 * Args_open_log points it at the destination and Args_close_log puts it back to standard error.
 */
#include "driver/args.h"

#include <mpi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/key_values.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/option_binder.h"
#include "core/out_of_memory.h"
#include "core/type_table.h"

// calloc supplies the null and zero defaults, so just the others are set here. The default strings
// are heap copies rather than literals, in keeping with the record owning its strings.
Args *Args_new() {
  Args *a = static_cast<Args *>(calloc(1, sizeof(Args)));
  if (a == nullptr) MRQ_fatal("FATAL ERROR: Args_new: out of memory.\n");
  a->input_type = movra::allocated(strdup("edf"));
  a->x_col = 1;
  a->y_col = 1;
  a->Z_type = movra::allocated(strdup("edf"));
  a->z_col = 1;
  a->list_suffix = 1;
  a->method = movra::allocated(strdup("vkplasso"));
  a->log_file = movra::allocated(strdup("log"));
  a->start_id = -1;
  a->job_size = -1;
  a->q = 1;
  a->lambda_min_ratio = 0.1;
  a->list_lock_fd = -1;
  return a;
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
  // The initialized flag stays set after MPI_Finalize, so both flags are needed. The two queries
  // are allowed before MPI starts and after it ends, which lets this helper run at any time.
  return initialized && !finalized;
}

constexpr const char *kNullDevice = "/dev/null";

// Where a rank's log goes: standard error, a named file, or the null device.
enum class LogKind { kStderr, kFile, kNull };
struct LogDestination {
  LogKind kind;
  std::string file;
};

// With mode 0 and prefix "log", a lone process uses standard error, while in a job of four, rank 0
// writes "log" and ranks 1 to 3 write to the null device. A mode outside 0 to 3 silences every
// rank, rank 0 included.
LogDestination log_destination(int mode, const char *prefix, int rank, int size) {
  switch (mode) {
    case 0:
      if (rank != 0) return {LogKind::kNull, kNullDevice};
      if (size == 1) return {LogKind::kStderr, ""};
      return {LogKind::kFile, prefix};
    case 1: {
      char suffix[32];
      // Rank 3 gets ".000003". The width is a minimum, so larger ranks take more digits, and 32
      // bytes hold any int.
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
    // log_path stays null here, which tells Args_close_log that there is no file to close.
    MOVRA_ERR = stderr;
    return;
  }
  // Mode "w" empties an existing log of the same name.
  FILE *fp = fopen(dest.file.c_str(), "w");
  if (fp == nullptr) MRQ_fatal("ERROR: Cannot open log file: %s\n", dest.file.c_str());
  MOVRA_ERR = fp;
  a->log_path = movra::allocated(strdup(dest.file.c_str()));
  // This overrides a level given with -v, so a rank whose log is discarded skips the output that
  // needs verbose >= 1.
  if (dest.kind == LogKind::kNull) a->verbose = -1;
}

int Args_close_log(Args *a) {
  if (MOVRA_ERR == stderr || a->log_path == nullptr) return 0;
  // The error state is read before fclose because the stream cannot be used afterwards. The flush
  // brings out errors still hidden in the buffer, and fclose can report one more.
  bool failed = fflush(MOVRA_ERR) != 0 || ferror(MOVRA_ERR) != 0;
  if (fclose(MOVRA_ERR) != 0) failed = true;
  // Later messages, including the one below, must not go to the closed stream.
  MOVRA_ERR = stderr;
  if (!failed) return 0;
  fprintf(stderr, "ERROR: Failed to write the log file: %s\n", a->log_path);
  return 1;
}

void Args_show_help() {
  // The option binder calls this while the command line is being bound, before Args_open_log has
  // run, so the stream may still be null.
  FILE *out = MOVRA_ERR != nullptr ? MOVRA_ERR : stderr;
  fputs(kHelpText, out);
  fflush(out);
  if (mpi_running()) MPI_Finalize();
  exit(0);
}

namespace {

[[noreturn]] void unknown_argument(const char *text) {
  MRQ_fatal("ERROR: Unknown argument specified: %s\n", text);
}

[[noreturn]] void bad_dryrun_time() { MRQ_fatal("ERROR: --dryrun-time must be a finite number >= 0.\n"); }

// The command-line option table of record `a`: one row per key, with the field it
// writes; the first row takes the positional argument (the input file).
void bind_command_line(Args *a, int argc, char **argv) {
  // The type code must match the field's C type, since the target is passed as a bare address. Two
  // spellings of an option, such as "-t" and "--input-type", are separate rows with one target.
  // The all-null row ends the table.
  MRQ_KeyValues_Option table[] = {
      {MRQ_KeyValues_DEFAULT_KEY, MRQ_TYPE_STRING, &a->input_file},
      {"--input-type", MRQ_TYPE_STRING, &a->input_type},
      {"-t", MRQ_TYPE_STRING, &a->input_type},
      {"--input-args", MRQ_TYPE_KeyValues, &a->input_args},
      {"-m", MRQ_TYPE_STRING, &a->method},
      {"--method", MRQ_TYPE_STRING, &a->method},
      {"-x", MRQ_TYPE_STRING, &a->x_file},
      {"-y", MRQ_TYPE_STRING, &a->y_file},
      {"-Z", MRQ_TYPE_STRING, &a->Z_file},
      {"--Z-type", MRQ_TYPE_STRING, &a->Z_type},
      {"--Z-args", MRQ_TYPE_KeyValues, &a->Z_args},
      {"--z-list", MRQ_TYPE_STRING, &a->z_file},
      {"-z", MRQ_TYPE_STRING, &a->z_file},
      {"-q", MRQ_TYPE_INT, &a->q},
      {"--out-list", MRQ_TYPE_STRING, &a->list_prefix},
      {"--out-list-type", MRQ_TYPE_INT, &a->list_type},
      {"--out-list-suffix", MRQ_KV_ARG_BOOL, &a->list_suffix},
      {"-B", MRQ_TYPE_STRING, &a->B_prefix},
      {"--out-B", MRQ_TYPE_STRING, &a->B_prefix},
      {"--out-B-name", MRQ_KV_ARG_BOOL, &a->B_names},
      {"--out-CSML", MRQ_TYPE_STRING, &a->csml_file},
      {"--csml", MRQ_TYPE_STRING, &a->csml_file},
      {"-H", MRQ_KV_ARG_DOUBLES_COMMA, &a->H},
      {"-G", MRQ_KV_ARG_DOUBLES_COMMA, &a->G},
      {"--select-sample-cv", MRQ_TYPE_STRING, &a->cv_sample_file},
      {"-s", MRQ_TYPE_STRING, &a->cv_sample_file},
      {"--select-sample", MRQ_TYPE_STRING, &a->sample_file},
      {"-S", MRQ_TYPE_STRING, &a->sample_file},
      {"--fix-cv-mui", MRQ_KV_ARG_FLAG_ON, &a->fix_cv_mui},
      {"--fix-final-mui", MRQ_KV_ARG_FLAG_ON, &a->fix_final_mui},
      {"--fix-final-z", MRQ_KV_ARG_FLAG_ON, &a->fix_final_z},
      {"--log-mode", MRQ_TYPE_INT, &a->log_mode},
      {"--log-file", MRQ_TYPE_STRING, &a->log_file},
      {"-L", MRQ_TYPE_INT, &a->log_mode},
      {"-v", MRQ_TYPE_INT, &a->verbose},
      {"--dryrun", MRQ_KV_ARG_FLAG_ON, &a->dryrun},
      {"--dryrun-time", MRQ_TYPE_DOUBLE, &a->dryrun_time},
      {"-I", MRQ_TYPE_INT, &a->start_id},
      {"--job-size", MRQ_TYPE_INT, &a->job_size},
      {"-J", MRQ_TYPE_INT, &a->job_size},
      {"--v1", MRQ_TYPE_STRING, &a->v1},
      {"--v2", MRQ_TYPE_STRING, &a->v2},
      {"--help", MRQ_KV_ARG_CALL_NOARGS, MRQ_KeyValues_function_target(&Args_show_help)},
      {"-h", MRQ_KV_ARG_CALL_NOARGS, MRQ_KeyValues_function_target(&Args_show_help)},
      {nullptr, 0, nullptr},
  };

  const int r = MRQ_KeyValues_set_args(argc, argv, table);
  if (r == 0) return;
  // A nonzero result gives the position in argv of the argument at fault, and its sign is dropped:
  // -3 and 3 both mean argv[3]. The position is compared with argc before argv is read.
  const int position = r < 0 ? -r : r;
  // The binder refuses a value that is not a finite number.
  if (position < argc && strcmp(argv[position], "--dryrun-time") == 0) bad_dryrun_time();
  unknown_argument(position < argc ? argv[position] : "");
}

// Bandwidths must be finite and positive, like any number of the command line;
// an empty "-H" text gives no bandwidth at all and is refused as well.
void check_bandwidths(const Args *a) {
  // A null list means that "-H" was not given; Args_parse fills in the default candidates after
  // this check.
  if (a->H == nullptr) return;
  if (a->H->size == 0) unknown_argument("-H");
  for (size_t i = 0; i < a->H->size; i++) {
    const double h = a->H->data[i];
    // One bad value refuses the whole list, so "-H 0.1,0" ends the process even though 0.1 is
    // valid.
    if (!std::isfinite(h) || h <= 0.0) unknown_argument("-H");
  }
}

// A dry run's assumed task rate: 0 (no prediction) or a positive rate.
void check_dryrun_time(const Args *a) {
  if (!std::isfinite(a->dryrun_time) || a->dryrun_time < 0.0) bad_dryrun_time();
}

MRQ_DoubleArray *double_list(std::initializer_list<double> values) {
  MRQ_DoubleArray *list = movra::allocated(MRQ_DoubleArray_new());
  for (double v : values) movra::allocated(MRQ_DoubleArray_add(list, v));
  return list;
}

void mpi_rank_and_size(int *rank, int *size) {
  *rank = 0;
  *size = 1;
  if (!mpi_running()) return;
  MPI_Comm_rank(MPI_COMM_WORLD, rank);
  MPI_Comm_size(MPI_COMM_WORLD, size);
}

}  // namespace

Args *Args_parse(int argc, char **argv) {
  Args *a = Args_new();
  bind_command_line(a, argc, argv);
  check_bandwidths(a);
  check_dryrun_time(a);
  int rank = 0, size = 1;
  mpi_rank_and_size(&rank, &size);
  // This needs the bound log_mode and log_file as well as the rank and size, so it follows both
  // steps.
  Args_open_log(a, rank, size);
  if (a->H == nullptr) a->H = double_list({0.01, 0.03, 0.05, 0.1, 0.2});
  if (a->G == nullptr) a->G = double_list({0.0001, 0.001, 0.01, 0.1, 1.0});
  // Fixing the modulators of the final run implies fixing its samples too. With the flag set here,
  // later checks need to test just fix_final_mui: "--out-list-type 3" passes with either option.
  if (a->fix_final_z != 0) a->fix_final_mui = 1;
  return a;
}
