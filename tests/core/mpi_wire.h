// Support of the MPI test programs that check a wire sequence: MPI_Bcast is
// intercepted through the profiling interface to record the datatype and count
// of every broadcast, and the programs share their start and their end (every
// rank's failures summed; exit status 0 when there are none). The header
// defines MPI_Bcast: include it in one source file of a program only.
#pragma once

#include <mpi.h>

#include <cstdio>
#include <vector>

#include "core/log.h"

namespace mpi_wire {

struct WireCall {
  MPI_Datatype type;
  int count;
  bool operator==(const WireCall &o) const { return type == o.type && count == o.count; }
};

// The broadcasts since the last wire.clear().
inline std::vector<WireCall> wire;
inline int rank = 0, nprocs = 1, failures = 0;

// MRQ_init, MPI_Init, then rank and nprocs of MPI_COMM_WORLD.
inline void start(int *argc, char ***argv) {
  MRQ_init();
  MPI_Init(argc, argv);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &nprocs);
}

// Sums the failures of every rank, reports them on rank 0, finalises MPI and
// gives the exit status.
inline int finish() {
  int total = 0;
  PMPI_Allreduce(&failures, &total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  if (rank == 0) fprintf(stderr, "%d check(s) failed over %d rank(s)\n", total, nprocs);
  MPI_Finalize();
  return total == 0 ? 0 : 1;
}

}  // namespace mpi_wire

extern "C" int MPI_Bcast(void *buffer, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  mpi_wire::wire.push_back({type, count});
  return PMPI_Bcast(buffer, count, type, root, comm);
}
