#include "driver/node_gram.h"

#include <fcntl.h>
#include <mpi.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memory_limit.h"
#include "driver/memory_plan.h"
#include "driver/regression_args.h"
#include "regression/lasso.h"
#include "regression/prepare.h"

namespace {

// Whether the computing processes of a node hold the matrix, or why not. When they
// find different reasons the largest wins, so that one figure serves the whole node.
enum Outcome : int64_t { kNoReport = 0, kHeld, kFewTargets, kMemory, kNoRoom };

constexpr int64_t kNoFigure = INT64_MAX;

// What a computing process found, for the node's report to rank 0.
struct Finding {
  int64_t outcome;
  int64_t needs;      // bytes of the matrix
  int64_t available;  // the memory a process had for it when the outcome is kMemory
  int64_t processes;  // the node's computing processes
};

// The outcome that every computing process of the node takes.
int64_t agree(int64_t mine, MPI_Comm comm) {
  int64_t all = mine;
  MPI_Allreduce(&mine, &all, 1, MPI_INT64_T, MPI_MAX, comm);
  return all;
}

// Every process of the node sees the others' stores to the segment before it goes on.
void node_barrier(MPI_Comm comm) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  MPI_Barrier(comm);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The node's computing processes fill one block: first the centred rows, then the upper
// triangle, which needs every row, then the lower one, which needs the upper.
void fill_together(const RegressionView *v, SemGram *s, MPI_Comm comm, int threads) {
  int part = 0, parts = 1;
  MPI_Comm_rank(comm, &part);
  MPI_Comm_size(comm, &parts);
  SemGram_centre_rows(v, s, part, parts);
  node_barrier(comm);
  lasso_gram_upper_rows(s->n, s->q, s->rows, s->C, part, parts, threads);
  node_barrier(comm);
  lasso_gram_mirror_rows(s->q, s->C, part, parts, threads);
  node_barrier(comm);
}

// Open MPI's directory for the backing files of shared windows: osc_sm_backing_directory
// wherever it is set (environment, MCA parameter files, mpirun's command line), read
// through the MPI tool interface; Open MPI's default where the interface lacks it.
std::string read_window_directory() {
  std::string dir = "/dev/shm";
  int provided = 0;
  if (MPI_T_init_thread(MPI_THREAD_SINGLE, &provided) != MPI_SUCCESS) return dir;
  int index = 0, count = 0;
  MPI_T_cvar_handle handle;
  if (MPI_T_cvar_get_index("osc_sm_backing_directory", &index) == MPI_SUCCESS &&
      MPI_T_cvar_handle_alloc(index, nullptr, &handle, &count) == MPI_SUCCESS) {
    std::vector<char> text(static_cast<std::size_t>(std::max(count, 0)) + 1, '\0');
    if (MPI_T_cvar_read(handle, text.data()) == MPI_SUCCESS && text[0] != '\0') dir = text.data();
    MPI_T_cvar_handle_free(&handle);
  }
  MPI_T_finalize();
  return dir;
}

// The memory the process may use now, for the report of an allocation that failed.
int64_t available_now() {
  return static_cast<int64_t>(std::min<uint64_t>(MRQ_memory_available(), kNoFigure));
}

void *map_shared(int fd, std::size_t bytes) {
  void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : map;
}

// Allocates the first `bytes` of the file fd in dir, 0 or the error number. Runs of this
// program reserve one at a time under a lock on the directory: two that reserve at once on
// a file system that fills up pages one by one could otherwise both fail half-way.
int reserve(const std::string &dir, int fd, std::size_t bytes) {
  const int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock >= 0) flock(lock, LOCK_EX);
  int failed = 0;
  do failed = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  while (failed == EINTR);
  if (lock >= 0) close(lock);
  return failed;
}

// A new file of `bytes` in dir, reserved in full so that filling its mapping cannot
// fail later, mapped into *map; *path names it. kNoRoom when the directory cannot hold
// it, kMemory when it cannot be mapped; the file is then gone.
int64_t create_segment(const std::string &dir, std::size_t bytes, std::string *path, void **map) {
  std::string name = dir + "/movral1-gram-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return kNoRoom;
  *path = name;
  const int failed = reserve(dir, fd, bytes);
  *map = failed == 0 ? map_shared(fd, bytes) : nullptr;
  close(fd);
  if (*map != nullptr) return kHeld;
  unlink(name.c_str());
  return failed != 0 ? kNoRoom : kMemory;
}

// Maps the file that the node's first process created.
int64_t open_segment(const std::string &path, std::size_t bytes, void **map) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return kNoRoom;
  *map = map_shared(fd, bytes);
  close(fd);
  return *map != nullptr ? kHeld : kMemory;
}

// The first process's outcome and, when it holds the segment, the segment's path.
int64_t share_path(int64_t outcome, std::string *path, MPI_Comm comm) {
  int64_t head[2] = {outcome, static_cast<int64_t>(path->size())};
  MPI_Bcast(head, 2, MPI_INT64_T, 0, comm);
  if (head[0] != kHeld) return head[0];
  path->resize(static_cast<std::size_t>(head[1]));
  MPI_Bcast(path->data(), static_cast<int>(head[1]), MPI_CHAR, 0, comm);
  return kHeld;
}

// The node's processes map one segment: the first creates it, the others open it, and
// the first removes its file once all have it, so that nothing is left in the directory
// whatever happens later. The outcome is the node's; *available the memory this process
// had when it could not map the segment.
int64_t map_node_segment(const RegressionView *v, MPI_Comm comm, NodeGram *g, int64_t *available) {
  int part = 0;
  MPI_Comm_rank(comm, &part);
  const std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(SemGram_bytes(v)), 1);
  std::string path;
  void *map = nullptr;
  int64_t mine = part == 0 ? create_segment(movral1_window_directory(), bytes, &path, &map) : kHeld;
  if (mine == kMemory) *available = available_now();
  const int64_t first = share_path(mine, &path, comm);
  if (first != kHeld) return first;
  if (part != 0) mine = open_segment(path, bytes, &map);
  SemGram *gram = mine == kHeld ? SemGram_place(v, static_cast<double *>(map)) : nullptr;
  if (map != nullptr && gram == nullptr) mine = kMemory;
  if (mine == kMemory) *available = available_now();
  const int64_t all = agree(mine, comm);
  if (part == 0) unlink(path.c_str());
  if (all != kHeld) {
    SemGram_delete(gram);
    if (map != nullptr) munmap(map, bytes);
    return all;
  }
  *g = {gram, map, bytes};
  return kHeld;
}

// What the memory plan allows this process: the matrix, or why not.
Finding planned(const RegressionView *v, const MemoryPlan &plan, int processes) {
  Finding f{kHeld, static_cast<int64_t>(SemGram_bytes(v)), kNoFigure, processes};
  if (!SemGram_pays(v)) {
    f.outcome = kFewTargets;
  } else if (plan.demand.gram == 0) {
    f.outcome = kMemory;
    f.available = static_cast<int64_t>(std::min<uint64_t>(movral1_gram_room(plan), kNoFigure));
  }
  return f;
}

// The node's computing processes build the matrix together when all of them can.
Finding hold_gram(const RegressionView *v, const MemoryPlan &plan, MPI_Comm comm, int threads, NodeGram *g) {
  int processes = 1;
  MPI_Comm_size(comm, &processes);
  Finding f = planned(v, plan, processes);
  f.outcome = agree(f.outcome, comm);
  if (f.outcome != kHeld) return f;
  if (processes == 1) {
    g->gram = SemGram_new(v, threads);
    if (g->gram == nullptr) {
      f.outcome = kMemory;
      f.available = available_now();
    }
    return f;
  }
  f.outcome = map_node_segment(v, comm, g, &f.available);
  if (f.outcome == kHeld) fill_together(v, g->gram, comm, threads);
  return f;
}

// Rank 0's line on what the computing processes of its node found; none when it has no
// such process (a dry run).
void log_finding(const Finding &f) {
  if (f.outcome == kHeld) {
    movra::log_line("Gram matrix of all genes: %s [MiB] (one copy for %d processes on this node).\n",
                    movral1_mib_down(static_cast<uint64_t>(f.needs)).c_str(), static_cast<int>(f.processes));
    return;
  }
  std::string reason;
  if (f.outcome == kFewTargets)
    reason = "few targets";
  else if (f.outcome == kMemory)
    reason = "it needs " + movral1_mib_up(static_cast<uint64_t>(f.needs)) + " MiB, " +
             movral1_mib_down(static_cast<uint64_t>(f.available)) + " MiB available";
  else if (f.outcome == kNoRoom)
    reason = "no room in " + movral1_window_directory();
  else
    return;
  movra::log_line("Gram matrix of all genes not held (%s): each path computes its rows.\n", reason.c_str());
}

// Every node's computing processes report to the node's first process, which on rank 0's
// node is rank 0; rank 0 logs the report.
void report_to_root(const Finding &f, MPI_Comm node) {
  const int64_t mine[4] = {f.outcome, f.needs, -f.available, f.processes};
  int64_t all[4] = {kNoReport, 0, 0, 0};
  MPI_Reduce(mine, all, 4, MPI_INT64_T, MPI_MAX, 0, node);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank == 0) log_finding({all[0], all[1], -all[2], all[3]});
}

}  // namespace

const std::string &movral1_window_directory() {
  static const std::string dir = read_window_directory();
  return dir;
}

NodeGram movral1_node_gram_new(const Args *a, const MemoryPlan &plan, bool computes, int threads) {
  NodeGram g{nullptr, nullptr, 0};
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm node, computing;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node);
  MPI_Comm_split(node, computes ? 0 : MPI_UNDEFINED, rank, &computing);
  Finding f{kNoReport, 0, kNoFigure, 0};
  if (computing != MPI_COMM_NULL) {
    const RegressionView v = movral1_regression_view(a);
    f = hold_gram(&v, plan, computing, threads, &g);
    MPI_Comm_free(&computing);
  }
  report_to_root(f, node);
  MPI_Comm_free(&node);
  return g;
}

void movral1_node_gram_delete(NodeGram *g) {
  SemGram_delete(g->gram);
  g->gram = nullptr;
  if (g->segment != nullptr) munmap(g->segment, g->segment_bytes);
  g->segment = nullptr;
}
