// Accumulating stopwatch on the wall clock or the processor clock, and its
// day-hour-minute-second printers.
//
// A timer is a heap record owned by whoever made it (MRQ_Timer_new, freed by
// MRQ_Timer_delete). It belongs to one thread; different timers may be used by
// different threads at the same time.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

struct MRQ_Timer {
  struct timeval start_time;  // wall-clock reading at the last start (type 0)
  clock_t start_clock;        // processor-clock reading at the last start (type 1)
  double elapsed;             // seconds of the finished intervals
  int32_t running;            // 1 between a start and the next stop
  int32_t timer_type;         // 0 wall clock, 1 processor clock; other values are illegal
  int32_t laps;               // stop calls since creation
};

// A stopped wall-clock timer with nothing elapsed; NULL when out of memory.
MRQ_Timer *MRQ_Timer_new();
void MRQ_Timer_delete(MRQ_Timer *t);

// Reads the clock of the timer's type and marks it running; elapsed time is
// kept, so start/stop pairs accumulate. Any type is accepted.
void MRQ_Timer_start(MRQ_Timer *t);
// Adds the interval since the start when running, then stops; every call counts
// a lap, running or not. An illegal type prints
// "ERROR: MRQ_Timer: illegal timer type.\n" and ends the process (status 1).
void MRQ_Timer_stop(MRQ_Timer *t);
// Seconds elapsed, including the running interval; the timer is not changed.
// An illegal type ends the process as MRQ_Timer_stop does.
double MRQ_Timer_get(const MRQ_Timer *t);
// Nothing elapsed and stopped; laps and type kept.
void MRQ_Timer_clear(MRQ_Timer *t);
// MRQ_Timer_clear, then MRQ_Timer_start.
void MRQ_Timer_clear_start(MRQ_Timer *t);

int MRQ_Timer_get_type(const MRQ_Timer *t);
// Nothing when type is the current one; otherwise stops (adding the running
// interval and counting a lap), switches to type and starts again, so the timer
// runs after any change of type.
void MRQ_Timer_set_type(MRQ_Timer *t, int type);
// MRQ_Timer_set_type, then MRQ_Timer_start: runs from now in the given type.
void MRQ_Timer_start_type(MRQ_Timer *t, int type);
// Flushes MOVRA_ERR, then returns elapsed / laps (0.0 before the first lap).
double MRQ_Timer_get_avg_lap(const MRQ_Timer *t);

// Seconds from a to b.
double MRQ_Timer_timeval_span(const struct timeval *a, const struct timeval *b);
// s rounded to the nearest whole second, printed as
// "%d day %02d hour %02d min %02d sec" (no newline); s from 0 to 10^15
// (MRQ_TIMER_MAX_PRINTED_SECONDS).
inline constexpr double MRQ_TIMER_MAX_PRINTED_SECONDS = 1e15;
void MRQ_Timer_print_DDHHMMSS_sec(FILE *fp, double s);
// MRQ_Timer_print_DDHHMMSS_sec of the timer's reading.
void MRQ_Timer_print_DDHHMMSS(FILE *fp, const MRQ_Timer *t);
