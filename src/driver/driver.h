// The run driver: MPI start, option-combination checks, rank 0's input loading
// and preparation, the input broadcast, the method dispatch and the closing
// lines. main() (driver/main.cpp) calls these in order.
//
// Every function here runs on the process's main thread, before the balancer's
// threads exist or after they have ended. Errors print their line on MOVRA_ERR
// and end the process with status 1 through MRQ_fatal, which ends the whole job
// when several processes run, so that no rank waits for one that has stopped.
#pragma once

#include "driver/args.h"

struct MRQ_KeyValues;
struct MRQ_Data;
struct MRQ_IntArray;

// The version text of the banner.
extern const char *const MOVRAL1_VERSION;

// For errors that every rank finds alike (the same options, the same broadcast
// data): prints the line on this rank's log and ends the process with status 1
// after a barrier and MPI_Finalize, so that no rank ends, and the launcher does
// not tear the job down, before every rank has written its line. Rank 0 also
// writes the line to standard error when its log goes elsewhere. Collective
// when MPI runs; a plain exit otherwise.
[[noreturn]] void movral1_fatal_all(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The five option-combination rules, in order; the first that fails prints
// its line and ends the process. Local (every rank runs it alike).
void check_args(Args *a);

// Reads one data file by its type name ("edf" or "matrix", without regard to
// case); label names the file in the unknown-type line. args may be null.
// Never returns null: an unreadable file or an unknown type ends the process.
// The caller owns the result. Local (rank 0).
MRQ_Data *read_file(const char *label, const char *path, const char *type, MRQ_KeyValues *args);

// Rank 0's input loading into the given places (main passes the fields of a):
// the expression data, the modulator data (or a clone of the expression data),
// the parent, target and modulator index lists, and a->cv_samples and
// a->final_samples from the sample index files; sets a->q to 1 with a
// modulator list file. Everything it makes lives for the run. Local.
void read_input_files(Args *a, MRQ_Data **D, MRQ_Data **Z, MRQ_IntArray **x, MRQ_IntArray **y,
                      MRQ_IntArray **z);

// Rank 0's preparation: n, pD, pZ, Dx (D's own values, standardised per gene)
// and Zx (Z's own values, scaled to [0, 1] per gene) into a; then the memory
// check of rank 0's plan (an ERROR ends the run when it exceeds the memory the
// process may use) and the zero-filled B store behind py row pointers, each row
// of movral1_B_row_doubles doubles, or no store (B stays null) when no result
// file reads it. Local.
void movral1_prepare_root(Args *a, MRQ_Data *D, MRQ_Data *Z);

// A receiving rank's value arrays: Dx of n x pD and Zx of n x pZ doubles, with
// the memory line. Local; movral1_broadcast_data calls it on every rank but 0.
void movral1_prepare_slave(Args *a);

// Broadcasts the prepared input from rank 0: counts, index lists, the optional
// sample lists and the two value arrays. Collective over MPI_COMM_WORLD; every
// rank calls it once with its own rank. Input too large for one message (a
// value array of 2^31 elements or more) ends every rank alike.
void movral1_broadcast_data(Args *a, int rank);

// Every modulator block must lie inside the modulator data: q >= 1 and
// z + q <= pZ for every modulator z. Otherwise an ERROR naming "-q" ends the
// process. Local (every rank holds the same broadcast values).
void check_modulator_blocks(Args *a);

// Runs the method named by a->method (without regard to case), or ends the
// process with the unknown-method line. Collective.
void movral1_dispatch(Args *a);

// The closing lines: task total, elapsed time, and the task rate or the dry-run
// prediction. elapsed is the run's wall-clock seconds. Local.
void movral1_print_closing_lines(const Args *a, double elapsed);
