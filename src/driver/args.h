// Run settings and shared run state of one process: the Args record, its
// defaults, the command-line binding and the log set-up.
//
// This header is the one driver header the regression engine may include, so it
// includes nothing from other driver files and only forward-declares the
// records it points to.
#pragma once

#include <cstdio>

struct MRQ_KeyValues;
struct MRQ_DoubleArray;
struct MRQ_IntArray;
struct MRQ_Data;

// One record per process, made by Args_parse (or Args_new) and never freed.
// Strings, key=value lists and double arrays stored here belong to the record.
// Settings are written only while the command line is bound; the run-state
// fields (from D on) are written by the driver before any thread reads them, and
// the balancer's threads only read the record afterwards (list_fp is written to
// under the process's critical section).
struct Args {
  char *input_file;             // positional argument: expression data file
  char *input_type;             // "--input-type", "-t": "edf" or "matrix"
  MRQ_KeyValues *input_args;    // "--input-args": reader arguments of the input file
  char *x_file;                 // "-x": parent candidate list file
  int x_col;                    // 1-based column of the parent list file
  char *y_file;                 // "-y": target candidate list file
  int y_col;                    // 1-based column of the target list file
  char *Z_file;                 // "-Z": modulator data file; null: modulators come from the input data
  char *Z_type;                 // "--Z-type": reader of the modulator data file
  MRQ_KeyValues *Z_args;        // "--Z-args": reader arguments of the modulator data file
  char *z_file;                 // "-z", "--z-list": modulator list file
  int z_col;                    // 1-based column of the modulator list file
  char *B_prefix;               // "-B", "--out-B": prefix of the coefficient-matrix files
  int B_names;                  // "--out-B-name": 1 names those files by gene name
  char *list_prefix;            // "--out-list": prefix of the list files
  int list_type;                // "--out-list-type": list file type 0..3
  int list_suffix;              // "--out-list-suffix": 1 appends the rank to the list file name
  char *csml_file;              // "--out-CSML", "--csml": network file of the plain method
  char *cv_sample_file;         // "--select-sample-cv", "-s": cross-validation sample index file
  char *sample_file;            // "--select-sample", "-S": final-run sample index file
  MRQ_DoubleArray *H;           // "-H": bandwidth candidates of the cross-validation run
  MRQ_DoubleArray *G;           // "-G": parsed and defaulted, read nowhere
  char *method;                 // "-m", "--method": estimation method
  int log_mode;                 // "--log-mode", "-L": log destination rule
  char *log_file;               // "--log-file": log file name prefix
  int verbose;                  // "-v": message level; -1 on ranks logging to the null device
  int dryrun;                   // "--dryrun": count the tasks, run none
  double dryrun_time;           // "--dryrun-time": assumed tasks per second of a dry run
  int total_tasks;              // sum of the task-space sizes of the balancer runs
  int start_id;                 // "-I": only printed when not -1
  int job_size;                 // "--job-size", "-J": parsed, read nowhere
  MRQ_Data *D;                  // expression data set (rank 0 only)
  MRQ_Data *Z;                  // modulator data set (rank 0 only)
  int n;                        // number of samples
  double *Dx;                   // standardised expression values, gene g, sample s at g*n + s
  int pD;                       // number of genes of the expression data
  double *Zx;                   // scaled modulator values, same layout
  int q;                        // "-q": consecutive modulator genes per kernel distance
  int pZ;                       // number of genes of the modulator data
  MRQ_IntArray *x_list;         // parent candidate gene indexes (0-based)
  MRQ_IntArray *y_list;         // target gene indexes (0-based)
  MRQ_IntArray *z_list;         // modulator gene indexes (0-based, into the modulator data)
  MRQ_IntArray *cv_samples;     // 0-based cross-validation samples; null without "-s"
  MRQ_IntArray *final_samples;  // 0-based final-run samples; null without "-S"
  double **B;                   // the B store, one row pointer per target position (rank 0 only)
  double *selected_h;           // selected bandwidth per (target, modulator) position (rank 0 only)
  int fix_cv_mui;               // "--fix-cv-mui": one cross-validation task covers all samples
  int fix_final_mui;            // "--fix-final-mui" (also set by "--fix-final-z")
  int fix_final_z;              // "--fix-final-z": one final task per target covers all modulators
  double lambda_min_ratio;      // ratio of the last to the first penalty of a lasso path
  char *v1;                     // "--v1": reference list file of the validation mode
  char *v2;                     // "--v2": list file compared with it
  FILE *list_fp;                // this process's open list file, or null
  int list_lock_fd;             // rank 0: holds the list files' lock until the process ends; else -1
  char *log_path;               // the file this rank logs to (the null device too); null for standard error
};

// A new record with the defaults: input_type and Z_type "edf", method
// "vkplasso", log_file "log", x_col, y_col, z_col, list_suffix and q 1, start_id,
// job_size and list_lock_fd -1, lambda_min_ratio 0.1; every other pointer null
// and every other number 0 (H and G stay null until Args_parse fills their
// default lists). The caller owns the record. Local.
Args *Args_new();

// Binds the command line to a new record, points MOVRA_ERR at this rank's log
// destination and fills the default bandwidth lists. Ends the process on a bad
// command line ("ERROR: Unknown argument specified: %s"), on "-h"/"--help" (help
// text, status 0) and when the log destination cannot be opened. Reads the MPI
// rank and size when MPI is running (one process of rank 0 otherwise). Local;
// call once, on the main thread, before any other thread exists.
Args *Args_parse(int argc, char **argv);

// Writes the help text to MOVRA_ERR and ends the process with status 0, after
// finalising MPI when it is running.
[[noreturn]] void Args_show_help();

// Opens the log destination of a->log_mode with the name prefix a->log_file
// for the process of rank `rank` in a job of `size` processes, points MOVRA_ERR
// at it and sets a->verbose to -1 when it is the null device. Ends the process
// with "ERROR: Cannot open log file: %s" when it cannot be opened. Local.
void Args_open_log(Args *a, int rank, int size);

// Closes this rank's log file at the end of the run and returns the exit
// status: 0, or 1 after "ERROR: Failed to write the log file: %s" on standard
// error when a write to it failed (a full device, for one). MOVRA_ERR is
// standard error afterwards. Local: every rank checks its own log, after
// MPI_Finalize, so that no rank waits for another.
int Args_close_log(Args *a);
