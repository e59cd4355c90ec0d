/*
 * Fits kernel-weighted lasso regressions in two balancer runs joined by one bandwidth table. The
 * first run spreads its tasks over targets, modulators, bandwidths and, unless fixed, samples, and
 * its reduces narrow the errors down to one bandwidth per pair on the root. The second run hands
 * that table out as task data, so it must follow the first. Its slaves write list records
 * themselves and, with B_prefix, return coefficients that the root folds into the B store. Each
 * run has its own VkpRun record, while a thread's Buffer holds its workspace and result block.
 */
#include "driver/vkp_lasso.h"

#include <mpi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "driver/args.h"
#include "driver/memory_plan.h"
#include "driver/output_setup.h"
#include "driver/result_files.h"
#include "regression/buffer.h"
#include "regression/kernel_weights.h"
#include "regression/lasso.h"
#include "regression/prepare.h"

namespace {

// Kernel weights at or below this are dropped from a regression.
constexpr double kKernelCut = 1e-05;

// What one balancer run of the method shares between its callbacks, handed to
// them as the balancer's data.
struct VkpRun {
  Args *a;
  // Regression results folded into the B store in the final run (root only;
  // reduces run one result at a time).
  long B_results_reduced = 0;
  // For each (target position, sample) of the B store, the modulator position whose
  // coefficients it holds, -1 before any. A target's row holds one sample line per
  // modulator run; the last modulator of the list wins, whatever order the results
  // arrive in, so the files do not depend on the number of processes and threads.
  std::vector<int> B_modulator_of{};
};

// List lengths of targets, modulators and parents. The bandwidth table has py * pz cells, with the
// pair (yi, zi) at yi * pz + zi.
int py_of(const Args *a) { return static_cast<int>(a->y_list->size); }
int pz_of(const Args *a) { return static_cast<int>(a->z_list->size); }
int px_of(const Args *a) { return static_cast<int>(a->x_list->size); }

// Zx holds n sample values per modulator, row after row. The offset is widened first because it
// can pass the int range: z = 50000 with n = 50000 gives 2500000000.
const double *modulator_row(const Args *a, int z) { return a->Zx + static_cast<int64_t>(z) * a->n; }

// The modulator values stand for genes of the expression data when no
// modulator data file is given; a target is then never modulated by itself.
bool is_self_modulated(const Args *a, int y, int z) { return a->Z_file == nullptr && y == z; }

// Prediction of the left-out sample mui by the selected model: its m active
// columns' coefficients times the parents' standardised values at mui.
double predict_left_out(const Args *a, const Buffer *b, int m, int pos_y, int pos_z, int mui) {
  // best_active lists column numbers and best_beta is indexed by column, not by k: with m = 2 and
  // active columns {4, 0} the sum uses best_beta[4] and best_beta[0]. Columns skip the target's
  // and the modulator's own positions, so each one is mapped back to a parent position before its
  // gene is looked up. An empty model predicts 0.0.
  double pred = 0.0;
  for (int k = 0; k < m; ++k) {
    int c = b->best_active[k];
    int gene = a->x_list->data[movral1_column_position(c, pos_y, pos_z)];
    pred += b->best_beta[c] * a->Dx[static_cast<int64_t>(gene) * a->n + mui];
  }
  return pred;
}

// For the root only, since run_cross_validation allocates the table there alone. A dry run prints
// just the heading.
void print_selected_h(const Args *a) {
  int pz = pz_of(a);
  fprintf(MOVRA_ERR, "Selected H:\n");
  if (!a->dryrun)
    for (int yi = 0; yi < py_of(a); ++yi)
      for (int zi = 0; zi < pz; ++zi)
        fprintf(MOVRA_ERR, "y = %d, z = %d, h = %f\n", a->y_list->data[yi] + 1, a->z_list->data[zi] + 1,
                a->selected_h[static_cast<int64_t>(yi) * pz + zi]);
  fprintf(MOVRA_ERR, "\n");
}

// A valid bandwidth is above 0, so a table element still 0.0 was never reduced.
void warn_unselected_pairs(const Args *a) {
  int64_t cells = static_cast<int64_t>(py_of(a)) * pz_of(a);
  int64_t missing = 0;
  for (int64_t k = 0; k < cells; ++k)
    if (a->selected_h[k] == 0.0) ++missing;
  if (missing > 0) {
    movra::log_line("WARNING: No bandwidth was selected for %lld of %lld (target, modulator) pairs.\n",
                    static_cast<long long>(missing), static_cast<long long>(cells));
  }
}

// Each computing thread's workspace, made for the run's settings and freed when
// the thread has no more tasks.
void set_workspaces(MRQ_DLB *d) {
  // The callback casts the balancer's data to VkpRun, so a run that uses these workspaces must
  // hand over that record with MRQ_DLB_set_data.
  MRQ_DLB_set_buffer(
      d, [](int thread, void *data) -> void * { return Buffer_new(thread, static_cast<VkpRun *>(data)->a); });
  MRQ_DLB_set_buffer_delete(d, [](void *work, void *) { Buffer_delete(static_cast<Buffer *>(work)); });
}

// Fills a->selected_h on the root. The table outlives this function because run_final distributes
// it.
void run_cross_validation(VkpRun *run) {
  Args *a = run->a;
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, a->verbose);
  MRQ_DLB_set_dryrun(d, a->dryrun);
  int64_t cells = static_cast<int64_t>(py_of(a)) * pz_of(a);
  if (MRQ_DLB_is_root(d)) {
    // Zeroed so that warn_unselected_pairs can tell a cell that no reduce has written.
    a->selected_h = static_cast<double *>(calloc(cells > 0 ? cells : 1, sizeof(double)));
    if (a->selected_h == nullptr)
      MRQ_fatal("ERROR: Cannot allocate the bandwidth table of %lld pairs.\n", static_cast<long long>(cells));
    movra::log_at(a->verbose, 1, "|H| = %zu\n", static_cast<size_t>(cells));
  }
  // The order of these calls fixes the parameter numbers that the slave and the reduces use: 0
  // target, 1 modulator, 2 bandwidth, 3 sample. With fix_cv_mui there is no parameter 3, and one
  // task loops over the samples itself.
  MRQ_DLB_add_param_IntArray(d, a->y_list);
  MRQ_DLB_add_param_IntArray(d, a->z_list);
  MRQ_DLB_add_param_DoubleArray(d, a->H);
  if (!a->fix_cv_mui) MRQ_DLB_add_param_int_range(d, 0, a->n - 1);
  MRQ_DLB_set_slave(d, movral1_vkp_lasso_slave_cv);
  MRQ_DLB_set_data(d, run);
  set_workspaces(d);
  // The reduces work from the innermost level outwards: level 3 averages the squared errors over
  // the samples, level 2 keeps the bandwidth of least error, and level 1 stores it for the pair.
  // With fix_cv_mui the slave has already combined the samples, so level 3 is not installed.
  if (!a->fix_cv_mui) MRQ_DLB_set_reduce(d, 3, MRQ_DLB_REDUCE_DOUBLE_MEAN);
  MRQ_DLB_set_reduce(d, 2, MRQ_DLB_REDUCE_DOUBLE_MINPARAM);
  MRQ_DLB_set_reduce(d, 1, movral1_vkp_lasso_reduce_cv);
  MRQ_DLB_exec(d);
  a->total_tasks += MRQ_DLB_total_task(d);

  movra::log_line("\nCross validation finished. Start to calculate the final results.\n\n");
  if (MRQ_DLB_is_root(d)) {
    if (!a->dryrun) warn_unselected_pairs(a);
    if (a->verbose >= 1) print_selected_h(a);
  }
  MRQ_DLB_delete(d);
}

// Needs the finished bandwidth table on the root; the other ranks pass null and their tasks
// receive the bandwidths from the balancer.
void run_final(VkpRun *run) {
  Args *a = run->a;
  MRQ_DLB *d = MRQ_DLB_new();
  MRQ_DLB_set_verbose(d, a->verbose);
  MRQ_DLB_set_dryrun(d, a->dryrun);
  if (a->list_prefix != nullptr) movral1_prepare_out_list(a, d);
  double *table = MRQ_DLB_is_root(d) ? a->selected_h : nullptr;
  int py = py_of(a), pz = pz_of(a);
  if (a->fix_final_z) {
    // One item is a target's whole row of pz bandwidths, so a task covers all modulators of that
    // target. The other branch makes each single bandwidth an item.
    MRQ_DLB_add_data(d, table, py, static_cast<size_t>(pz) * sizeof(double));
  } else {
    int64_t cells = static_cast<int64_t>(py) * pz;
    // The item count is passed to the balancer as an int, so a larger table must stop here before
    // the cast cuts it short.
    if (cells > INT32_MAX)
      MRQ_fatal("ERROR: Too many (target, modulator) pairs: %lld\n", static_cast<long long>(cells));
    MRQ_DLB_add_data(d, table, static_cast<int>(cells), sizeof(double));
  }
  // The table item is parameter 0 of this run, which makes the sample parameter 1.
  if (!a->fix_final_mui) MRQ_DLB_add_param_int_range(d, 0, a->n - 1);
  MRQ_DLB_set_slave(d, movral1_vkp_lasso_slave_final);
  MRQ_DLB_set_data(d, run);
  set_workspaces(d);
  if (a->B_prefix != nullptr) MRQ_DLB_set_reduce(d, 1, movral1_vkp_lasso_reduce_final);

  // Must be in place before the run starts, because the reduce indexes it by target position and
  // sample.
  if (MRQ_DLB_is_root(d) && a->B_prefix != nullptr)
    run->B_modulator_of.assign(static_cast<size_t>(py) * static_cast<size_t>(a->n), -1);
  MRQ_DLB_exec(d);
  a->total_tasks += MRQ_DLB_total_task(d);
  movral1_finish_out_list(a, MRQ_DLB_get_MPI_rank(d), true);

  if (MRQ_DLB_is_root(d) && a->B_prefix != nullptr) {
    // Self-modulated pairs and results that lose to a later modulator are reduced and counted too,
    // so the full product is expected: 2 targets, 3 modulators and 10 samples give 60.
    int64_t expected = static_cast<int64_t>(py) * pz * a->n;
    if (!a->dryrun && run->B_results_reduced != expected) {
      movra::log_line("WARNING: Coefficients of %ld of %lld regressions were gathered.\n",
                      run->B_results_reduced, static_cast<long long>(expected));
    }
    movral1_output_B(a->B, a->y_list, a->n, px_of(a), a->B_prefix, a->B_names != 0 ? a->D : nullptr);
  }
  MRQ_DLB_delete(d);
}

}  // namespace

// For each left-out sample it weights the samples by the kernel, fits the lasso, predicts the
// target's value at that sample and adds the squared error to r[0].
void *movral1_vkp_lasso_slave_cv(MRQ_DLB_Task *t, void *data, void *buffer, int *size) {
  Args *a = static_cast<VkpRun *>(data)->a;
  Buffer *b = static_cast<Buffer *>(buffer);
  int v = MRQ_DLB_get_task_verbose(t);
  movra::log_at(v, 1, "movral1_vkp_lasso_slave_cv() called. [task id = %d]\n", MRQ_DLB_get_task_id(t));
  double *r = b->result;
  int y = MRQ_DLB_get_int(t, 0);
  int z = MRQ_DLB_get_int(t, 1);
  double h = MRQ_DLB_get_double(t, 2);
  int first = 0, end = 0;
  if (a->fix_cv_mui) {
    end = a->cv_samples != nullptr ? static_cast<int>(a->cv_samples->size) : a->n;
  } else {
    first = MRQ_DLB_get_int(t, 3);
    end = first + 1;
  }
  *size = static_cast<int>(sizeof(double));
  // A self-modulated pair returns this 0.0 for each bandwidth, so the pair still goes through the
  // reduces like the others.
  r[0] = 0.0;
  if (is_self_modulated(a, y, z)) {
    movra::log_at(v, 0, "  y == z. Skip this parameter set.\n");
    return r;
  }
  for (int s = first; s < end; ++s) {
    movra::log_at(v, 0, "Task: y = %d, z = %d, h = %f, mui = %d\n", y + 1, z + 1, h, s + 1);
    int mui = a->cv_samples != nullptr ? a->cv_samples->data[s] : s;
    int count = 0;
    Gaussian_kernel_cv(mui, h, kKernelCut, a->n, a->q, modulator_row(a, z), &count, b->idx, b->w);
    int p = 0;
    double wsum = 0.0;
    // left_out names the parent positions of the target and the modulator that get no column, not
    // the left-out sample. Both are needed later to map columns back to genes.
    auto left_out = prepare_vkp_data(a, b, count, y, z, &p, &wsum);
    movra::log_at(v, 1, "Calling the main routine. [num = %d, p = %d]\n", count, p);
    int m = 0;
    // wsum goes where semlasso passes its sample count. The selected coefficients, the active
    // columns and their number m come back for the prediction below.
    lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {b->best_beta, b->best_active, &m});
    double e = a->Dx[static_cast<int64_t>(y) * a->n + mui] -
               predict_left_out(a, b, m, left_out.pos_y, left_out.pos_z, mui);
    r[0] += e * e;
    movra::log_at(v, 1, "  Finished.\n");
  }
  // The divisor is the same for each bandwidth of a pair, so it scales the errors without changing
  // which one is least.
  if (a->fix_cv_mui) r[0] /= a->n;
  movra::log_at(v, 1, " err = %f\n", r[0]);
  return r;
}

int movral1_vkp_lasso_reduce_cv(MRQ_DLB_Task *t, void *data, void *result, int size) {
  Args *a = static_cast<VkpRun *>(data)->a;
  if (size < static_cast<int>(sizeof(double)))
    MRQ_fatal("FATAL ERROR: Bandwidth result of %d bytes; 8 expected.\n", size);
  double h;
  memcpy(&h, result, sizeof h);
  movra::log_at(a->verbose, 1, "movral1_vkp_lasso_reduce_cv2() called. [task id = %d]\n",
                MRQ_DLB_get_task_id(t));
  int yi = 0, zi = 0;
  int y = MRQ_DLB_get_int_index(t, 0, &yi);
  int z = MRQ_DLB_get_int_index(t, 1, &zi);
  // The same layout that run_final splits into items: with pz = 3, target position 2 and modulator
  // position 1 give cell 7.
  int k = yi * pz_of(a) + zi;
  movra::log_line("  y = %d, z = %d, h = %f, H_idx = %d\n", y + 1, z + 1, h, k);
  a->selected_h[k] = h;
  return 0;
}

// Works out its ranges of modulators and samples from the kind of task, then runs one regression
// per combination. Each regression overwrites the result block, so list output is written or
// gathered inside the loops.
void *movral1_vkp_lasso_slave_final(MRQ_DLB_Task *t, void *data, void *buffer, int *size) {
  Args *a = static_cast<VkpRun *>(data)->a;
  Buffer *b = static_cast<Buffer *>(buffer);
  int v = MRQ_DLB_get_task_verbose(t);
  movra::log_at(v, 1, "movral1_vkp_lasso_slave_final() called. [task id = %d]\n", MRQ_DLB_get_task_id(t));
  double *r = b->result;
  int pz = pz_of(a);
  const unsigned char *row = nullptr;
  double h = 0.0;
  int yi = 0, z_first = 0, z_end = 0;
  if (a->fix_final_z) {
    void *p = nullptr;
    MRQ_DLB_get_data_ptr_index(t, 0, pz * static_cast<int>(sizeof(double)), &p, &yi);
    row = static_cast<const unsigned char *>(p);
    z_end = pz;
  } else {
    int k = 0;
    MRQ_DLB_get_data_index(t, 0, sizeof(double), &h, &k);
    // Undoes the table layout: with pz = 3, item 7 is target position 2 and modulator position 1.
    yi = k / pz;
    z_first = k % pz;
    z_end = z_first + 1;
  }
  int y = a->y_list->data[yi];
  movra::log_at(v, 1, "fix_final_z=%d, y_idx=%d, z_idx=%d, nz=%d\n", a->fix_final_z, yi, z_first, z_end);
  int s_first = 0, s_end = 0;
  if (a->fix_final_mui) {
    s_end = a->final_samples != nullptr ? static_cast<int>(a->final_samples->size) : a->n;
  } else {
    s_first = MRQ_DLB_get_int(t, 1);
    s_end = s_first + 1;
  }
  for (int zi = z_first; zi < z_end; ++zi) {
    int z = a->z_list->data[zi];
    // The row arrives as plain bytes, and copying the double out makes no demand on its alignment.
    if (row != nullptr) memcpy(&h, row + static_cast<size_t>(zi) * sizeof(double), sizeof h);
    // List type 3 collects all samples of one modulator before writing, so the arrays must be
    // emptied for each modulator or its block would repeat the previous one's entries.
    if (a->list_type == 3) {
      MRQ_IntArray_clear(b->list_parents);
      MRQ_DoubleArray_clear(b->list_coefs);
      MRQ_IntArray_clear(b->list_starts);
    }
    if (is_self_modulated(a, y, z)) {
      movra::log_at(v, 0, "  y == z. Skip this parameter set.\n");
      // The coefficients after these two values are not written for such a pair, so they must not
      // be read; the reduce recognises the pair by itself and stores zeros. No list record is
      // written either.
      r[0] = r[1] = -1.0;
      continue;
    }
    for (int s = s_first; s < s_end; ++s) {
      movra::log_at(v, 0, "Task: y_idx = %d, y = %d, z = %d, h = %f, mui = %d\n", yi, y + 1, z + 1, h, s + 1);
      int mui = a->final_samples != nullptr ? a->final_samples->data[s] : s;
      int count = 0;
      Gaussian_kernel(mui, h, kKernelCut, a->n, a->q, modulator_row(a, z), &count, b->idx, b->w);
      int p = 0;
      double wsum = 0.0;
      auto left_out = prepare_vkp_data(a, b, count, y, z, &p, &wsum);
      r[0] = left_out.pos_y;
      r[1] = left_out.pos_z;
      movra::log_at(v, 1, "Calling the main routine. [num = %d, p = %d]\n", count, p);
      // The coefficients go straight into the result block behind the two positions, so nothing is
      // copied before the return.
      lasso_select(Buffer_problem(b, count, p, wsum), Buffer_lasso(b), {r + 2, nullptr, nullptr});
      if (a->list_type == 3)
        movral1_gather_list_block(a->x_list, left_out.pos_y, left_out.pos_z, r + 2, b->list_parents,
                                  b->list_coefs, b->list_starts);
      if (a->list_fp != nullptr && a->list_type != 3) {
        // The flushed log line goes before the lock, which the balancer's reduce shares.
        movra::log_at(v, 0, "Outputting to the list file.\n");
#pragma omp critical
        movral1_write_vkp_records(a->list_fp, a->list_type, a->x_list, mui, y, z, left_out.pos_y,
                                  left_out.pos_z, r + 2);
      }
    }
    // One lock per modulator covers the whole block, which keeps lines of other threads out of it.
    if (a->list_fp != nullptr && a->list_type == 3) {
#pragma omp critical
      movral1_write_list_block(a->list_fp, y, z, b->list_parents, b->list_coefs, b->list_starts);
    }
  }
  *size = a->B_prefix != nullptr ? movral1_result_bytes(px_of(a) + 2) : 0;
  return r;
}

int movral1_vkp_lasso_reduce_final(MRQ_DLB_Task *t, void *data, void *result, int size) {
  VkpRun *run = static_cast<VkpRun *>(data);
  Args *a = run->a;
  int px = px_of(a);
  if (size != movral1_result_bytes(px + 2))
    MRQ_fatal("FATAL ERROR: vkplasso result of %d bytes; %d expected.\n", size, movral1_result_bytes(px + 2));
  const double *r = static_cast<const double *>(result);
  movra::log_at(MRQ_DLB_get_task_verbose(t), 1, "movral1_vkp_lasso_reduce_final() called.\n");
  int pz = pz_of(a);
  int k = MRQ_DLB_get_index(t, 0);
  int yi = k / pz, zi = k % pz;
  int y = a->y_list->data[yi], z = a->z_list->data[zi];
  int mui = MRQ_DLB_get_int(t, 1);
  int pos_y = static_cast<int>(r[0]);
  int pos_z = static_cast<int>(r[1]);
  movra::log_line("  y_idx = %d, z_idx = %d, mui = %d, xP = %d, pos1 = %d\n", yi, zi, mui, px, pos_y);
  // Counted before the test below, so results that are dropped still count as gathered.
  ++run->B_results_reduced;
  int &holder =
      run->B_modulator_of[static_cast<size_t>(yi) * static_cast<size_t>(a->n) + static_cast<size_t>(mui)];
  // If modulators 2, 0 and 1 arrive in that order, 2 is stored and the other two are dropped; in
  // the order 0, 1, 2 each one overwrites the last. Both end with modulator 2.
  if (zi < holder) return 0;
  holder = zi;
  // Coefficients of one sample lie n apart in the target's row: with n = 10 and mui = 3, parent 2
  // goes to element 2 * 10 + 3 = 23.
  double *out = a->B[yi] + mui;
  if (is_self_modulated(a, y, z)) {
    // Zeros are written rather than skipped, because an earlier modulator may already have filled
    // this sample's line.
    for (int j = 0; j < px; ++j) out[static_cast<int64_t>(j) * a->n] = 0.0;
  } else {
    movral1_expand_columns(px, pos_y, pos_z, r + 2, out, a->n);
  }
  return 0;
}

void movral1_vkp_lasso(Args *a) {
  int mpi_size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &mpi_size);
  movral1_check_list_options(a, mpi_size, true);
  // Before the cross-validation, although the list files are opened only for
  // the final run: a run refused there would have computed for nothing.
  movral1_set_up_outputs(a, false);

  fprintf(MOVRA_ERR, "Kestrin with lasso mode (vkplasso) started.\n");
  fprintf(MOVRA_ERR, "H = {");
  MRQ_DoubleArray_fprint(a->H, MOVRA_ERR);
  fprintf(MOVRA_ERR, "}\n");
  if (a->start_id != -1) movra::log_line("Start ID = %d\n", a->start_id);
  movral1_plan_method_memory(a, MethodKind::kernel_weighted, movral1_run_threads());
  // Separate records let the final run start with a zero result count and an empty modulator
  // table; the bandwidths pass between the runs through a.
  VkpRun cross_validation{a};
  run_cross_validation(&cross_validation);
  VkpRun final_run{a};
  run_final(&final_run);
}
