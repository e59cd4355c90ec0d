#include "core/mpi_start.h"

#include <mpi.h>

#include <cstdlib>

#include "core/log.h"

namespace {

// Variables that mpirun, srun and the PMI and PMIx servers set in the processes they start.
constexpr const char *kLauncherVariables[] = {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK",   "PMI_RANK", "PMI_SIZE",
                                              "SLURM_STEP_ID",        "SLURM_PROCID"};

// A process no launcher started is its own job: no daemon to spawn and wait for, the self
// transport, and the ob1 messaging layer, which does not probe the network libraries (the
// default selection opens and queries each of them, hundreds of milliseconds here). Such a
// process needs no session folder; without one, runs started at once on one machine do not
// share the isolated job's one folder name and remove it under each other.
constexpr const char *kLocalStartParameters[][2] = {
    {"OMPI_MCA_ess_singleton_isolated", "1"},
    {"OMPI_MCA_pml", "ob1"},
    {"OMPI_MCA_btl", "self"},
    {"OMPI_MCA_orte_create_session_dirs", "0"},
};

bool launched() {
  for (const char *name : kLauncherVariables)
    if (std::getenv(name) != nullptr) return true;
  return false;
}

// Sets the local-start parameters the environment does not hold yet, unless a launcher
// started this process.
void set_local_start() {
  if (launched()) return;
  for (const auto &[name, value] : kLocalStartParameters) setenv(name, value, 0);
}

}  // namespace

void MRQ_MPI_start(int *argc, char ***argv, int *size, int *rank) {
  set_local_start();
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  MPI_Comm_size(MPI_COMM_WORLD, size);
  MPI_Comm_rank(MPI_COMM_WORLD, rank);
  if (provided < MPI_THREAD_SERIALIZED)
    MRQ_fatal("FATAL ERROR: The MPI library provides thread support level %d, below MPI_THREAD_SERIALIZED.\n",
              provided);
}
