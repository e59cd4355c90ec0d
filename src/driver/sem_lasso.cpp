#include "driver/sem_lasso.h"

#include <mpi.h>

#include <cstdint>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "driver/args.h"
#include "driver/csml_output.h"
#include "driver/memory_plan.h"
#include "driver/node_gram.h"
#include "driver/output_setup.h"
#include "driver/regression_args.h"
#include "driver/result_files.h"
#include "regression/buffer.h"
#include "regression/lasso.h"
#include "regression/prepare.h"

namespace {

// Whether the run holds a B store for the reduce to fill: the planner's one rule.
bool fills_B_store(const Args *a) { return movral1_B_row_doubles(a, MethodKind::plain) > 0; }

// The result block: pos_y and one coefficient per parent at most.
int result_bytes(const Args *a) { return movral1_result_bytes(static_cast<int64_t>(a->x_list->size) + 1); }

// What one run of the method shares between the balancer's callbacks, handed to
// them as the balancer's data.
struct SemRun {
  Args *a;
  // What the regressions read of a.
  RegressionView view;
  // The parent genes' Gram matrix this process reads (its own or its node's), when
  // it computes regressions, the matrix pays and the memory plan has room for it.
  SemGram *gram;
  // Targets whose coefficients reached the B store in this run (root only; the
  // reduce runs one result at a time).
  long rows_reduced;
};

}  // namespace

void *movral1_sem_lasso_slave(MRQ_DLB_Task *t, void *data, void *buffer, int *size) {
  const SemRun *run = static_cast<const SemRun *>(data);
  const Args *a = run->a;
  const SemGram *shared_gram = run->gram;
  Buffer *b = static_cast<Buffer *>(buffer);
  int v = MRQ_DLB_get_task_verbose(t);
  double *r = b->result;
  int y = MRQ_DLB_get_int(t, 0);
  movra::log_at(v, 0, "Task: y = %d\n", y + 1);
  int p = 0;
  const double n_eff = static_cast<double>(a->n);
  int pos_y;
  if (shared_gram != nullptr) {
    pos_y = prepare_sem_gram(&run->view, shared_gram, b, y, &p);
    const LassoGram gram{shared_gram->C, shared_gram->q, b->columns};
    LassoProblem problem = Buffer_problem(b, a->n, p, n_eff);
    problem.gram = &gram;
    lasso_select(problem, Buffer_lasso(b), {r + 1, nullptr, nullptr});
  } else {
    pos_y = prepare_sem_data(&run->view, b, y, &p);
    lasso_select(Buffer_problem(b, a->n, p, n_eff), Buffer_lasso(b), {r + 1, nullptr, nullptr});
  }
  r[0] = pos_y;
  if (a->list_fp != nullptr) {
#pragma omp critical
    movral1_write_sem_records(a->list_fp, a->x_list, y, pos_y, r + 1);
  }
  *size = fills_B_store(a) ? result_bytes(a) : 0;
  return r;
}

int movral1_sem_lasso_reduce(MRQ_DLB_Task *t, void *data, void *result, int size) {
  SemRun *run = static_cast<SemRun *>(data);
  Args *a = run->a;
  const double *r = static_cast<const double *>(result);
  if (size != result_bytes(a))
    MRQ_fatal("FATAL ERROR: semlasso result of %d bytes; %d expected.\n", size, result_bytes(a));
  int yi = MRQ_DLB_get_index(t, 0);
  int pos_y = static_cast<int>(r[0]);
  movral1_expand_columns(static_cast<int>(a->x_list->size), pos_y, -1, r + 1, a->B[yi], 1);
  ++run->rows_reduced;
  return 0;
}

void movral1_sem_lasso(Args *a) {
  int mpi_size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &mpi_size);
  movral1_check_list_options(a, mpi_size, false);
  movral1_set_up_outputs(a, true);

  movra::log_line("Structural Equation Modeling with lasso mode (semlasso) started.\n");
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, a->verbose);
  MRQ_DLB_set_dryrun(d, a->dryrun);
  MRQ_DLB_add_param_IntArray(d, a->y_list);
  MRQ_DLB_set_slave(d, movral1_sem_lasso_slave);
  MRQ_DLB_set_buffer(
      d, [](int thread, void *data) -> void * { return Buffer_new(thread, static_cast<SemRun *>(data)->a); });
  MRQ_DLB_set_buffer_delete(d, [](void *work, void *) { Buffer_delete(static_cast<Buffer *>(work)); });
  if (fills_B_store(a)) MRQ_DLB_set_reduce(d, 0, movral1_sem_lasso_reduce);
  if (a->list_prefix != nullptr) movral1_prepare_out_list(a, d);

  const int threads = movral1_run_threads();
  const MemoryPlan plan = movral1_plan_method_memory(a, MethodKind::plain, threads);
  NodeGram node_gram = movral1_node_gram_new(a, plan, movral1_rank_computes(a), threads);
  SemRun run{a, movral1_regression_view(a), node_gram.gram, 0};
  MRQ_DLB_set_data(d, &run);
  MRQ_DLB_exec(d);
  movral1_node_gram_delete(&node_gram);
  a->total_tasks += MRQ_DLB_total_task(d);
  movral1_finish_out_list(a, MRQ_DLB_get_MPI_rank(d), false);

  if (MRQ_DLB_is_root(d)) {
    if (fills_B_store(a) && !a->dryrun && run.rows_reduced != static_cast<long>(a->y_list->size)) {
      movra::log_line("WARNING: Coefficients of %ld of %zu targets were gathered.\n", run.rows_reduced,
                      a->y_list->size);
    }
    if (a->B_prefix != nullptr)
      movral1_output_B(a->B, a->y_list, 1, static_cast<int>(a->x_list->size), a->B_prefix,
                       a->B_names != 0 ? a->D : nullptr);
    if (a->csml_file != nullptr) movral1_output_CSML(a->B, a->y_list, a->x_list, a->csml_file, a->D);
  }
  MRQ_DLB_delete(d);
}
