// MRQ_Graph_Bcast under mpirun: from every root, every other rank ends with a
// graph equal to the root's (node count, parent lists in order, repeats kept),
// carrying the parent-list kind's tag and slots; int pieces of a chunked
// broadcast arrive whole. Exit status 0 when every rank agrees.
#include <mpi.h>

#include <cstdio>
#include <string>

#include "core/array_transfer.h"
#include "core/log.h"
#include "core/type_table.h"
#include "network/graph.h"

namespace {

int rank = 0, nprocs = 1, failures = 0;

void check(bool ok, const std::string &what) {
  if (ok) return;
  failures++;
  fprintf(stderr, "rank %d: %s\n", rank, what.c_str());
}

// The same graph on every rank; seed varies it per root. Repeats, a self-loop
// and an empty list included.
MRQ_Graph *sample_graph(size_t n, int seed) {
  MRQ_Graph *g = MRQ_Graph_new(n);
  for (size_t to = 1; to < n; to++)
    for (size_t k = 0; k < (to * 7 + static_cast<size_t>(seed)) % 5; k++)
      MRQ_Graph_add_edge(g, static_cast<int>((to * 3 + k * static_cast<size_t>(seed + 1)) % n),
                         static_cast<int>(to));
  if (n > 2) MRQ_Graph_add_edge(g, 2, 2);
  return g;
}

void compare(const MRQ_Graph *got, const MRQ_Graph *want, const std::string &where) {
  check(got->type == MRQ_TYPE_Graph, where + ": type tag");
  check(got->n == want->n, where + ": node count");
  if (got->n != want->n) return;
  GraphI *gi = const_cast<MRQ_Graph *>(got);
  check(gi->num_nodes(gi) == static_cast<int>(want->n), where + ": num_nodes slot");
  for (size_t i = 0; i < want->n; i++) {
    const MRQ_IntArray *a = MRQ_Graph_parents(got, static_cast<int>(i));
    const MRQ_IntArray *b = MRQ_Graph_parents(want, static_cast<int>(i));
    check(MRQ_IntArray_equal(a, b) == 1, where + ": parents of " + std::to_string(i));
    for (size_t k = 0; k < b->size; k++)
      check(gi->check_edge(gi, b->data[k], static_cast<int>(i)) == 1, where + ": check_edge slot");
  }
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  MPI_Init(&argc, &argv);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &nprocs);
  for (int root = 0; root < nprocs; root++) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{9}, size_t{300}}) {
      const std::string where = "root " + std::to_string(root) + " n " + std::to_string(n);
      MRQ_Graph *want = sample_graph(n, root);
      MRQ_Graph *g = rank == root ? sample_graph(n, root) : nullptr;
      MRQ_Graph *sent = g;
      MRQ_Graph_Bcast(&g, root, MPI_COMM_WORLD);
      if (rank == root) check(g == sent, where + ": the root keeps its graph");
      compare(g, want, where);
      MRQ_Graph_delete(g);
      MRQ_Graph_delete(want);
    }
  }
  int total = 0;
  MPI_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  if (rank == 0) printf(total == 0 ? "PASSED: %d ranks\n" : "FAILED\n", nprocs);
  MPI_Finalize();
  return total == 0 ? 0 : 1;
}
