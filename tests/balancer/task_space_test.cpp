/*
 * Checks the task numbering, messages, accessors and refusals of the balancer in one process, with
 * no worker running. A test registers entries on an MRQ_DLB, settles it so that total and block
 * become known, and then reads task ids back as one index per entry. For value access, run_setup
 * plays both sides: it packs a task into an MRQ_Buff as the root would and decodes it into an
 * MRQ_DLB_Task, which the getters read. Settling has to come before packing, and packing before
 * decoding. The death tests run the failing call in a child process and match its exit code and
 * message.
 */
#include "balancer/task_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "dlb_fixture.h"
#include "support/log_capture.h"

namespace {

// A balancer with one range entry of each given size (the range of size n is 0 .. n-1).
Owned<MRQ_DLB> with_ranges(const std::vector<int> &sizes, int verbose = -1) {
  // Size 0 becomes the range 0 .. -1, which counts as an entry with no values. The level is set
  // before the entries are added because the adders print at verbose 1 and settling prints at
  // verbose 0.
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), verbose);
  for (int n : sizes) MRQ_DLB_add_param_int_range(d.get(), 0, n - 1);
  return d;
}

Owned<MRQ_IntArray> ints(const std::vector<int> &v) {
  Owned<MRQ_IntArray> a(MRQ_IntArray_new());
  for (int x : v) MRQ_IntArray_add(a.get(), x);
  return a;
}

// The caller owns the array. The tests declare such lists before the balancer that gets them, so
// they are destroyed after it.
Owned<MRQ_DoubleArray> doubles(const std::vector<double> &v) {
  Owned<MRQ_DoubleArray> a(MRQ_DoubleArray_new());
  for (double x : v) MRQ_DoubleArray_add(a.get(), x);
  return a;
}

// Builds the task message of id and decodes it into t, as a computing thread does.
void run_setup(MRQ_DLB *d, MRQ_DLB_Task *t, MRQ_Buff *b, int id) {
  // The buffer can be used again for the next task, since packing starts a new message instead of
  // appending to the old one.
  MRQ_DLB_prepare_send_buff(d, id, b);
  // The first 4 bytes hold the task id. Setup expects the position behind them and takes the id
  // from t->id, so both have to be set before the call.
  MRQ_Buff_set_pos(b, 4);
  t->id = id;
  MRQ_DLB_setup_task(d, t, b);
}

}  // namespace

// Here -1 marks a number not settled or not given yet, while rank 0 of 1 makes a fresh record its
// own root.
TEST_F(DlbTest, NewRecordHasTheDocumentedStartValues) {
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  EXPECT_EQ(d->root, 0);
  EXPECT_EQ(MRQ_DLB_get_MPI_size(d.get()), 1);
  EXPECT_EQ(MRQ_DLB_get_MPI_rank(d.get()), 0);
  EXPECT_EQ(MRQ_DLB_is_root(d.get()), 1);
  EXPECT_EQ(MRQ_DLB_total_task(d.get()), -1);
  EXPECT_EQ(d->block, -1);
  EXPECT_EQ(d->start, -1);
  EXPECT_EQ(d->job_size, -1);
  EXPECT_EQ(d->hash, nullptr);
  for (int level = 0; level < MRQ_DLB_MAX_LEVELS; level++) EXPECT_EQ(d->preset_sizes[level], 0);
  // A task can be made before the tasks are settled; it then names no task and holds no entries.
  Owned<MRQ_DLB_Task> t(MRQ_DLB_Task_new(d.get()));
  EXPECT_EQ(t->id, -1);
  EXPECT_EQ(t->count, 0);
}

// The total is the product of the entry sizes and the block is the size of the last entry: 10 x 5
// x 50 gives 2500 tasks in blocks of 50. With no entries the empty product leaves one task and a
// block of 1. An empty first entry makes the total 0 but keeps the block at 4. In these cases the
// block line appears just when the block is larger than 1.
TEST_F(DlbTest, SettlingPrintsTheCountAndBlockLines) {
  struct Case {
    std::vector<int> sizes;
    int total;
    std::string lines;
  };
  const Case cases[] = {
      {{10, 5, 50}, 2500, "DLB: 10 x 5 x 50 = 2500 tasks registered.\n  (block size = 50)\n"},
      {{}, 1, "DLB:  = 1 tasks registered.\n"},
      {{0, 4}, 0, "DLB: 0 x 4 = 0 tasks registered.\n  (block size = 4)\n"},
      {{4, 1}, 4, "DLB: 4 x 1 = 4 tasks registered.\n"},
  };
  for (const Case &c : cases) {
    Owned<MRQ_DLB> d = with_ranges(c.sizes, 0);
    EXPECT_EQ(logged([&] { MRQ_DLB_settle_tasks(d.get()); }), c.lines);
    EXPECT_EQ(MRQ_DLB_total_task(d.get()), c.total);
    EXPECT_EQ(d->block, c.sizes.empty() ? 1 : c.sizes.back());
  }
  // Verbose -1 silences the lines that verbose 0 prints.
  Owned<MRQ_DLB> quiet = with_ranges({3, 4}, -1);
  EXPECT_EQ(logged([&] { MRQ_DLB_settle_tasks(quiet.get()); }), "");
}

// A job size alone selects no slice, so settling resets it to -1 and starts at task 0.
TEST_F(DlbTest, JobSizeWithoutStartIsDropped) {
  Owned<MRQ_DLB> d = with_ranges({10});
  MRQ_DLB_set_job_size(d.get(), 3);
  // Calculating the total returns it without storing it; the stored total stays -1 until settling.
  EXPECT_EQ(MRQ_DLB_calc_total_task(d.get()), 10);
  EXPECT_EQ(MRQ_DLB_total_task(d.get()), -1);
  MRQ_DLB_settle_tasks(d.get());
  EXPECT_EQ(d->job_size, -1);
  EXPECT_EQ(d->real_start, 0);
}

// The id is a mixed-radix number whose last digit moves fastest. The loops count id up in that
// order and compare both ways of decoding it, all indexes at once and one level at a time.
TEST_F(DlbTest, TaskIdsDecodeWithTheLastEntryFastest) {
  Owned<MRQ_DLB> d = with_ranges({3, 4, 2});
  MRQ_DLB_settle_tasks(d.get());
  ASSERT_EQ(MRQ_DLB_total_task(d.get()), 24);
  int id = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 2; k++, id++) {
        int idx[3];
        MRQ_DLB_calc_indexes(d.get(), id, idx);
        EXPECT_EQ(idx[0], i);
        EXPECT_EQ(idx[1], j);
        EXPECT_EQ(idx[2], k);
        EXPECT_EQ(MRQ_DLB_calc_index(d.get(), id, 0), i);
        EXPECT_EQ(MRQ_DLB_calc_index(d.get(), id, 1), j);
        EXPECT_EQ(MRQ_DLB_calc_index(d.get(), id, 2), k);
      }
  // 13 = 1 x 8 + 2 x 2 + 1, so the indexes are (1, 2, 1) and level 1 gives 2.
  EXPECT_EQ(MRQ_DLB_calc_index(d.get(), 13, 1), 2);
}

TEST_F(DlbTest, AddersTraceAtVerboseOne) {
  Owned<MRQ_DoubleArray> h = doubles({0.5, 2});
  Owned<MRQ_VarArray> v(MRQ_VarArray_new());
  MRQ_VarArray_add_int(v.get(), 1);
  double block[3] = {1, 2, 3};
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), 1);
  // The five adders run in one capture, so the text also fixes the order of their lines.
  const std::string text = logged([&] {
    MRQ_DLB_add_param_int_range(d.get(), 5, 7);
    MRQ_DLB_add_param_DoubleArray(d.get(), h.get());
    MRQ_DLB_add_data_DoubleArray(d.get(), h.get());
    MRQ_DLB_add_data_VarArray(d.get(), v.get());
    MRQ_DLB_add_data(d.get(), block, 3, sizeof(double));
  });
  EXPECT_EQ(text,
            "MRQ_DLB_add_param_int_range(): 5 .. 7 (num=3)\n"
            "MRQ_DLB_add_param_DoubleArray(): {0.500000, 2.000000}\n"
            "MRQ_DLB_add_data_DoubleArray(): {0.500000, 2.000000}\n"
            "MRQ_DLB_add_data_VarArray(): num = 1\n"
            "MRQ_DLB_add_data(): num = 3\n");
  // Entries 0 and 1 are parameters; the positions of the three data entries are what datasets
  // lists, in the order of adding.
  const int datasets[] = {2, 3, 4};
  EXPECT_TRUE(MRQ_IntArray_equal_ar(d->datasets, datasets, 3));
  // Bytes of one value per entry: 4 for an int, 8 for a double, and -1 for the VarArray, whose
  // elements differ in size and so need a length in the message.
  const int sizes[] = {4, 8, 8, -1, 8};
  EXPECT_TRUE(MRQ_IntArray_equal_ar(d->value_sizes, sizes, 5));
}

TEST_F(DlbTest, ParameterAccessorsReadTheListsAtTheTaskIndexes) {
  Owned<MRQ_IntArray> genes = ints({40, 7});
  Owned<MRQ_DoubleArray> h = doubles({0.25, 0.5});
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), -1);
  MRQ_DLB_add_param_IntArray(d.get(), genes.get());
  MRQ_DLB_add_param_DoubleArray(d.get(), h.get());
  MRQ_DLB_add_param_int_range(d.get(), 5, 7);
  MRQ_DLB_settle_tasks(d.get());
  Owned<MRQ_DLB_Task> t(MRQ_DLB_Task_new(d.get()));
  Owned<MRQ_Buff> b(MRQ_Buff_new());
  // The sizes are 2, 2 and 3, so 11 = 1 x 6 + 1 x 3 + 2.
  run_setup(d.get(), t.get(), b.get(), 11);  // (1, 1, 2)
  EXPECT_EQ(MRQ_Buff_size(b.get()), 4u);     // parameters travel nowhere
  int i = -1;
  // The getter returns the value and stores the index in i. Entry 0 gives genes[1] = 7 and entry 2
  // gives 5 + 2 = 7, so only the index tells these two results apart.
  EXPECT_EQ(MRQ_DLB_get_int_index(t.get(), 0, &i), 7);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(MRQ_DLB_get_double_index(t.get(), 1, &i), 0.5);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(MRQ_DLB_get_int_index(t.get(), 2, &i), 7);
  EXPECT_EQ(i, 2);
  for (int id = 0; id < 3; id++) {
    // The same task and buffer serve several ids in turn; values of the task before must not show
    // through.
    run_setup(d.get(), t.get(), b.get(), id);
    EXPECT_EQ(MRQ_DLB_get_int(t.get(), 2), 5 + id);
  }
  EXPECT_EQ(MRQ_DLB_get_task_id(t.get()), 2);

  // The level is raised only now, so that the capture holds the accessor lines alone. The task is
  // still 2, with indexes (0, 0, 2), which gives the idx values in both texts.
  MRQ_DLB_set_verbose(d.get(), 2);
  EXPECT_EQ(logged([&] { MRQ_DLB_get_int(t.get(), 2); }),
            "MRQ_DLB_get_int() called. [pos=2]\nMRQ_DLB_get_int(): type=INT_RANGE (param), idx=2.\n");
  EXPECT_EQ(logged([&] { MRQ_DLB_get_double(t.get(), 1); }),
            "MRQ_DLB_get_double() called.\nMRQ_DLB_get_double(): type=DoubleArray (param), idx=0.\n");
}

TEST_F(DlbTest, DataValuesTravelInTheTaskMessage) {
  Owned<MRQ_DoubleArray> h = doubles({1.5, -2.5});
  Owned<MRQ_VarArray> v(MRQ_VarArray_new());
  // The empty element in front makes element 1 start at offset 0 too, so picking the right one
  // depends on its length as well as its start.
  MRQ_VarArray_add(v.get(), "", 0);
  MRQ_VarArray_add(v.get(), "hello", 5);
  const char rows[3][6] = {"row0.", "row1.", "row2."};
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), -1);
  MRQ_DLB_add_data(d.get(), const_cast<char(*)[6]>(rows), 3, 6);
  MRQ_DLB_add_param_int_range(d.get(), 0, 1);
  MRQ_DLB_add_data_DoubleArray(d.get(), h.get());
  MRQ_DLB_add_data_VarArray(d.get(), v.get());
  MRQ_DLB_settle_tasks(d.get());
  Owned<MRQ_DLB_Task> t(MRQ_DLB_Task_new(d.get()));
  Owned<MRQ_Buff> b(MRQ_Buff_new());

  // The id is built by multiplying by the next size and adding the next index, which gives 21.
  // Entry 1 is a parameter but still takes part in the numbering.
  const int id = ((2 * 2 + 1) * 2 + 0) * 2 + 1;  // indexes (2, 1, 0, 1) of sizes (3, 2, 2, 2)
  run_setup(d.get(), t.get(), b.get(), id);
  // Id, row 2, one double, then the length and the bytes of "hello": 27 bytes in all. The
  // parameter entry adds none.
  EXPECT_EQ(MRQ_Buff_size(b.get()), 4u + 6 + 8 + 4 + 5);
  // A parameter has no bytes in the message to point to; its value comes from the index.
  EXPECT_EQ(t->ptrs[1], nullptr);

  char row[16];
  // The fill shows where copying stops: 16 bytes are allowed, but the element has 6, so row[6]
  // keeps its '#'.
  memset(row, '#', sizeof row);
  int i = -1;
  MRQ_DLB_get_data_index(t.get(), 0, sizeof row, row, &i);  // never more than one element
  EXPECT_EQ(i, 2);
  EXPECT_EQ(std::string(row, 7), std::string("row2.\0#", 7));
  void *inside = nullptr;
  // This getter hands out the pointer that setup stored and copies nothing.
  MRQ_DLB_get_data_ptr_index(t.get(), 0, 6, &inside, &i);
  EXPECT_EQ(inside, t->ptrs[0]);
  EXPECT_EQ(memcmp(inside, "row2.", 6), 0);

  h->data[0] = 99;  // the task reads its message, not the root's list
  EXPECT_EQ(MRQ_DLB_get_double_index(t.get(), 2, &i), 1.5);
  EXPECT_EQ(i, 0);
  // The getter writes the 5 bytes of the element and no NUL. The string ends only because the last
  // byte of word is already 0.
  char word[8] = "#######";
  MRQ_DLB_get_VarArray_elm_index(t.get(), 3, word, &i);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(std::string(word), "hello##");
  EXPECT_EQ(MRQ_DLB_get_int(t.get(), 1), 1);
}

// With sizes 2 and 10, task 13 = 1 x 10 + 3 reads table[1]. The message is 4 bytes of id and 8
// bytes of value; the parameter index is not sent.
TEST_F(DlbTest, FinalRunMessageIsTheIdAndOneDouble) {
  double table[2] = {0.5, 0.25};
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), -1);
  MRQ_DLB_add_data(d.get(), table, 2, sizeof(double));
  MRQ_DLB_add_param_int_range(d.get(), 0, 9);
  MRQ_DLB_settle_tasks(d.get());
  Owned<MRQ_Buff> b(MRQ_Buff_new());
  MRQ_DLB_prepare_send_buff(d.get(), 13, b.get());
  ASSERT_EQ(MRQ_Buff_size(b.get()), 12u);
  EXPECT_EQ(MRQ_Buff_read_int(b.get()), 13);
  EXPECT_EQ(MRQ_Buff_read_double(b.get()), 0.25);
  // Id -1 names no task, so no value follows the id.
  MRQ_DLB_prepare_send_buff(d.get(), -1, b.get());
  EXPECT_EQ(MRQ_Buff_size(b.get()), 4u);
}

TEST_F(DlbTest, MasterTableHandsOutTheFirstTasksWithoutMessages) {
  Owned<MRQ_DLB> d = with_ranges({3});
  MRQ_DLB_settle_tasks(d.get());
  // The size is set by hand after settling; no other rank exists, as the table is computed without
  // any communication.
  d->size = 3;  // two worker ranks of two threads
  int next = 0, finished = 0;
  // A slot is found at rank x 2 + thread, so slots 2 to 5 belong to ranks 1 and 2. Three tasks
  // fill three of them, the last thread gets -1 and counts as finished, and next is -1 because no
  // task is left.
  int *slots = MRQ_DLB_prepare_master_table(d.get(), 2, &next, &finished);
  EXPECT_EQ(slots[2], 0);
  EXPECT_EQ(slots[3], 1);
  EXPECT_EQ(slots[4], 2);
  EXPECT_EQ(slots[5], -1);
  EXPECT_EQ(next, -1);
  EXPECT_EQ(finished, 1);
  // The table is a plain C block that the caller frees.
  free(slots);

  Owned<MRQ_DLB> many = with_ranges({10});
  MRQ_DLB_settle_tasks(many.get());
  many->size = 3;
  // The call before left 1 in finished.
  finished = 0;
  slots = MRQ_DLB_prepare_master_table(many.get(), 2, &next, &finished);
  // Tasks 0 to 3 fill the four slots, so task 4 is the next to hand out.
  EXPECT_EQ(next, 4);
  EXPECT_EQ(finished, 0);
  free(slots);

  double block[2] = {1, 2};
  Owned<MRQ_DLB> data(MRQ_DLB_new());
  MRQ_DLB_set_verbose(data.get(), -1);
  MRQ_DLB_add_data(data.get(), block, 2, 8);
  MRQ_DLB_settle_tasks(data.get());
  data->size = 3;
  finished = 0;
  slots = MRQ_DLB_prepare_master_table(data.get(), 2, &next, &finished);
  // Tasks with data values need a message, so no thread can start by itself. The slots hold -2
  // instead of a task id, and next stays at task 0.
  for (int s = 2; s < 6; s++) EXPECT_EQ(slots[s], -2);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(finished, 0);
  free(slots);
}

using DlbDeathTest = DlbTest;

// A suite name ending in DeathTest makes GoogleTest run these tests ahead of the ordinary ones.
// Entry 0 is a parameter list, entry 1 a data list and entry 2 a plain block, so a getter can miss
// by value type or by set type.
TEST_F(DlbDeathTest, AccessorsRefuseEntriesOfAnotherKind) {
  Owned<MRQ_DoubleArray> h = doubles({0.5});
  double block[1] = {1};
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), -1);
  MRQ_DLB_add_param_DoubleArray(d.get(), h.get());
  MRQ_DLB_add_data_DoubleArray(d.get(), h.get());
  MRQ_DLB_add_data(d.get(), block, 1, 8);
  MRQ_DLB_settle_tasks(d.get());
  Owned<MRQ_DLB_Task> t(MRQ_DLB_Task_new(d.get()));
  Owned<MRQ_Buff> b(MRQ_Buff_new());
  run_setup(d.get(), t.get(), b.get(), 0);
  char out[16];
  void *p;
  const auto fails = testing::ExitedWithCode(1);
  EXPECT_EXIT(MRQ_DLB_get_int(t.get(), 0), fails,
              "FATAL ERROR: MRQ_DLB_get_int\\(\\): Incorrect type requested for position = 0\n");
  EXPECT_EXIT(MRQ_DLB_get_int(t.get(), 1), fails, "MRQ_DLB_get_int\\(\\): Incorrect type .* position = 1");
  // Position 3 is one past the last entry and is refused with the same message as a wrong type.
  EXPECT_EXIT(MRQ_DLB_get_int(t.get(), 3), fails, "MRQ_DLB_get_int\\(\\): Incorrect type .* position = 3");
  EXPECT_EXIT(MRQ_DLB_get_double(t.get(), 2), fails,
              "MRQ_DLB_get_double\\(\\): Incorrect type .* position = 2");
  EXPECT_EXIT(MRQ_DLB_get_VarArray_elm(t.get(), 2, out), fails,
              "FATAL ERROR: MRQ_DLB_get_VarArray_elm\\(\\): Incorrect type requested for position = 2\n");
  EXPECT_EXIT(MRQ_DLB_get_data(t.get(), 1, 8, out), fails,
              "FATAL ERROR: MRQ_DLB_get_data\\(\\): Incorrect type requested for position = 1\n");
  // The index variant reports under the name of the plain getter. A null index pointer goes with
  // the call here.
  EXPECT_EXIT(MRQ_DLB_get_data_ptr_index(t.get(), 0, 8, &p, nullptr), fails,
              "FATAL ERROR: MRQ_DLB_get_data_ptr\\(\\): Incorrect type requested for position = 0\n");
}

// An intact message is 14 bytes: 4 for the id, 4 for the element length and 6 for the element.
// Each step damages one thing and decodes in a child process, so the balancer and the task of this
// process stay as they were.
TEST_F(DlbDeathTest, MalformedTaskMessagesAreRefused) {
  Owned<MRQ_VarArray> v(MRQ_VarArray_new());
  MRQ_VarArray_add(v.get(), "abcdef", 6);
  Owned<MRQ_DLB> d(MRQ_DLB_new());
  MRQ_DLB_set_verbose(d.get(), -1);
  MRQ_DLB_add_data_VarArray(d.get(), v.get());
  MRQ_DLB_settle_tasks(d.get());
  Owned<MRQ_DLB_Task> t(MRQ_DLB_Task_new(d.get()));
  Owned<MRQ_Buff> b(MRQ_Buff_new());
  const auto decode = [&] {
    MRQ_Buff_set_pos(b.get(), 4);
    t->id = 0;
    MRQ_DLB_setup_task(d.get(), t.get(), b.get());
  };
  const auto fails = testing::ExitedWithCode(1);

  MRQ_DLB_prepare_send_buff(d.get(), 0, b.get());
  // At 13 bytes the length still reads as 6, but only 5 bytes follow it.
  b->size -= 1;  // the element's last byte is missing
  EXPECT_EXIT(decode(), fails,
              "FATAL ERROR: MRQ_DLB_proceed\\(\\): the task message ends inside the value of entry 0");
  b->size = 6;  // not even the length is complete
  EXPECT_EXIT(decode(), fails, "ends inside the value of entry 0");
  MRQ_DLB_prepare_send_buff(d.get(), 0, b.get());
  MRQ_Buff_add_char(b.get(), 'x');  // a byte after the values
  EXPECT_EXIT(decode(), fails, "FATAL ERROR: MRQ_DLB_setup_task\\(\\): the message of task 0 holds 15 bytes");
  MRQ_DLB_prepare_send_buff(d.get(), 0, b.get());
  // Offset 4 is where the element length lies, right behind the id.
  MRQ_Buff_set_int(b.get(), 4, -3);
  EXPECT_EXIT(decode(), fails, "negative element size -3 in the value of entry 0");

  // Entries whose kind or set type no adder makes.
  MRQ_DLB_prepare_send_buff(d.get(), 0, b.get());
  // The message is packed while the entry is still valid; only the decoding side meets the unknown
  // set type.
  d->stypes->data[0] = 8;
  EXPECT_EXIT(decode(), fails, "FATAL ERROR: MRQ_DLB_slave\\(\\): Unknown set type detected.\n");
  // The set type is put back first, so that the next failure comes from the value type alone.
  d->stypes->data[0] = MRQ_DLB_TYPE_DATA;
  d->vtypes->data[0] = 9;
  EXPECT_EXIT(decode(), fails,
              "FATAL ERROR: MRQ_DLB_get_type_size\\(\\): Unknown value type specified. \\[code=9\\]\n");
  d->vtypes->data[0] = MRQ_DLB_TYPE_INT_RANGE;
  EXPECT_EXIT(MRQ_DLB_prepare_send_buff(d.get(), 0, b.get()), fails,
              "FATAL ERROR: MRQ_DLB_prepare_send_buff\\(\\): Unsupported type detected.\n");
  // The record is destroyed with the type it was built with.
  d->vtypes->data[0] = MRQ_DLB_TYPE_VarArray;
}

TEST_F(DlbDeathTest, TaskSpacesBeyondTheModelAreRefused) {
  const auto fails = testing::ExitedWithCode(1);
  // 46341 is the smallest side whose square passes the limit: 46340 x 46340 = 2,147,395,600 still
  // fits.
  Owned<MRQ_DLB> huge = with_ranges({46341, 46341});  // 2,147,488,281 tasks
  EXPECT_EXIT(MRQ_DLB_settle_tasks(huge.get()), fails, "the task space holds more than 2147483647 tasks");
  // A later empty entry still makes an oversized product empty.
  Owned<MRQ_DLB> empty = with_ranges({2000000000, 2000000000, 2000000000, 0});
  MRQ_DLB_settle_tasks(empty.get());
  EXPECT_EQ(MRQ_DLB_total_task(empty.get()), 0);
  Owned<MRQ_DLB> negative(MRQ_DLB_new());
  MRQ_DLB_add_param_int_range(negative.get(), 0, 3);
  // 5 .. 2 counts as 2 - 5 + 1 = -2 values. The range 0 .. -1 counts 0 and is a valid empty entry,
  // so only counts below zero are refused.
  MRQ_DLB_add_param_int_range(negative.get(), 5, 2);
  EXPECT_EXIT(MRQ_DLB_settle_tasks(negative.get()), fails,
              "entry 1 has a negative number of values \\(-2\\)");
  Owned<MRQ_DLB> slice = with_ranges({10});
  // A start without a job size is refused when the tasks are settled, unlike a job size without a
  // start, which is dropped.
  MRQ_DLB_set_start(slice.get(), 0);
  EXPECT_EXIT(MRQ_DLB_settle_tasks(slice.get()), fails, "job 0 of size 1 does not name a slice of the tasks");
  EXPECT_EXIT(MRQ_DLB_set_reduce(slice.get(), 10, MRQ_DLB_reduce_empty), fails,
              "MRQ_DLB_set_reduce\\(\\): level 10 is outside 0 .. 9");
}
