#include "core/timer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "core/log.h"
#include "print_capture.h"

namespace {

struct TimerDeleter {
  void operator()(MRQ_Timer *t) const { MRQ_Timer_delete(t); }
};
using TimerPtr = std::unique_ptr<MRQ_Timer, TimerDeleter>;

double process_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Burns processor time for about the given seconds, measured by the kernel.
void burn_cpu(double seconds) {
  volatile double sink = 0;
  double until = process_cpu_seconds() + seconds;
  while (process_cpu_seconds() < until) sink = sink + 1.0;
}

void sleep_seconds(double seconds) {
  timespec ts{0, static_cast<long>(seconds * 1e9)};
  nanosleep(&ts, nullptr);
}

// Clock readings on a shared machine: an interval is at least what was slept or
// burnt, and far below a second more.
constexpr double kSlack = 0.5;

TEST(Timer, NewTimerIsStoppedWallClockWithNothingElapsed) {
  TimerPtr t(MRQ_Timer_new());
  EXPECT_EQ(t->elapsed, 0.0);
  EXPECT_EQ(t->running, 0);
  EXPECT_EQ(MRQ_Timer_get_type(t.get()), 0);
  EXPECT_EQ(t->laps, 0);
  EXPECT_EQ(MRQ_Timer_get(t.get()), 0.0);
}

TEST(Timer, WallClockIntervalsAccumulate) {
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_start(t.get());
  sleep_seconds(0.02);
  MRQ_Timer_stop(t.get());
  double first = t->elapsed;
  EXPECT_GE(first, 0.02);
  EXPECT_LT(first, 0.02 + kSlack);

  MRQ_Timer_start(t.get());
  sleep_seconds(0.02);
  double running = MRQ_Timer_get(t.get());
  EXPECT_GE(running, first + 0.02);
  EXPECT_EQ(t->elapsed, first);  // reading does not change the timer
  EXPECT_EQ(t->running, 1);
  MRQ_Timer_stop(t.get());
  EXPECT_GE(t->elapsed, running);
  EXPECT_EQ(t->laps, 2);
  EXPECT_DOUBLE_EQ(MRQ_Timer_get_avg_lap(t.get()), t->elapsed / 2);
}

TEST(Timer, ProcessorClockCountsProcessCpuTime) {
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_start_type(t.get(), 1);
  EXPECT_EQ(MRQ_Timer_get_type(t.get()), 1);
  double cpu_before = process_cpu_seconds();
  MRQ_Timer_clear_start(t.get());
  burn_cpu(0.05);
  sleep_seconds(0.1);
  MRQ_Timer_stop(t.get());
  double cpu_used = process_cpu_seconds() - cpu_before;
  // Library threads of the process may add CPU time of their own; the kernel's
  // count over the same stretch bounds the reading from above.
  EXPECT_GE(t->elapsed, 0.04);
  EXPECT_LE(t->elapsed, cpu_used + 0.01);
}

TEST(Timer, StoppingTwiceCountsTwoLapsButOneInterval) {
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_start(t.get());
  sleep_seconds(0.01);
  MRQ_Timer_stop(t.get());
  double once = t->elapsed;
  sleep_seconds(0.01);
  MRQ_Timer_stop(t.get());
  EXPECT_EQ(t->elapsed, once);
  EXPECT_EQ(t->laps, 2);
  EXPECT_EQ(t->running, 0);
}

TEST(Timer, ClearKeepsLapsAndType) {
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_set_type(t.get(), 1);
  MRQ_Timer_stop(t.get());
  burn_cpu(0.01);
  MRQ_Timer_clear(t.get());
  EXPECT_EQ(t->elapsed, 0.0);
  EXPECT_EQ(t->running, 0);
  EXPECT_EQ(t->laps, 2);
  EXPECT_EQ(MRQ_Timer_get_type(t.get()), 1);
  EXPECT_EQ(MRQ_Timer_get_avg_lap(t.get()), 0.0);
}

TEST(Timer, ChangingTheTypeStopsCountsALapAndRestarts) {
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_set_type(t.get(), 0);  // current type: nothing changes
  EXPECT_EQ(t->running, 0);
  EXPECT_EQ(t->laps, 0);

  MRQ_Timer_start(t.get());
  sleep_seconds(0.02);
  MRQ_Timer_set_type(t.get(), 1);
  EXPECT_EQ(t->running, 1);
  EXPECT_EQ(t->laps, 1);
  EXPECT_GE(t->elapsed, 0.02);  // the wall-clock interval was added
  EXPECT_EQ(MRQ_Timer_get_type(t.get()), 1);

  MRQ_Timer_stop(t.get());
  MRQ_Timer_set_type(t.get(), 0);  // from stopped to another type: running
  EXPECT_EQ(t->running, 1);
  EXPECT_EQ(t->laps, 3);
}

TEST(TimerDeathTest, IllegalTypeEndsTheProcess) {
  MRQ_init();
  TimerPtr t(MRQ_Timer_new());
  MRQ_Timer_set_type(t.get(), 7);  // accepted without a message
  EXPECT_EQ(t->running, 1);
  EXPECT_EXIT(MRQ_Timer_stop(t.get()), testing::ExitedWithCode(1),
              "^ERROR: MRQ_Timer: illegal timer type\\.\n$");
  EXPECT_EXIT(MRQ_Timer_get(t.get()), testing::ExitedWithCode(1),
              "^ERROR: MRQ_Timer: illegal timer type\\.\n$");
}

TEST(Timer, TimevalSpanBorrowsMicroseconds) {
  timeval a{10, 900000}, b{12, 100000};
  EXPECT_NEAR(MRQ_Timer_timeval_span(&a, &b), 1.2, 1e-9);
  EXPECT_NEAR(MRQ_Timer_timeval_span(&b, &a), -1.2, 1e-9);
}

TEST(Timer, PrintsRoundedDaysHoursMinutesSeconds) {
  struct Case {
    double seconds;
    const char *text;
  };
  const Case cases[] = {
      {90061.4, "1 day 01 hour 01 min 01 sec"},
      {59.5, "0 day 00 hour 01 min 00 sec"},
      {0.4, "0 day 00 hour 00 min 00 sec"},
      {86399.6, "1 day 00 hour 00 min 00 sec"},
      {3599.0, "0 day 00 hour 59 min 59 sec"},
      {10 * 86400.0 + 23 * 3600.0, "10 day 23 hour 00 min 00 sec"},
      // Past the 2^31 seconds of an int, up to the largest printed value.
      {3e9, "34722 day 05 hour 20 min 00 sec"},
      {1e15, "11574074074 day 01 hour 46 min 40 sec"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed([&](FILE *fp) { MRQ_Timer_print_DDHHMMSS_sec(fp, c.seconds); }), c.text) << c.seconds;
  }
  TimerPtr t(MRQ_Timer_new());
  t->elapsed = 3661.0;
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Timer_print_DDHHMMSS(fp, t.get()); }), "0 day 01 hour 01 min 01 sec");
}

}  // namespace
