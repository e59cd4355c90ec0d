/*
 * Formats balancer messages to the log stream and flushes after each call; log_at returns before
 * formatting when the verbose level is too low, and log_always has no such test.
 */
#include "balancer/dlb_log.h"

#include <cstdarg>

#include "balancer/task_space.h"
#include "core/log.h"

namespace dlb_detail {

FILE *log_stream() { return MOVRA_ERR ? MOVRA_ERR : stderr; }

void log_at(const MRQ_DLB *d, int level, const char *fmt, ...) {
  if (d->verbose < level) return;
  va_list args;
  va_start(args, fmt);
  vfprintf(log_stream(), fmt, args);
  va_end(args);
  fflush(log_stream());
}

void log_always(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vfprintf(log_stream(), fmt, args);
  va_end(args);
  fflush(log_stream());
}

}  // namespace dlb_detail
