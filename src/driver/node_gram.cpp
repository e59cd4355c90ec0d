#include "driver/node_gram.h"

#include <sys/statvfs.h>

#include <cstdint>
#include <cstdlib>

#include "driver/regression_args.h"
#include "regression/lasso.h"
#include "regression/prepare.h"

namespace {

// Every process of the node sees the others' stores to the window before it goes on.
void node_barrier(const NodeGram &g) {
  MPI_Win_sync(g.win);
  MPI_Barrier(g.comm);
  MPI_Win_sync(g.win);
}

// The node's computing processes fill one block: first the centred rows, then the upper
// triangle, which needs every row, then the lower one, which needs the upper.
void fill_together(const RegressionView *v, const NodeGram &g, int threads) {
  int part = 0, parts = 1;
  MPI_Comm_rank(g.comm, &part);
  MPI_Comm_size(g.comm, &parts);
  SemGram *s = g.gram;
  MPI_Win_lock_all(MPI_MODE_NOCHECK, g.win);
  SemGram_centre_rows(v, s, part, parts);
  node_barrier(g);
  lasso_gram_upper_rows(s->n, s->q, s->rows, s->C, part, parts, threads);
  node_barrier(g);
  lasso_gram_mirror_rows(s->q, s->C, part, parts, threads);
  node_barrier(g);
  MPI_Win_unlock_all(g.win);
}

// Open MPI backs a shared window with a file in this directory (the
// osc_sm_backing_directory parameter, which mpirun passes to the ranks in the
// environment); a window larger than the free space there aborts the job.
bool backing_has_room(uint64_t bytes) {
  const char *dir = std::getenv("OMPI_MCA_osc_sm_backing_directory");
  struct statvfs fs;
  if (statvfs(dir != nullptr && *dir != '\0' ? dir : "/dev/shm", &fs) != 0) return false;
  // The window's file also holds a little control state for each process.
  constexpr uint64_t kControl = 1 << 20;
  const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return free_bytes >= bytes && free_bytes - bytes >= kControl;
}

}  // namespace

NodeGram movral1_node_gram_new(const Args *a, bool computes, bool wanted, int threads) {
  NodeGram g{nullptr, MPI_WIN_NULL, MPI_COMM_NULL};
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm node;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node);
  MPI_Comm_split(node, computes ? 0 : MPI_UNDEFINED, rank, &g.comm);
  MPI_Comm_free(&node);
  if (g.comm == MPI_COMM_NULL) return g;

  const RegressionView v = movral1_regression_view(a);
  const double block_bytes = SemGram_bytes(&v);

  int part = 0, processes = 1;
  MPI_Comm_rank(g.comm, &part);
  MPI_Comm_size(g.comm, &processes);
  // Without room for the window the node's processes build their own rows.
  const bool room =
      wanted && (processes == 1 || part != 0 || backing_has_room(static_cast<uint64_t>(block_bytes)));
  int mine = room ? 1 : 0, all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, g.comm);
  if (all == 0) return g;
  if (processes == 1) {
    g.gram = SemGram_new(&v, threads);
    return g;
  }
  const MPI_Aint bytes = part == 0 ? static_cast<MPI_Aint>(block_bytes) : 0;
  double *block = nullptr;
  MPI_Win_allocate_shared(bytes, sizeof(double), MPI_INFO_NULL, g.comm, &block, &g.win);
  MPI_Aint size = 0;
  int unit = 0;
  MPI_Win_shared_query(g.win, 0, &size, &unit, &block);
  g.gram = SemGram_place(&v, block);
  int placed = g.gram != nullptr ? 1 : 0, everywhere = 0;
  MPI_Allreduce(&placed, &everywhere, 1, MPI_INT, MPI_MIN, g.comm);
  if (everywhere == 0) {
    movral1_node_gram_delete(&g);
    return g;
  }
  fill_together(&v, g, threads);
  return g;
}

void movral1_node_gram_delete(NodeGram *g) {
  SemGram_delete(g->gram);
  g->gram = nullptr;
  if (g->win != MPI_WIN_NULL) MPI_Win_free(&g->win);
  if (g->comm != MPI_COMM_NULL) MPI_Comm_free(&g->comm);
}
