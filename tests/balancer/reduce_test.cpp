/*
 * Checks how results fold upwards through the levels of a parameter space, by calling
 * MRQ_DLB_reduce() directly instead of running the balancer. A test adds its parameter entries,
 * sets a reduction per level, calls ready() and then feeds results in an arrival order of its
 * choosing. A group that completes at one level hands its value to the level above, and collect(),
 * usually at level 0, records in received_ what gets there. Expected values are mostly compared
 * exactly, because the tests pin tie-breaking and floating-point order, not just approximate
 * results.
 */
#include "balancer/reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dlb_fixture.h"
#include "support/log_capture.h"

namespace {

// What a client function at the top of a chain received.
struct Received {
  // ids and values run in parallel: each call of collect() adds one entry to both.
  std::vector<int> ids;
  std::vector<std::vector<double>> values;
};

int collect(MRQ_DLB_Task *task, void *data, void *result, int size) {
  Received *r = static_cast<Received *>(data);
  r->ids.push_back(task->id);
  // size counts bytes, so 16 bytes become two doubles. The values are copied out, so later feeds
  // cannot alter what was recorded.
  std::vector<double> v(static_cast<size_t>(size) / sizeof(double));
  if (size > 0) memcpy(v.data(), result, v.size() * sizeof(double));
  r->values.push_back(v);
  return 0;
}

// A balancer over parameter entries, ready to reduce: entries are appended by the
// test; feed() hands one result of task id to the chain as the gathering side does.
class ReduceTest : public DlbTest {
 protected:
  // Also called by hand in the middle of a test to start again with a new balancer. The balancer
  // is given the address of received_, so a test clears that object in place.
  void SetUp() override {
    d_.reset(MRQ_DLB_new());
    MRQ_DLB_set_verbose(d_.get(), -1);
    MRQ_DLB_set_data(d_.get(), &received_);
  }
  // Call this after the parameter entries are added and before feed(), which needs task_.
  // Reductions may still be exchanged afterwards.
  void ready() {
    MRQ_DLB_settle_tasks(d_.get());
    MRQ_DLB_make_table(d_.get(), 10);
    task_.reset(MRQ_DLB_Task_new(d_.get()));
  }
  // lists_ keeps ownership and the caller gets a plain pointer to hand to the balancer, so the
  // lists must outlive the feeding.
  MRQ_DoubleArray *doubles(const std::vector<double> &v) {
    MRQ_DoubleArray *a = MRQ_DoubleArray_new();
    for (double x : v) MRQ_DoubleArray_add(a, x);
    lists_.emplace_back(a);
    return a;
  }
  // Returns what the chain left in the result bytes.
  std::vector<double> feed(int id, std::vector<double> result) {
    task_->id = id;
    MRQ_DLB_calc_indexes(d_.get(), id, task_->idx);
    // The chain works in place on this by-value copy, so the returned vector shows a running
    // value, or what the last completed level passed up.
    MRQ_DLB_reduce(d_.get(), task_.get(), &received_, result.data(),
                   static_cast<int>(result.size() * sizeof(double)));
    return result;
  }
  // Turns one index per level into a task id, with the last level running fastest. With levels of
  // 2, 3 and 4 values, {1, 2, 3} gives (1 * 3 + 2) * 4 + 3 = 23. It reads the level sizes from the
  // balancer, so the entries must be added first.
  int id_of(const std::vector<int> &idx) const {
    int id = 0;
    for (size_t i = 0; i < idx.size(); i++) id = id * MRQ_IntArray_get(d_->nums, i) + idx[i];
    return id;
  }

  Owned<MRQ_DLB> d_;
  Owned<MRQ_DLB_Task> task_;
  std::vector<Owned<MRQ_DoubleArray>> lists_;
  Received received_;
};

}  // namespace

TEST_F(ReduceTest, SetReduceRecognisesPresetsByIdentity) {
  MRQ_DLB_set_reduce(d_.get(), 0, MRQ_DLB_REDUCE_DOUBLE_MAXLOC);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL);
  MRQ_DLB_set_reduce(d_.get(), 2, MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL);
  MRQ_DLB_set_reduce(d_.get(), 3, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 4, collect);
  EXPECT_EQ(d_->preset_sizes[0], 16);
  // MAXLOC and MINPARAMVAL are fed a single double in the tests below but pass up 16 bytes, which
  // the caller's 8 bytes cannot hold. MINPARAM2VAL already receives 16 bytes and has no copy
  // buffer.
  EXPECT_NE(d_->copy_buffs[0], nullptr);
  EXPECT_EQ(d_->preset_sizes[1], 16);
  EXPECT_NE(d_->copy_buffs[1], nullptr);
  EXPECT_EQ(d_->preset_sizes[2], 16);
  EXPECT_EQ(d_->copy_buffs[2], nullptr);
  EXPECT_EQ(d_->preset_sizes[3], 8);
  EXPECT_EQ(d_->preset_sizes[4], 0);
  // A client function over a preset gets the client data, not the level.
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  EXPECT_EQ(d_->preset_sizes[0], 0);
  EXPECT_EQ(d_->copy_buffs[0], nullptr);
}

TEST_F(ReduceTest, MeanThenMinParamPicksTheBandwidthOfLeastMeanError) {
  // 2 targets x 3 bandwidths x 4 samples; the errors are given in an order in which
  // the groups of one target interleave.
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({0.5, 0.125, 1.0}));
  MRQ_DLB_add_param_int_range(d_.get(), 0, 3);
  MRQ_DLB_set_reduce(d_.get(), 2, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  const double errors[2][3][4] = {{{4, 4, 4, 4}, {1, 2, 3, 2}, {3, 3, 3, 3}},
                                  {{0, 1, 0, 1}, {9, 9, 9, 9}, {1, 1, 1, 1}}};
  const std::string text = logged([&] {
    // With samples outermost, all six mean groups are open before the last round closes them one
    // by one. The entry of a completed mean must be free before the MINPARAM group above it opens,
    // otherwise a seventh entry would be needed.
    for (int s = 0; s < 4; s++)
      for (int y = 0; y < 2; y++)
        for (int h = 2; h >= 0; h--) feed(id_of({y, h, s}), {errors[y][h][s]});
  });
  ASSERT_EQ(received_.ids.size(), 2u);
  EXPECT_EQ(received_.values[0], std::vector<double>{0.125});  // mean 2
  EXPECT_EQ(received_.values[1], std::vector<double>{0.5});    // mean 0.5
  EXPECT_EQ(text,
            "MRQ_DLB_REDUCE_DOUBLE_MINPARAM: min = 2.000000, param = 0.125000.\n"
            "MRQ_DLB_REDUCE_DOUBLE_MINPARAM: min = 0.500000, param = 0.500000.\n");
  // Completed groups are recycled: six entries served all eight groups.
  EXPECT_EQ(MRQ_Array_size(d_->free_entries), 6u);
}

TEST_F(ReduceTest, EqualMeansKeepTheEarliestBandwidthWhicheverCompletesFirst) {
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({0.5, 0.25, 2.0}));
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 0, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  ready();
  logged([&] {
    feed(id_of({2, 0}), {3});
    feed(id_of({2, 1}), {1});  // h = 2.0 completes first with mean 2
    feed(id_of({0, 0}), {1});
    feed(id_of({0, 1}), {3});  // h = 0.5 completes with the same mean
    feed(id_of({1, 0}), {5});
    // This feed completes the mean of 0.25, which is 5, and with it the MINPARAM group. 0.5 and
    // 2.0 tie at mean 2, and the lower index wins although 2.0 arrived first.
    const std::vector<double> last = feed(id_of({1, 1}), {5});
    EXPECT_EQ(last, std::vector<double>{0.5});  // MINPARAM passes up its parameter
  });
}

TEST_F(ReduceTest, MeanAddsInListOrderWhateverTheArrivalOrder) {
  // Floating-point addition is not associative: these values give a different mean
  // for every order in which they can be added.
  const std::vector<double> values = {1e16, 1.0, -1e16, 3.0, 0.5};
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_add_param_int_range(d_.get(), 0, static_cast<int>(values.size()) - 1);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  logged([&] {
    for (int s = 0; s < 5; s++) feed(id_of({0, s}), {values[static_cast<size_t>(s)]});
    // Added as they arrive, these would give ((((0.5 - 1e16) + 1e16) + 3) + 1) = 4 and a mean of
    // 0.8. In list order the 1.0 is lost against 1e16 and the sum is 3.5, a mean of 0.7.
    for (int s : {4, 2, 0, 3, 1}) feed(id_of({1, s}), {values[static_cast<size_t>(s)]});
  });
  double in_order = 0.0;
  for (double v : values) in_order += v;
  ASSERT_EQ(received_.values.size(), 2u);
  EXPECT_EQ(received_.values[0], std::vector<double>{in_order / 5});
  EXPECT_EQ(received_.values[1], std::vector<double>{in_order / 5});
}

TEST_F(ReduceTest, EqualMinimaKeepTheEarliestParameterInEveryParamPreset) {
  MRQ_DLB_add_param_int_range(d_.get(), 0, 0);
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({0.1, 0.2, 0.3}));
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  logged([&] {
    // 0.3 sets the minimum 4 first, then 0.2 equals it and must take over because its index is
    // lower. The 7 of 0.1 is no candidate.
    feed(id_of({0, 2}), {4});
    feed(id_of({0, 1}), {4});
    feed(id_of({0, 0}), {7});
  });
  ASSERT_EQ(received_.values.size(), 1u);
  EXPECT_EQ(received_.values[0], (std::vector<double>{0.2, 4.0}));  // {param, min}
}

TEST_F(ReduceTest, EqualErrorsInAnotherArrivalOrderStillTie) {
  // Both bandwidths see the same errors per sample, in the orders two threads may
  // deliver them; (0.1 + 0.2) + 0.3 and (0.3 + 0.2) + 0.1 differ in the last bit.
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({0.5, 0.25}));
  MRQ_DLB_add_param_int_range(d_.get(), 0, 2);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 0, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  ready();
  const double error[3] = {0.1, 0.2, 0.3};
  const int orders[2][3] = {{0, 1, 2}, {2, 1, 0}};
  // Summing by arrival would fail when the first bandwidth gets the forward order and the second
  // the reversed one: 0.6000000000000001 against 0.6 would pick 0.25. The rounds reuse the same
  // ids, so completed groups must also start afresh.
  for (const auto &first : orders)
    for (const auto &second : orders) {
      std::vector<double> last;
      logged([&] {
        for (int s : first) feed(id_of({0, s}), {error[s]});
        for (int s : second) last = feed(id_of({1, s}), {error[s]});
      });
      EXPECT_EQ(last, std::vector<double>{0.5});  // the earlier bandwidth of the tie
    }
  // The mean passed up is the one of the samples in index order.
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  // One bandwidth is enough here, since collect() is called for each completed mean and does not
  // wait for the second.
  for (int s : orders[1]) feed(id_of({0, s}), {error[s]});
  ASSERT_EQ(received_.values.size(), 1u);
  EXPECT_EQ(received_.values[0], std::vector<double>{((0.1 + 0.2) + 0.3) / 3});
}

TEST_F(ReduceTest, IncompleteGroupsPassTheirRunningValueAndEndTheChain) {
  MRQ_DLB_add_param_int_range(d_.get(), 0, 0);
  MRQ_DLB_add_param_int_range(d_.get(), 0, 4);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  const double values[5] = {1, 2, 3, 4, 10};
  double sum = 0;
  for (int s = 0; s < 4; s++) {
    sum += values[s];
    // The unfinished group leaves the sum so far, not a mean: 1, 3, 6, 10. Only the fifth sample
    // divides, 20 / 5 = 4, and lets collect() run.
    EXPECT_EQ(feed(s, {values[s]}), std::vector<double>{sum});
  }
  EXPECT_TRUE(received_.ids.empty());
  feed(4, {values[4]});
  ASSERT_EQ(received_.values.size(), 1u);
  EXPECT_EQ(received_.values[0], std::vector<double>{4.0});
}

TEST_F(ReduceTest, SumMaxAndMaxLocFoldTheirGroups) {
  struct Case {
    MRQ_DLB_reduce_func preset;
    std::vector<double> values;
    std::vector<double> passed_up;
  };
  // MAXLOC passes the maximum followed by two 32-bit integers: the index within its level, then a
  // zero. The first 5 is at index 1, although its task id is 4.
  int32_t location_of_first_five[2] = {1, 0};
  double maxloc_tail;
  memcpy(&maxloc_tail, location_of_first_five, sizeof maxloc_tail);
  const Case cases[] = {
      {MRQ_DLB_REDUCE_DOUBLE_SUM, {1.5, -2, 4}, {3.5}},
      {MRQ_DLB_REDUCE_DOUBLE_MAX, {1, 7, 7}, {7}},
      {MRQ_DLB_REDUCE_DOUBLE_MAXLOC, {1, 5, 5}, {5, maxloc_tail}},
  };
  for (const Case &c : cases) {
    // The fixture runs SetUp() once per test, so each further case needs its own balancer, or the
    // entries would pile up.
    SetUp();
    received_ = Received();
    MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
    MRQ_DLB_add_param_int_range(d_.get(), 0, 2);
    MRQ_DLB_set_reduce(d_.get(), 1, c.preset);
    MRQ_DLB_set_reduce(d_.get(), 0, collect);
    ready();
    for (int i = 0; i < 3; i++) feed(id_of({1, i}), {c.values[i]});
    ASSERT_EQ(received_.values.size(), 1u);
    EXPECT_EQ(received_.values[0].size(), c.passed_up.size());
    // Compared as bytes because the second double of MAXLOC is really a pair of integers, and the
    // zero after the index has to match too.
    EXPECT_EQ(0, memcmp(received_.values[0].data(), c.passed_up.data(), c.passed_up.size() * sizeof(double)));
  }
}

TEST_F(ReduceTest, NanFirstIsNeverReplacedAndLaterNansNeverReplace) {
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MAX);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  // Ordered comparisons with NaN are false, so the first value of a group stays when either side
  // is NaN. The two groups cover both arrival orders.
  feed(id_of({0, 0}), {NAN});
  feed(id_of({0, 1}), {3});
  feed(id_of({1, 0}), {3});
  feed(id_of({1, 1}), {NAN});
  ASSERT_EQ(received_.values.size(), 2u);
  EXPECT_TRUE(std::isnan(received_.values[0][0]));
  EXPECT_EQ(received_.values[1][0], 3);
}

TEST_F(ReduceTest, TwoParameterSearchChainsMinParamValIntoMinParam2Val) {
  // Level 2 passes {its parameter, its minimum}; level 1 adds its own parameter.
  MRQ_DLB_add_param_int_range(d_.get(), 0, 0);
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({10, 20}));
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({0.1, 0.2, 0.3}));
  MRQ_DLB_set_reduce(d_.get(), 2, MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL);
  MRQ_DLB_set_reduce(d_.get(), 0, collect);
  ready();
  // The row for 10 has its minimum 4 at 0.2, the row for 20 its minimum 3 at 0.3. Level 1
  // therefore compares 4 with 3 and passes up {0.3, 20}, the two parameters without the minimum.
  const double score[2][3] = {{5, 4, 6}, {7, 3.5, 3}};
  const std::string text = logged([&] {
    for (int a = 0; a < 2; a++)
      for (int b = 0; b < 3; b++) feed(id_of({0, a, b}), {score[a][b]});
  });
  ASSERT_EQ(received_.values.size(), 1u);
  EXPECT_EQ(received_.values[0], (std::vector<double>{0.3, 20}));
  EXPECT_EQ(text,
            "MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL: param = 0.200000, min = 4.000000.\n"
            "MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL: param = 0.300000, min = 3.000000.\n"
            "MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL: param1 = 0.300000, param2 = 20.000000, min = 3.000000.\n");
}

TEST_F(ReduceTest, GroupsStillOpenAtTheEndAreReported) {
  MRQ_DLB_add_param_int_range(d_.get(), 0, 2);
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_SUM);
  ready();
  // Groups 0 and 2 get one of their two results and group 1 gets both, so two groups remain to be
  // reported.
  feed(id_of({0, 0}), {1});
  feed(id_of({2, 1}), {1});
  feed(id_of({1, 0}), {1});
  feed(id_of({1, 1}), {1});
  EXPECT_EQ(logged([&] { MRQ_DLB_warn_incomplete(d_.get()); }),
            "WARNING: DLB: 2 reduction group(s) at level 1 still incomplete when the run ended.\n");
}

using ReduceDeathTest = ReduceTest;

TEST_F(ReduceDeathTest, PresetsRefuseResultsOfTheWrongSize) {
  MRQ_DLB_add_param_DoubleArray(d_.get(), doubles({1, 2}));
  MRQ_DLB_add_param_int_range(d_.get(), 0, 1);
  ready();
  const auto fails = testing::ExitedWithCode(1);
  struct Case {
    MRQ_DLB_reduce_func preset;
    std::vector<double> result;
    const char *line;
  };
  // Level 1 is an integer range here, yet the PARAM presets must complain about the size, so the
  // size is checked before the parameter is fetched. The names in the messages differ from those
  // of some presets.
  const Case cases[] = {
      {MRQ_DLB_REDUCE_DOUBLE_MEAN,
       {},
       "FATAL ERROR: Preset reduction DOUBLE_MEAN receives a result with the insufficient size. \\[size = "
       "0\\]"},
      {MRQ_DLB_REDUCE_DOUBLE_SUM, {}, "Preset reduction DOUBLE_SUM receives"},
      {MRQ_DLB_REDUCE_DOUBLE_MAX, {}, "Preset reduction DOUBLE_MAX receives"},
      {MRQ_DLB_REDUCE_DOUBLE_MAXLOC, {}, "Preset reduction DOUBLE_INT_MAXLOC receives"},
      {MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL, {}, "Preset reduction DOUBLE_INT_MINPARAM receives"},
      {MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL,
       {1},
       "FATAL ERROR: Preset reduction DOUBLE_INT_MINPARAM2VAL received a result of the unexpected size. "
       "\\[size = "
       "8\\]"},
  };
  for (const Case &c : cases) {
    MRQ_DLB_set_reduce(d_.get(), 1, c.preset);
    // The exit happens in a child process, so the balancer in this process survives for the next
    // case.
    EXPECT_EXIT(feed(0, c.result), fails, c.line);
  }
  // A PARAM preset at a level that is not a double list.
  MRQ_DLB_set_reduce(d_.get(), 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  // One double satisfies the size check, so the failure comes from reading the integer parameter
  // as a double.
  EXPECT_EXIT(feed(0, {1}), fails,
              "FATAL ERROR: MRQ_DLB_get_double\\(\\): Incorrect type requested for position = 1");
}
