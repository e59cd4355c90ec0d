// Starting MPI for a process whose OpenMP threads call MPI one at a time (under the
// process's critical section).
#pragma once

// MPI_Init_thread asking for MPI_THREAD_SERIALIZED; a lower level provided is a FATAL
// ERROR. argc and argv may be NULL. Writes the size and rank of MPI_COMM_WORLD.
// Collective.
void MRQ_MPI_start(int *argc, char ***argv, int *size, int *rank);
