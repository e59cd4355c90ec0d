#include "core/mpi_start.h"

#include <mpi.h>

#include "core/log.h"

void MRQ_MPI_start(int *argc, char ***argv, int *size, int *rank) {
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  MPI_Comm_size(MPI_COMM_WORLD, size);
  MPI_Comm_rank(MPI_COMM_WORLD, rank);
  if (provided < MPI_THREAD_SERIALIZED)
    MRQ_fatal("FATAL ERROR: The MPI library provides thread support level %d, below MPI_THREAD_SERIALIZED.\n",
              provided);
}
