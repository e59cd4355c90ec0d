// Load-balancer runs under mpirun with 1 to 4 processes and any number of OpenMP
// threads per process.
//
// Each fatal path is run alone by its CTest test, through the disabled test
// DlbFatal.DISABLED_Case with the case's name as argument; it must end the job
// with status 1.
#include <gtest/gtest.h>
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "core/mpi_start.h"
#include "support/log_capture.h"
#include "support/mpi_test.h"

namespace {

using movra_test::nprocs;
using movra_test::rank;
// Threads per computing rank: rank 0's OpenMP maximum, whatever the others' are.
int root_threads = 1;

// Every rank learns rank 0's thread count before the first test.
class RootThreads : public testing::Environment {
  void SetUp() override {
    root_threads = omp_get_max_threads();
    MPI_Bcast(&root_threads, 1, MPI_INT, 0, MPI_COMM_WORLD);
  }
};
testing::Environment *const kRootThreads = testing::AddGlobalTestEnvironment(new RootThreads);

// Threads that compute: every thread of the one process, or every thread of every
// rank but the root.
int computing_threads() { return nprocs() == 1 ? root_threads : (nprocs() - 1) * root_threads; }

size_t occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

MRQ_IntArray *int_list(const std::vector<int> &v) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int x : v) MRQ_IntArray_add(a, x);
  return a;
}

MRQ_DoubleArray *double_list(const std::vector<double> &v) {
  MRQ_DoubleArray *a = MRQ_DoubleArray_new();
  for (double x : v) MRQ_DoubleArray_add(a, x);
  return a;
}

// ---- Counting runs: every task runs once and is reduced once ---------------------

// One parameter entry of a test space, with the values the accessors must give.
struct Entry {
  enum Kind { kRange, kInts, kDoubles } kind;
  int from, to;                 // kRange
  std::vector<int> ints;        // kInts
  std::vector<double> doubles;  // kDoubles
  int count() const {
    return kind == kRange  ? to - from + 1
           : kind == kInts ? static_cast<int>(ints.size())
                           : static_cast<int>(doubles.size());
  }
};

struct Space {
  const char *name;
  std::vector<Entry> entries;
};

constexpr int kMaxEntries = 4;

// The result of one task: what it was, where it ran and the values it read.
struct Result {
  int id;
  int rank;
  int thread;
  int idx[kMaxEntries];
  double values[kMaxEntries];
};

struct WorkBuffer {
  Result result;
};

struct CountRun {
  const Space *space;
  std::vector<int> runs;     // this rank: times each task ran
  std::vector<int> reduced;  // root: times each task was reduced
  std::vector<int> executor_rank, executor_thread;
  std::vector<WorkBuffer *> buffers;   // made by the factory
  std::vector<WorkBuffer *> released;  // handed to the release function
  int factory_calls = 0;
  int local_calls = 0;
  std::vector<int> local_counts;
};

CountRun *current = nullptr;

// Mixed radix, last entry fastest: an independent decoding of a task id.
std::vector<int> decode(const Space &s, int id) {
  std::vector<int> idx(s.entries.size());
  for (int i = static_cast<int>(s.entries.size()) - 1; i >= 0; i--) {
    idx[i] = id % s.entries[i].count();
    id /= s.entries[i].count();
  }
  return idx;
}

double expected_value(const Entry &e, int index) {
  switch (e.kind) {
    case Entry::kRange:
      return e.from + index;
    case Entry::kInts:
      return e.ints[index];
    case Entry::kDoubles:
      return e.doubles[index];
  }
  return NAN;
}

double accessor_value(const MRQ_DLB_Task *t, const Entry &e, int pos, int *index) {
  if (e.kind == Entry::kDoubles) return MRQ_DLB_get_double_index(t, pos, index);
  return MRQ_DLB_get_int_index(t, pos, index);
}

void *count_factory(int thread, void *data) {
  CountRun *run = static_cast<CountRun *>(data);
  WorkBuffer *w = new WorkBuffer();
#pragma omp critical
  {
    run->factory_calls++;
    run->buffers.push_back(w);
  }
  (void)thread;
  return w;
}

void count_release(void *work, void *data) {
  CountRun *run = static_cast<CountRun *>(data);
#pragma omp critical
  run->released.push_back(static_cast<WorkBuffer *>(work));
}

void *count_slave(MRQ_DLB_Task *t, void *data, void *work, int *size) {
  CountRun *run = static_cast<CountRun *>(data);
  WorkBuffer *w = static_cast<WorkBuffer *>(work);
  const Space &s = *run->space;
  const int id = MRQ_DLB_get_task_id(t);
#pragma omp atomic
  run->runs[id]++;
  Result &r = w->result;
  r.id = id;
  r.rank = rank();
  r.thread = omp_get_thread_num();
  const std::vector<int> idx = decode(s, id);
  for (size_t i = 0; i < s.entries.size(); i++) {
    int index = -1;
    r.values[i] = accessor_value(t, s.entries[i], static_cast<int>(i), &index);
    r.idx[i] = MRQ_DLB_get_index(t, static_cast<int>(i));
    EXPECT_TRUE(index == idx[i] && r.idx[i] == idx[i]);
    EXPECT_TRUE(r.values[i] == expected_value(s.entries[i], idx[i]));
  }
  *size = sizeof(Result);
  return &r;
}

void count_local_reduce(MRQ_DLB_Task *t, void *data, void *, int size, int local_count) {
  CountRun *run = static_cast<CountRun *>(data);
  EXPECT_TRUE(size == static_cast<int>(sizeof(Result)));
  // Only worker ranks count their local-reduce calls in the balancer.
  EXPECT_TRUE(MRQ_DLB_get_task_proc_count(t) == (nprocs() > 1 ? run->local_calls : 0));
  run->local_counts.push_back(local_count);
  run->local_calls++;
}

// Client reduce at the deepest level: the master must hand it the task the result
// answers, rebuilt from its id.
int count_reduce(MRQ_DLB_Task *t, void *data, void *result, int size) {
  CountRun *run = static_cast<CountRun *>(data);
  const Space &s = *run->space;
  EXPECT_TRUE(size == static_cast<int>(sizeof(Result)));
  Result r;
  memcpy(&r, result, sizeof r);
  EXPECT_TRUE(r.id == MRQ_DLB_get_task_id(t));
  if (r.id < 0 || r.id >= static_cast<int>(run->reduced.size())) return 0;
  run->reduced[r.id]++;
  run->executor_rank[r.id] = r.rank;
  run->executor_thread[r.id] = r.thread;
  const std::vector<int> idx = decode(s, r.id);
  for (size_t i = 0; i < s.entries.size(); i++) {
    EXPECT_TRUE(MRQ_DLB_get_index(t, static_cast<int>(i)) == idx[i]);
    EXPECT_TRUE(r.idx[i] == idx[i]);
    EXPECT_TRUE(accessor_value(t, s.entries[i], static_cast<int>(i), nullptr) == r.values[i]);
  }
  return 0;
}

void add_entries(MRQ_DLB *d, const Space &s, std::vector<MRQ_IntArray *> &ints,
                 std::vector<MRQ_DoubleArray *> &doubles) {
  for (const Entry &e : s.entries) {
    switch (e.kind) {
      case Entry::kRange:
        MRQ_DLB_add_param_int_range(d, e.from, e.to);
        break;
      case Entry::kInts:
        ints.push_back(int_list(e.ints));
        MRQ_DLB_add_param_IntArray(d, ints.back());
        break;
      case Entry::kDoubles:
        doubles.push_back(double_list(e.doubles));
        MRQ_DLB_add_param_DoubleArray(d, doubles.back());
        break;
    }
  }
}

// Checks the root's index lines: one per task, naming the rank and thread that
// really ran it and the task's 1-based indexes.
void check_index_lines(const Space &s, const CountRun &run, FILE *fp, int total) {
  rewind(fp);
  std::vector<int> lines(total, 0);
  char line[512];
  int count = 0;
  while (fgets(line, sizeof line, fp)) {
    count++;
    char *p = line;
    const int r = static_cast<int>(strtol(p, &p, 10));
    const int thread = static_cast<int>(strtol(p, &p, 10));
    int id = 0;
    for (const Entry &e : s.entries) id = id * e.count() + static_cast<int>(strtol(p, &p, 10)) - 1;
    EXPECT_TRUE(*p == '\n');
    EXPECT_TRUE(id >= 0 && id < total);
    if (id < 0 || id >= total) continue;
    lines[id]++;
    EXPECT_TRUE(r == run.executor_rank[id] || s.entries.empty());
    EXPECT_TRUE(thread == run.executor_thread[id] || s.entries.empty());
    EXPECT_TRUE(r >= 1 && r < nprocs() && thread >= 0 && thread < root_threads);
  }
  EXPECT_TRUE(count == total);
  for (int id = 0; id < total; id++) EXPECT_TRUE(lines[id] == 1);
}

// Checks a one-process run's progress lines: each task's line once and whole,
// naming the thread that really ran it, however the threads' writes interleave.
void check_progress_lines(const CountRun &run, const std::string &text, int total) {
  std::vector<int> lines(total, 0);
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    if (line.find("Performing") == std::string::npos) continue;
    int thread = -1, id = -1;
    sscanf(line.c_str(), "DLB:{%d} Performing the slave routine. [id=%d/", &thread, &id);
    EXPECT_TRUE(line == "DLB:{" + std::to_string(thread) + "} Performing the slave routine. [id=" +
                            std::to_string(id) + "/total=" + std::to_string(total) + "]");
    EXPECT_TRUE(id >= 0 && id < total);
    if (id < 0 || id >= total) continue;
    lines[id]++;
    EXPECT_TRUE(thread == run.executor_thread[id]);
  }
  for (int id = 0; id < total; id++) EXPECT_TRUE(lines[id] == 1);
}

void run_counting(const Space &s, int verbose) {
  SCOPED_TRACE(std::string("space ") + s.name);
  int expected_total = 1;
  for (const Entry &e : s.entries) expected_total *= e.count();

  CountRun run;
  run.space = &s;
  run.runs.assign(expected_total, 0);
  run.reduced.assign(expected_total, 0);
  run.executor_rank.assign(expected_total, -1);
  run.executor_thread.assign(expected_total, -1);
  current = &run;

  LogCapture log;
  log.start();
  std::vector<MRQ_IntArray *> ints;
  std::vector<MRQ_DoubleArray *> doubles;
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, verbose);
  add_entries(d, s, ints, doubles);
  MRQ_DLB_set_slave(d, count_slave);
  MRQ_DLB_set_data(d, &run);
  MRQ_DLB_set_buffer(d, count_factory);
  MRQ_DLB_set_buffer_delete(d, count_release);
  MRQ_DLB_set_local_reduce(d, count_local_reduce);
  if (!s.entries.empty()) MRQ_DLB_set_reduce(d, static_cast<int>(s.entries.size()) - 1, count_reduce);
  FILE *index_fp = tmpfile();
  MRQ_DLB_set_index_fp(d, index_fp);
  EXPECT_TRUE(MRQ_DLB_total_task(d) == -1);

  MRQ_DLB_exec(d);
  const std::string text = log.stop();
  EXPECT_TRUE(MRQ_DLB_total_task(d) == expected_total);

  // Every task ran exactly once somewhere, and never on the root of several processes.
  std::vector<int> all_runs(expected_total, 0);
  MPI_Reduce(run.runs.data(), all_runs.data(), expected_total, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
  int ran_here = 0;
  for (int n : run.runs) ran_here += n;
  if (nprocs() > 1 && rank() == 0) {
    EXPECT_TRUE(ran_here == 0);
  }
  if (rank() == 0) {
    for (int id = 0; id < expected_total; id++) EXPECT_TRUE(all_runs[id] == 1);
    if (!s.entries.empty()) {
      for (int id = 0; id < expected_total; id++) EXPECT_TRUE(run.reduced[id] == 1);
    }
    if (nprocs() > 1)
      check_index_lines(s, run, index_fp, expected_total);
    else
      EXPECT_TRUE(ftell(index_fp) == 0);
  }
  // One work buffer per thread that ran a task, and one local-reduce call per task.
  EXPECT_TRUE(run.factory_calls <= root_threads);
  EXPECT_TRUE((ran_here > 0) == (run.factory_calls > 0));
  EXPECT_TRUE(run.local_calls == ran_here);
  // Each work buffer is released once, at the end of the run.
  std::sort(run.buffers.begin(), run.buffers.end());
  std::sort(run.released.begin(), run.released.end());
  EXPECT_TRUE(run.released == run.buffers);
  std::vector<int> seen(run.local_counts.size(), 0);
  for (int c : run.local_counts) {
    EXPECT_TRUE(c >= 0 && c < static_cast<int>(seen.size()));
    if (c >= 0 && c < static_cast<int>(seen.size())) seen[c]++;
  }
  for (int n : seen) EXPECT_TRUE(n == 1);
  if (nprocs() > 1 && rank() > 0) {
    EXPECT_TRUE(d->local_count == ran_here);
  }

  // The count line on every rank; per-task time lines on worker ranks at verbose 0.
  if (verbose >= 0) {
    std::string count_line = "DLB: ";
    for (size_t i = 0; i < s.entries.size(); i++)
      count_line += (i ? " x " : "") + std::to_string(s.entries[i].count());
    count_line += " = " + std::to_string(expected_total) + " tasks registered.\n";
    EXPECT_TRUE(text.find(count_line) != std::string::npos);
    if (nprocs() > 1 && rank() > 0) {
      EXPECT_TRUE(occurrences(text, "\nX-DLB-SINGLE-TIME:\t") == static_cast<size_t>(ran_here));
      EXPECT_TRUE(occurrences(text, "All the tasks are finished.  [total tasks = ") ==
                  static_cast<size_t>(root_threads));
    }
    if (nprocs() > 1 && rank() == 0) {
      EXPECT_TRUE(text.find("DLB: All the tasks are finished.\n") != std::string::npos);
    }
    if (nprocs() == 1 && !s.entries.empty()) check_progress_lines(run, text, expected_total);
  }

  MRQ_DLB_delete(d);
  fclose(index_fp);
  for (WorkBuffer *w : run.buffers) delete w;
  for (MRQ_IntArray *a : ints) MRQ_IntArray_delete(a);
  for (MRQ_DoubleArray *a : doubles) MRQ_DoubleArray_delete(a);
  current = nullptr;
}

void test_counting_spaces() {
  const int W = computing_threads();
  const int fewer = W > 1 ? W - 1 : 1;
  std::vector<int> every_int(10000);
  for (int i = 0; i < 10000; i++) every_int[i] = i;
  const std::vector<Space> spaces = {
      {"no entries", {}},
      {"empty range", {{Entry::kRange, 3, 2, {}, {}}, {Entry::kRange, 0, 4, {}, {}}}},
      {"fewer tasks than threads", {{Entry::kRange, 0, fewer - 1, {}, {}}}},
      {"as many tasks as threads", {{Entry::kRange, 0, W - 1, {}, {}}}},
      {"one task more than threads", {{Entry::kRange, 0, W, {}, {}}}},
      {"three entries",
       {{Entry::kInts, 0, 0, {10, 20, 30}, {}},
        {Entry::kDoubles, 0, 0, {}, {0.5, 1.5, 2.5, 3.5}},
        {Entry::kRange, 7, 8, {}, {}}}},
      {"10,000 tiny tasks", {{Entry::kRange, 0, 9999, {}, {}}}},
  };
  for (const Space &s : spaces) run_counting(s, -1);
  // The same space once more with the progress and trace lines on, and many tasks
  // whose progress lines all threads write at once.
  run_counting(spaces[5], 1);
  run_counting(spaces[6], 0);
}

// ---- Data entries -----------------------------------------------------------------

constexpr int kFixedCount = 5;
constexpr size_t kFixedSize = 12;
const std::vector<double> kDataDoubles = {-0.0, 1e300, 3.25};
const std::vector<size_t> kVarSizes = {0, 100000, 1, 4099};

unsigned char fixed_byte(int element, size_t k) {
  return static_cast<unsigned char>(element * 31 + k * 7 + 1);
}
unsigned char var_byte(int element, size_t k) {
  return static_cast<unsigned char>((element * 131 + k) % 251);
}

struct DataBuffer {
  std::vector<unsigned char> var;
  unsigned char fixed[64];
  int id;
};

std::vector<DataBuffer *> data_buffers;
std::vector<int> data_runs, data_reduced;

void *data_factory(int, void *) {
  DataBuffer *b = new DataBuffer();
  b->var.assign(100000 + 16, 0xEE);
#pragma omp critical
  data_buffers.push_back(b);
  return b;
}

// Reads every data value of the task and compares it with what the root holds.
bool data_values_intact(const MRQ_DLB_Task *t, DataBuffer *b) {
  bool ok = true;
  int i = -1;
  // Fixed-size element: a request for more bytes than an element copies one element.
  memset(b->fixed, 0xEE, sizeof b->fixed);
  MRQ_DLB_get_data_index(t, 1, sizeof b->fixed, b->fixed, &i);
  ok = ok && i == MRQ_DLB_get_index(t, 1);
  for (size_t k = 0; k < kFixedSize; k++) ok = ok && b->fixed[k] == fixed_byte(i, k);
  ok = ok && b->fixed[kFixedSize] == 0xEE;
  void *inside = nullptr;
  MRQ_DLB_get_data_ptr_index(t, 1, kFixedSize, &inside, nullptr);
  ok = ok && memcmp(inside, b->fixed, kFixedSize) == 0;

  const double v = MRQ_DLB_get_double_index(t, 2, &i);
  ok = ok && memcmp(&v, &kDataDoubles[i], sizeof v) == 0;

  std::fill(b->var.begin(), b->var.end(), 0xEE);
  MRQ_DLB_get_VarArray_elm_index(t, 3, b->var.data(), &i);
  const size_t n = kVarSizes[i];
  for (size_t k = 0; k < n; k++)
    if (b->var[k] != var_byte(i, k)) ok = false;
  ok = ok && b->var[n] == 0xEE;
  return ok;
}

void *data_slave(MRQ_DLB_Task *t, void *, void *work, int *size) {
  DataBuffer *b = static_cast<DataBuffer *>(work);
  EXPECT_TRUE(data_values_intact(t, b));
  b->id = MRQ_DLB_get_task_id(t);
#pragma omp atomic
  data_runs[b->id]++;
  *size = sizeof b->id;
  return &b->id;
}

int data_reduce(MRQ_DLB_Task *t, void *, void *result, int size) {
  EXPECT_TRUE(size == sizeof(int));
  int id;
  memcpy(&id, result, sizeof id);
  EXPECT_TRUE(id == MRQ_DLB_get_task_id(t));
  static DataBuffer check;
  check.var.resize(100000 + 16);
  EXPECT_TRUE(data_values_intact(t, &check));
  data_reduced[id]++;
  return 0;
}

void test_data_entries() {
  std::vector<unsigned char> fixed(kFixedCount * kFixedSize);
  for (int e = 0; e < kFixedCount; e++)
    for (size_t k = 0; k < kFixedSize; k++) fixed[e * kFixedSize + k] = fixed_byte(e, k);
  MRQ_DoubleArray *doubles = double_list(kDataDoubles);
  MRQ_VarArray *var = MRQ_VarArray_new();
  for (size_t e = 0; e < kVarSizes.size(); e++) {
    std::vector<unsigned char> bytes(kVarSizes[e]);
    for (size_t k = 0; k < bytes.size(); k++) bytes[k] = var_byte(static_cast<int>(e), k);
    MRQ_VarArray_add(var, bytes.data(), bytes.size());
  }
  const bool root = rank() == 0;
  const int total = 2 * kFixedCount * static_cast<int>(kDataDoubles.size() * kVarSizes.size());
  data_runs.assign(total, 0);
  data_reduced.assign(total, 0);

  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_add_param_int_range(d, 0, 1);
  // Only the root's lists and counts count: the others pass nothing.
  MRQ_DLB_add_data(d, root ? fixed.data() : nullptr, root ? kFixedCount : 0, kFixedSize);
  MRQ_DLB_add_data_DoubleArray(d, root ? doubles : nullptr);
  MRQ_DLB_add_data_VarArray(d, root ? var : nullptr);
  MRQ_DLB_set_slave(d, data_slave);
  MRQ_DLB_set_buffer(d, data_factory);
  MRQ_DLB_set_reduce(d, 3, data_reduce);
  MRQ_DLB_exec(d);
  EXPECT_TRUE(MRQ_DLB_total_task(d) == total);

  std::vector<int> all_runs(total, 0);
  MPI_Reduce(data_runs.data(), all_runs.data(), total, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
  if (root) {
    for (int id = 0; id < total; id++) EXPECT_TRUE(all_runs[id] == 1 && data_reduced[id] == 1);
  }
  MRQ_DLB_delete(d);
  MRQ_DoubleArray_delete(doubles);
  MRQ_VarArray_delete(var);
  for (DataBuffer *b : data_buffers) delete b;
  data_buffers.clear();
}

// Spaces with a data entry and no more tasks than computing threads: every thread
// starts with an empty request, and those left without a task get a stop at once.
std::vector<int> small_runs, small_reduced;

void *small_slave(MRQ_DLB_Task *t, void *, void *, int *size) {
  thread_local double value;
  MRQ_DLB_get_data(t, 0, sizeof value, &value);
  EXPECT_TRUE(value == 0.5 * MRQ_DLB_get_index(t, 0));
#pragma omp atomic
  small_runs[MRQ_DLB_get_task_id(t)]++;
  *size = sizeof value;
  return &value;
}

int small_reduce(MRQ_DLB_Task *t, void *, void *result, int size) {
  EXPECT_TRUE(size == sizeof(double));
  double value;
  memcpy(&value, result, sizeof value);
  EXPECT_TRUE(value == 0.5 * MRQ_DLB_get_index(t, 0));
  small_reduced[MRQ_DLB_get_task_id(t)]++;
  return 0;
}

void test_small_data_spaces() {
  const int W = computing_threads();
  for (int n : {0, 1, W > 1 ? W - 1 : 1}) {
    std::vector<double> block(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; i++) block[i] = 0.5 * i;
    small_runs.assign(block.size(), 0);
    small_reduced.assign(block.size(), 0);
    MRQ_DLB *d = MRQ_DLB_new();
    MRQ_DLB_set_verbose(d, -1);
    MRQ_DLB_add_data(d, rank() == 0 ? block.data() : nullptr, rank() == 0 ? n : 0, sizeof(double));
    MRQ_DLB_set_slave(d, small_slave);
    MRQ_DLB_set_reduce(d, 0, small_reduce);
    MRQ_DLB_exec(d);
    EXPECT_TRUE(MRQ_DLB_total_task(d) == n);
    MRQ_DLB_delete(d);
    std::vector<int> all_runs(block.size(), 0);
    MPI_Reduce(small_runs.data(), all_runs.data(), static_cast<int>(block.size()), MPI_INT, MPI_SUM, 0,
               MPI_COMM_WORLD);
    if (rank() == 0) {
      for (int id = 0; id < n; id++) EXPECT_TRUE(all_runs[id] == 1 && small_reduced[id] == 1);
    }
  }
}

// ---- Cross-validation shape, then a run that ships its selections as data ---------

const std::vector<int> kTargets = {4, 9, 2};
const std::vector<double> kBandwidths = {0.5, 0.125, 1.0, 0.25};
constexpr int kSamples = 6;

double optimum_of(int target) { return target == 4 ? 0.3 : target == 9 ? 0.9 : 0.1; }

// The squared error of a left-out sample; its mean over the samples is smallest at
// the bandwidth nearest the target's optimum.
double cv_error(int target, double h, int sample) {
  return (h - optimum_of(target)) * (h - optimum_of(target)) + 0.001 * sample;
}

struct CvBuffer {
  double value[2];
};

std::vector<CvBuffer *> cv_buffers;

void *cv_factory(int, void *) {
  CvBuffer *b = new CvBuffer();
#pragma omp critical
  cv_buffers.push_back(b);
  return b;
}

void *cv_slave(MRQ_DLB_Task *t, void *, void *work, int *size) {
  CvBuffer *b = static_cast<CvBuffer *>(work);
  b->value[0] = cv_error(MRQ_DLB_get_int(t, 0), MRQ_DLB_get_double(t, 1), MRQ_DLB_get_int(t, 2));
  *size = sizeof(double);
  return b->value;
}

std::vector<double> selected;
std::vector<int> selections;

int cv_store(MRQ_DLB_Task *t, void *, void *result, int size) {
  EXPECT_TRUE(size == sizeof(double));
  int position;
  MRQ_DLB_get_int_index(t, 0, &position);
  memcpy(&selected[position], result, sizeof(double));
  selections[position]++;
  return 0;
}

// The bandwidth of least mean error, computed directly.
double reference_selection(int target) {
  double best = INFINITY, best_h = NAN;
  for (double h : kBandwidths) {
    double sum = 0;
    for (int s = 0; s < kSamples; s++) sum += cv_error(target, h, s);
    if (sum / kSamples < best) {
      best = sum / kSamples;
      best_h = h;
    }
  }
  return best_h;
}

std::vector<int> final_runs;

void *final_slave(MRQ_DLB_Task *t, void *, void *work, int *size) {
  CvBuffer *b = static_cast<CvBuffer *>(work);
  double h;
  int position;
  MRQ_DLB_get_data_index(t, 0, sizeof h, &h, &position);
  EXPECT_TRUE(h == reference_selection(kTargets[position]));
#pragma omp atomic
  final_runs[MRQ_DLB_get_task_id(t)]++;
  b->value[0] = position;
  b->value[1] = h;
  *size = 2 * sizeof(double);
  return b->value;
}

std::vector<int> final_reduced;

int final_reduce(MRQ_DLB_Task *t, void *, void *result, int size) {
  EXPECT_TRUE(size == 2 * sizeof(double));
  double r[2];
  memcpy(r, result, sizeof r);
  EXPECT_TRUE(r[0] == MRQ_DLB_get_index(t, 0));
  EXPECT_TRUE(r[1] == selected[MRQ_DLB_get_index(t, 0)]);
  final_reduced[MRQ_DLB_get_task_id(t)]++;
  return 0;
}

void test_cross_validation_then_final_run() {
  selected.assign(kTargets.size(), 0.0);
  selections.assign(kTargets.size(), 0);
  MRQ_IntArray *targets = int_list(kTargets);
  MRQ_DoubleArray *bandwidths = double_list(kBandwidths);

  MRQ_DLB *cv = MRQ_DLB_new();
  MRQ_DLB_set_verbose(cv, -1);
  MRQ_DLB_add_param_IntArray(cv, targets);
  MRQ_DLB_add_param_DoubleArray(cv, bandwidths);
  MRQ_DLB_add_param_int_range(cv, 0, kSamples - 1);
  MRQ_DLB_set_slave(cv, cv_slave);
  MRQ_DLB_set_buffer(cv, cv_factory);
  MRQ_DLB_set_reduce(cv, 2, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(cv, 1, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  MRQ_DLB_set_reduce(cv, 0, cv_store);
  LogCapture log;
  log.start();
  MRQ_DLB_exec(cv);
  const std::string text = log.stop();
  MRQ_DLB_delete(cv);
  if (rank() == 0) {
    for (size_t y = 0; y < kTargets.size(); y++) {
      EXPECT_TRUE(selections[y] == 1);
      EXPECT_TRUE(selected[y] == reference_selection(kTargets[y]));
    }
    // The MINPARAM line is printed once per target, whatever the verbose level.
    EXPECT_TRUE(occurrences(text, "MRQ_DLB_REDUCE_DOUBLE_MINPARAM: min = ") == kTargets.size());
    EXPECT_TRUE(text.find("WARNING") == std::string::npos);
  }

  // The second run of the pattern: the root's table travels with the tasks.
  const int total = static_cast<int>(kTargets.size()) * kSamples;
  final_runs.assign(total, 0);
  final_reduced.assign(total, 0);
  MRQ_DLB *final_run = MRQ_DLB_new();
  MRQ_DLB_set_verbose(final_run, -1);
  MRQ_DLB_add_data(final_run, rank() == 0 ? selected.data() : nullptr, static_cast<int>(kTargets.size()),
                   sizeof(double));
  MRQ_DLB_add_param_int_range(final_run, 0, kSamples - 1);
  MRQ_DLB_set_slave(final_run, final_slave);
  MRQ_DLB_set_buffer(final_run, cv_factory);
  MRQ_DLB_set_reduce(final_run, 1, final_reduce);
  MRQ_DLB_exec(final_run);
  MRQ_DLB_delete(final_run);
  std::vector<int> all_runs(total, 0);
  MPI_Reduce(final_runs.data(), all_runs.data(), total, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
  if (rank() == 0) {
    for (int id = 0; id < total; id++) EXPECT_TRUE(all_runs[id] == 1 && final_reduced[id] == 1);
  }

  MRQ_IntArray_delete(targets);
  MRQ_DoubleArray_delete(bandwidths);
  for (CvBuffer *b : cv_buffers) delete b;
  cv_buffers.clear();
}

// ---- A reduction group left open ----------------------------------------------------

void *one_slave(MRQ_DLB_Task *, void *, void *, int *size) {
  thread_local double one;
  one = 1.0;
  *size = sizeof one;
  return &one;
}

// Passes up index 0 of the first three of four groups: the level-0 sum, which waits
// for four values, never completes.
int pass_three_values(MRQ_DLB_Task *t, void *, void *, int) {
  return MRQ_DLB_get_index(t, 1) == 0 && MRQ_DLB_get_index(t, 0) < 3 ? 99 : 0;
}

void test_open_group_is_reported() {
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_add_param_int_range(d, 0, 3);
  MRQ_DLB_add_param_int_range(d, 0, 3);
  MRQ_DLB_set_slave(d, one_slave);
  MRQ_DLB_set_reduce(d, 1, pass_three_values);
  MRQ_DLB_set_reduce(d, 0, MRQ_DLB_REDUCE_DOUBLE_SUM);
  LogCapture log;
  log.start();
  MRQ_DLB_exec(d);
  const std::string text = log.stop();
  if (rank() == 0)
    EXPECT_TRUE(text ==
                "WARNING: DLB: 1 reduction group(s) at level 0 still incomplete when the run ended.\n");
  else
    EXPECT_TRUE(text.empty());
  MRQ_DLB_delete(d);
}

// ---- Results of 0 bytes -------------------------------------------------------------

std::vector<int> empty_reduced;

void *no_result_slave(MRQ_DLB_Task *, void *, void *, int *size) {
  *size = 0;
  return nullptr;
}

int count_empty_result(MRQ_DLB_Task *t, void *, void *, int size) {
  EXPECT_TRUE(size == 0);
  empty_reduced[MRQ_DLB_get_task_id(t)]++;
  return 0;
}

// A slave that returns nothing still has each result reduced and, with several
// processes, given its index line.
void test_empty_results_are_reduced() {
  const int total = 2 * computing_threads() + 1;
  empty_reduced.assign(total, 0);
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_add_param_int_range(d, 0, total - 1);
  MRQ_DLB_set_slave(d, no_result_slave);
  MRQ_DLB_set_reduce(d, 0, count_empty_result);
  FILE *index_fp = tmpfile();
  MRQ_DLB_set_index_fp(d, index_fp);
  MRQ_DLB_exec(d);
  MRQ_DLB_delete(d);
  if (rank() == 0) {
    for (int id = 0; id < total; id++) EXPECT_TRUE(empty_reduced[id] == 1);
    rewind(index_fp);
    int lines = 0;
    for (int c = fgetc(index_fp); c != EOF; c = fgetc(index_fp)) lines += c == '\n';
    EXPECT_TRUE(lines == (nprocs() > 1 ? total : 0));
  }
  fclose(index_fp);
}

// ---- Dry run, job slices, message buffers ------------------------------------------

int dry_calls = 0;

void *dry_slave(MRQ_DLB_Task *, void *, void *, int *size) {
#pragma omp atomic
  dry_calls++;
  *size = 0;
  return nullptr;
}

void *dry_factory(int, void *) {
#pragma omp atomic
  dry_calls++;
  return nullptr;
}

void test_dry_run() {
  MRQ_IntArray *three = int_list({1, 2, 3});
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_set_dryrun(d, 1);
  MRQ_DLB_add_param_int_range(d, 0, 9);
  MRQ_DLB_add_param_IntArray(d, three);
  MRQ_DLB_set_slave(d, dry_slave);
  MRQ_DLB_set_buffer(d, dry_factory);
  MRQ_DLB_set_reduce(d, 1, MRQ_DLB_REDUCE_DOUBLE_SUM);
  LogCapture log;
  log.start();
  MRQ_DLB_exec(d);
  const std::string text = log.stop();
  EXPECT_TRUE(text == "DLB: DRY RUN.\n");
  EXPECT_TRUE(dry_calls == 0);
  EXPECT_TRUE(MRQ_DLB_total_task(d) == 30);
  EXPECT_TRUE(d->hash == nullptr);
  MRQ_DLB_delete(d);
  MRQ_IntArray_delete(three);
}

std::vector<int> slice_ids;

void *slice_slave(MRQ_DLB_Task *t, void *, void *, int *size) {
#pragma omp critical
  slice_ids.push_back(MRQ_DLB_get_task_id(t));
  *size = 0;
  return nullptr;
}

// One process only: start 2 with a job size of 3 over 10 tasks runs ids 3, 4, 5.
void test_job_slice() {
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DLB_add_param_int_range(d, 0, 9);
  MRQ_DLB_set_start(d, 2);
  MRQ_DLB_set_job_size(d, 3);
  MRQ_DLB_set_slave(d, slice_slave);
  LogCapture log;
  log.start();
  MRQ_DLB_exec(d);
  const std::string text = log.stop();
  std::sort(slice_ids.begin(), slice_ids.end());
  EXPECT_TRUE((slice_ids == std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(
      text ==
      "DLB: Start task ID offset specified: 2\nDLB:   Job size = 3\nDLB:   Total jobs = 4\nDLB:   Real "
      "start ID = "
      "3\n");
  MRQ_DLB_delete(d);
}

// Point-to-point buffers between ranks 0 and 1, received by probing with wildcards.
void test_buffer_transfer() {
  if (nprocs() < 2 || rank() > 1) return;
  const std::vector<size_t> sizes = {0, 5, 100000};
  MRQ_Buff *b = MRQ_Buff_new();
  for (size_t n : sizes) {
    if (rank() == 0) {
      MRQ_Buff_clear(b);
      for (size_t k = 0; k < n; k++) MRQ_Buff_add_uchar(b, static_cast<uint8_t>(k * 3));
      MRQ_Buff_set_pos(b, 1);
      MRQ_Buff_MPI_Send(b, 1, static_cast<int>(n % 7), MPI_COMM_WORLD);
      EXPECT_TRUE(MRQ_Buff_size(b) == n && MRQ_Buff_get_pos(b) == 1);
    } else {
      MRQ_Buff_set_pos(b, 3);
      MRQ_Buff_MPI_Recv(b, MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD);
      EXPECT_TRUE(MRQ_Buff_size(b) == n && MRQ_Buff_get_pos(b) == 0);
      for (size_t k = 0; k < n; k++)
        if (MRQ_Buff_read_uchar(b) != static_cast<uint8_t>(k * 3)) {
          EXPECT_TRUE(!"received byte differs");
          break;
        }
    }
  }
  MRQ_Buff_delete(b);
}

// ---- Fatal paths ----------------------------------------------------------------------

void *empty_slave(MRQ_DLB_Task *, void *, void *, int *size) {
  *size = 0;
  return nullptr;
}

void *wrong_accessor_slave(MRQ_DLB_Task *t, void *, void *, int *size) {
  MRQ_DLB_get_int(t, 1);  // entry 1 is a double list
  *size = 0;
  return nullptr;
}

void *negative_size_slave(MRQ_DLB_Task *, void *, void *, int *size) {
  *size = -1;
  return nullptr;
}

void *null_result_slave(MRQ_DLB_Task *, void *, void *, int *size) {
  *size = 8;
  return nullptr;
}

// A tag no message carries: the impostors below wait on it until the job ends.
constexpr int kNeverSent = 32000;

int run_fatal(const std::string &which) {
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, -1);
  MRQ_DoubleArray *h = double_list({0.5, 1.0});
  MRQ_DLB_set_slave(d, empty_slave);
  if (which == "no-slave") {
    MRQ_DLB_add_param_int_range(d, 0, 20);
    MRQ_DLB_set_slave(d, nullptr);
  } else if (which == "too-many-tasks") {
    for (int i = 0; i < 3; i++) MRQ_DLB_add_param_int_range(d, 0, 99999);
  } else if (which == "negative-count") {
    MRQ_DLB_add_param_int_range(d, 5, 2);
  } else if (which == "eleven-entries") {
    for (int i = 0; i < 11; i++) MRQ_DLB_add_param_int_range(d, 0, 1);
  } else if (which == "wrong-accessor") {
    MRQ_DLB_add_param_int_range(d, 0, 20);
    MRQ_DLB_add_param_DoubleArray(d, h);
    MRQ_DLB_set_slave(d, wrong_accessor_slave);
  } else if (which == "short-result") {
    MRQ_DLB_add_param_int_range(d, 0, 20);
    MRQ_DLB_set_reduce(d, 0, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  } else if (which == "negative-result-size") {
    MRQ_DLB_add_param_int_range(d, 0, 20);
    MRQ_DLB_set_slave(d, negative_size_slave);
  } else if (which == "null-result") {
    MRQ_DLB_add_param_int_range(d, 0, 20);
    MRQ_DLB_set_slave(d, null_result_slave);
  } else if (which == "set-start") {
    MRQ_DLB_set_start(d, 1);
  } else if (which == "threads") {
    // Run with a thread limit below the thread count: workers cannot match the root.
    MRQ_DLB_add_param_int_range(d, 0, 20);
  } else if (which == "rogue-sender") {
    // Rank 1 is no worker: after the thread-count broadcast it sends with a tag no
    // worker thread has.
    MRQ_DLB_add_param_int_range(d, 0, 20);
    if (rank() == 1) {
      int T;
      MPI_Bcast(&T, 1, MPI_INT, 0, MPI_COMM_WORLD);
      MPI_Send(nullptr, 0, MPI_BYTE, 0, T + 5, MPI_COMM_WORLD);
      MPI_Recv(nullptr, 0, MPI_BYTE, 0, kNeverSent, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      return 0;
    }
  } else if (which == "truncated-task") {
    // Rank 0 is no master: it answers a worker's first request with an id but
    // without the double the task's data entry needs.
    MRQ_DLB_add_data_DoubleArray(d, rank() == 0 ? h : nullptr);
    if (rank() == 0) {
      int T = omp_get_max_threads();
      MPI_Bcast(&T, 1, MPI_INT, 0, MPI_COMM_WORLD);
      MPI_Status status;
      MPI_Recv(nullptr, 0, MPI_BYTE, MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
      const int id = 0;
      MPI_Send(&id, 1, MPI_INT, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD);
      MPI_Recv(nullptr, 0, MPI_BYTE, 1, kNeverSent, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      return 0;
    }
  } else {
    fprintf(stderr, "unknown fatal case %s\n", which.c_str());
    return 2;
  }
  MRQ_DLB_exec(d);
  fprintf(stderr, "rank %d: the fatal case %s went through\n", rank(), which.c_str());
  MRQ_DLB_delete(d);
  MRQ_DoubleArray_delete(h);
  return 3;
}

}  // namespace

TEST(Dlb, BufferTransfer) { test_buffer_transfer(); }
TEST(Dlb, CountingSpaces) { test_counting_spaces(); }
TEST(Dlb, DataEntries) { test_data_entries(); }
TEST(Dlb, SmallDataSpaces) { test_small_data_spaces(); }
TEST(Dlb, CrossValidationThenFinalRun) { test_cross_validation_then_final_run(); }
TEST(Dlb, OpenGroupIsReported) { test_open_group_is_reported(); }
TEST(Dlb, EmptyResultsAreReduced) { test_empty_results_are_reduced(); }
TEST(Dlb, DryRun) { test_dry_run(); }
TEST(Dlb, JobSlice) {
  if (nprocs() != 1) GTEST_SKIP() << "a job slice needs a run of one process";
  test_job_slice();
}

// One fatal path, named by the argument after the test flags; run alone by its
// CTest test, it must end the job with status 1.
TEST(DlbFatal, DISABLED_Case) {
  const int status = run_fatal(movra_test::argument(1));
  if (status != 0) FAIL() << "fatal case " << movra_test::argument(1) << ": status " << status;
}
