// The balancer's own log lines: written to the process's log stream and flushed,
// formatted only when the balancer's verbose level prints them. Callable from any
// thread; callers that must not interleave with other threads' lines hold the
// process's critical section.
#pragma once

#include <cstdio>

struct MRQ_DLB;

namespace dlb_detail {

// The log stream (standard error before the log stream is set up).
FILE *log_stream();

// Writes the line when d's verbose level is at least level.
void log_at(const MRQ_DLB *d, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Writes the line whatever the verbose level is.
void log_always(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dlb_detail
