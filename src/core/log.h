// The process-wide log stream and the fatal-error exit shared by every subsystem.
#pragma once

#include <cstdarg>
#include <cstdio>

// The one stream all diagnostics, progress lines and errors go to. NULL until
// MRQ_init runs; standard error after it, until the driver's log set-up replaces
// it. Shared by all threads of the process; nothing here closes it.
extern FILE *MOVRA_ERR;

// Points MOVRA_ERR at standard error.
void MRQ_init();

// Writes the formatted message of a fatal path to MOVRA_ERR (standard error
// before MRQ_init) and, when the log goes elsewhere (a file or the null device),
// the same text to standard error too, so that the reason of a failure reaches
// the terminal also under a launcher; flushes both. Does not end the process.
void MRQ_print_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void MRQ_vprint_fatal(const char *fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Prints the formatted message as MRQ_print_fatal does and ends the process
// with status 1. In a job of several MPI processes it ends the whole job with
// MPI_Abort(MPI_COMM_WORLD, 1), so that no rank is left waiting for one that
// has stopped. Safe to call from any thread.
[[noreturn]] void MRQ_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
