// Starting MPI for a process whose OpenMP threads call MPI one at a time (under the
// process's critical section).
#pragma once

// When no launcher (mpirun, srun, a PMI or PMIx server) started this process, first sets the
// Open MPI parameters that keep a one-process start on this host: no daemon, the self
// transport only, no probing of network transports, no session folder. A parameter already in the environment
// is kept, and a launched process keeps the environment it was given. Then MPI_Init_thread
// asking for MPI_THREAD_SERIALIZED; a lower level provided is a FATAL ERROR. argc and argv
// may be NULL. Writes the size and rank of MPI_COMM_WORLD. Collective.
void MRQ_MPI_start(int *argc, char ***argv, int *size, int *rank);
