/*
 * Measures elapsed seconds on the wall clock or the processor clock, chosen by the timer's type.
 * Starting records a time stamp on that clock, stopping adds the interval since then to the total,
 * and reading adds the running interval without changing the timer. Time stamps of the two clocks
 * cannot be mixed, so a change of type has to close the interval first.
 */
#include "core/timer.h"

#include <cstdlib>

#include "core/log.h"

namespace {

constexpr int kWallClock = 0;
constexpr int kProcessorClock = 1;

// Processor-clock ticks are taken as microseconds.
double clock_span(clock_t from, clock_t to) {
  return (static_cast<double>(to) - static_cast<double>(from)) * 1e-6;
}

struct timeval wall_now() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return now;
}

// Seconds since the timer's last start, on the clock of its type.
double running_interval(const MRQ_Timer *t) {
  switch (t->timer_type) {
    case kWallClock: {
      struct timeval now = wall_now();
      return MRQ_Timer_timeval_span(&t->start_time, &now);
    }
    case kProcessorClock:
      return clock_span(t->start_clock, clock());
    default:
      MRQ_fatal("ERROR: MRQ_Timer: illegal timer type.\n");
  }
}

}  // namespace

// Zeroed memory means a stopped wall-clock timer with no time on it.
MRQ_Timer *MRQ_Timer_new() { return static_cast<MRQ_Timer *>(calloc(1, sizeof(MRQ_Timer))); }

void MRQ_Timer_delete(MRQ_Timer *t) { free(t); }

// Starting a running timer moves its start; the time since the previous start is not added.
void MRQ_Timer_start(MRQ_Timer *t) {
  if (t->timer_type == kWallClock) t->start_time = wall_now();
  if (t->timer_type == kProcessorClock) t->start_clock = clock();
  t->running = 1;
}

void MRQ_Timer_stop(MRQ_Timer *t) {
  double interval = running_interval(t);
  if (t->running) {
    t->elapsed += interval;
    t->running = 0;
  }
  ++t->laps;
}

double MRQ_Timer_get(const MRQ_Timer *t) {
  double interval = running_interval(t);
  return t->running ? t->elapsed + interval : t->elapsed;
}

void MRQ_Timer_clear(MRQ_Timer *t) {
  t->elapsed = 0.0;
  t->running = 0;
}

void MRQ_Timer_clear_start(MRQ_Timer *t) {
  MRQ_Timer_clear(t);
  MRQ_Timer_start(t);
}

int MRQ_Timer_get_type(const MRQ_Timer *t) { return t->timer_type; }

void MRQ_Timer_set_type(MRQ_Timer *t, int type) {
  if (type == t->timer_type) return;
  // Adds the open interval on the old clock before the type changes; the timer is running
  // afterwards, even if it was stopped.
  MRQ_Timer_stop(t);
  t->timer_type = type;
  MRQ_Timer_start(t);
}

void MRQ_Timer_start_type(MRQ_Timer *t, int type) {
  MRQ_Timer_set_type(t, type);
  // Needed when the type is unchanged, since the call above then returns without starting
  // anything.
  MRQ_Timer_start(t);
}

double MRQ_Timer_get_avg_lap(const MRQ_Timer *t) {
  fflush(MOVRA_ERR);
  // An interval still running is not part of elapsed, so it does not count here.
  return t->laps > 0 ? t->elapsed / t->laps : 0.0;
}

double MRQ_Timer_timeval_span(const struct timeval *a, const struct timeval *b) {
  double seconds = static_cast<double>(b->tv_sec) - static_cast<double>(a->tv_sec);
  double micros = static_cast<double>(b->tv_usec) - static_cast<double>(a->tv_usec);
  // The microsecond part may be negative and still sums correctly: from 1.9 s to 3.1 s gives 2 -
  // 0.8 = 1.2.
  return seconds + micros * 1e-6;
}

void MRQ_Timer_print_DDHHMMSS_sec(FILE *fp, double s) {
  // 64-bit whole seconds: an int holds only 68 years of them.
  const long long n = static_cast<long long>(s + 0.5);
  // Each unit is the remainder of the next larger one: 93784 seconds print as 1 day 02 hour 03 min
  // 04 sec. Rounding came first, so 59.6 prints as 1 minute and 0 seconds.
  fprintf(fp, "%lld day %02lld hour %02lld min %02lld sec", n / 86400, n / 3600 % 24, n / 60 % 60, n % 60);
}

void MRQ_Timer_print_DDHHMMSS(FILE *fp, const MRQ_Timer *t) {
  MRQ_Timer_print_DDHHMMSS_sec(fp, MRQ_Timer_get(t));
}
