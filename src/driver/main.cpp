#include <malloc.h>
#include <mpi.h>

#include <cstdio>

#include "core/log.h"
#include "core/mpi_start.h"
#include "core/out_of_memory.h"
#include "core/timer.h"
#include "driver/args.h"
#include "driver/driver.h"
#include "driver/memory_plan.h"
#include "driver/node_gram.h"
#include "driver/validation.h"

int main(int argc, char **argv) {
  MRQ_Timer *run_timer = MRQ_Timer_new();
  MRQ_Timer_start(run_timer);
  MRQ_init();
  // Every thread allocates from the one main heap: a heap of its own would reserve
  // 64 MiB of address space per thread, which no memory plan can count on. The
  // computing threads allocate only their workspaces, so they do not contend.
  mallopt(M_ARENA_MAX, 1);

  int size = 1, rank = 0;
  MRQ_MPI_start(&argc, &argv, &size, &rank);
  movra::set_out_of_memory_handler();
  movra::set_run_step("reading the options");
  Args *a = Args_parse(argc, argv);
  movra::log_line("Movra-L1  ver. %s\n", MOVRAL1_VERSION);
  movra::log_line("MPI size = %d,  MPI rank = %d\n", size, rank);
  check_args(a);
  // With three processes or more, "semlasso" may share the Gram matrix on a node.
  if (size > 2 && movral1_method_kind(a) == MethodKind::plain) movral1_window_directory();

  if (rank == 0) {
    read_input_files(a, &a->D, &a->Z, &a->x_list, &a->y_list, &a->z_list);
    movral1_prepare_root(a, a->D, a->Z);
  }
  movral1_broadcast_data(a, rank);

  if (a->v1 && a->v2) validate_results(a);
  movral1_dispatch(a);
  // Rank 0 writes the result files after the method's balancer runs. The other
  // ranks wait for it here: a failure there ends the job through MPI_Abort,
  // which can hang the launcher when it meets ranks already in MPI_Finalize.
  MPI_Barrier(MPI_COMM_WORLD);

  movral1_print_closing_lines(a, MRQ_Timer_get(run_timer));
  MRQ_Timer_delete(run_timer);
  MPI_Finalize();
  return Args_close_log(a);
}
