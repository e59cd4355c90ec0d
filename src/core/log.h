// The process-wide log stream and the fatal-error exit shared by every subsystem.
#pragma once

#include <cstdio>

// The one stream all diagnostics, progress lines and errors go to. NULL until
// MRQ_init runs; standard error after it, until the driver's log set-up replaces
// it. Shared by all threads of the process; nothing here closes it.
extern FILE *MOVRA_ERR;

// Points MOVRA_ERR at standard error.
void MRQ_init();

// Writes the formatted message to MOVRA_ERR (standard error before MRQ_init),
// flushes it and ends the process with status 1. In a job of several MPI
// processes it ends the whole job with MPI_Abort(MPI_COMM_WORLD, 1), so that no
// rank is left waiting for one that has stopped. Safe to call from any thread.
[[noreturn]] void MRQ_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
