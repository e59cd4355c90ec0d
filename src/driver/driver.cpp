/*
 * Carries the Args record through a run: option checks, reading, preparation on rank 0, broadcast,
 * choice of method and closing lines. Reading comes before movral1_prepare_root, which rescales
 * the values in place, and the broadcast comes after it because it sends the rescaled arrays.
 * movral1_fatal_all is for errors that all ranks find alike, since it waits for every rank;
 * MRQ_fatal serves errors that a single process meets.
 */
#include "driver/driver.h"

#include <mpi.h>
#include <omp.h>
#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/array_transfer.h"
#include "core/log.h"
#include "core/memory_limit.h"
#include "core/numeric_arrays.h"
#include "core/out_of_memory.h"
#include "core/timer.h"
#include "data/data.h"
#include "data/edf.h"
#include "data/matrix_reader.h"
#include "driver/memory_plan.h"
#include "driver/sem_lasso.h"
#include "driver/vkp_lasso.h"
#include "regression/normalize.h"

const char *const MOVRAL1_VERSION = "0.7.0";

namespace {

// Case is ignored, so "EDF" and "edf" name the same type, and method names are matched the same
// way in check_args.
bool same_text(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

MRQ_IntArray *new_list() {
  MRQ_IntArray *list = MRQ_IntArray_new();
  if (!list) MRQ_fatal("ERROR: Cannot allocate memory for an index list.\n");
  return list;
}

void append(MRQ_IntArray *list, int v) {
  if (!MRQ_IntArray_add(list, v)) MRQ_fatal("ERROR: Cannot allocate memory for an index list.\n");
}

MRQ_IntArray *all_genes(int p) {
  MRQ_IntArray *list = new_list();
  for (int i = 0; i < p; ++i) append(list, i);
  return list;
}

void print_list(const char *label, MRQ_IntArray *list) {
  fprintf(MOVRA_ERR, "  %s = {", label);
  MRQ_IntArray_fprint(list, MOVRA_ERR);
  fprintf(MOVRA_ERR, "}\n");
}

// One gene list: every gene of d, or the genes named in the list file.
MRQ_IntArray *read_gene_list(const Args *a, MRQ_Data *d, const char *file, int col, const char *all_line,
                             const char *reading_line, const char *count_line, const char *list_label) {
  if (!file) {
    movra::log_line("%s", all_line);
    return all_genes(MRQ_Data_nodes(d));
  }
  movra::log_line(reading_line, file);
  MRQ_IntArray *list = new_list();
  // The column setting counts from 1 and the reader from 0, so the default column 1 is passed as
  // 0.
  MRQ_Data_read_node_set_file(d, list, file, col - 1);
  fprintf(MOVRA_ERR, count_line, static_cast<int>(list->size));
  if (a->verbose >= 1) print_list(list_label, list);
  fflush(MOVRA_ERR);
  // An empty list would make a run that computes nothing and looks successful.
  if (list->size == 0) MRQ_fatal("ERROR: No gene of %s found in the data.\n", file);
  return list;
}

// A sample index file holds 1-based sample numbers, read as a matrix without
// labels or headers; the first p values (p = its data lines) are the numbers.
// Every number must name one of the n samples of the input data.
MRQ_IntArray *read_sample_index_file(const char *path, int n) {
  MRQ_Data *d = MRQ_DataMatrix_read_file_sa(path, "L=0,H=0");
  if (!d) MRQ_fatal("ERROR: Failed to read index file.\n");
  const int64_t count = MRQ_Data_nodes(d);
  const int64_t per_line = MRQ_Data_samples(d);
  // With at least one value per line this is false. It is true when there are lines but no values,
  // for instance 5 > 5 * 0, and so protects both the reads of X and the division by per_line
  // below.
  if (count > count * per_line) MRQ_fatal("ERROR: Failed to read index file.\n");
  MRQ_IntArray *list = new_list();
  for (int64_t k = 0; k < count; ++k) {
    const double v = d->X[k];
    // Truncation toward zero must give 1 .. n; NaN and huge values fail too.
    if (!(v >= 1.0 && v < static_cast<double>(n) + 1.0))
      MRQ_fatal("ERROR: Sample index out of range (1 to %d) at line %lld of %s: %g\n", n,
                static_cast<long long>(k / per_line + 1), path, v);
    // The conversion comes after the range check because casting a double that does not fit an int
    // is undefined. A value of 3.7 is cut to 3 and stored as index 2.
    append(list, static_cast<int>(v) - 1);
  }
  movra::log_line("  %d samples.\n", static_cast<int>(count));
  MRQ_Data_delete(d);
  return list;
}

// Element counts of one MPI message are ints.
void check_broadcast_size(int n, int p, const char *what) {
  // The product is formed in 64 bits: 50000 samples x 50000 genes is 2,500,000,000, above the int
  // limit of 2,147,483,647. Passing this check is what keeps the int products in the MPI_Bcast
  // calls from overflowing.
  if (static_cast<int64_t>(n) * p > INT_MAX)
    movral1_fatal_all(
        "ERROR: The %s data is too large to broadcast: %d samples x %d genes (at most %d values).\n", what, n,
        p, INT_MAX);
}

double *new_values(int64_t count, const char *what) {
  // At least one element is requested, because malloc(0) may return null and would then look like
  // a failure.
  double *values = static_cast<double *>(malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(double)));
  if (!values) MRQ_fatal("ERROR: Cannot allocate memory for the %s data.\n", what);
  return values;
}

// One write, so that under mpirun another rank's line cannot land inside it.
void print_mib(const char *label, uint64_t bytes) {
  fprintf(MOVRA_ERR, "%s%s [MiB].\n", label, movral1_mib_down(bytes).c_str());
  fflush(MOVRA_ERR);
}

// The B store: py row pointers into one zero-filled block of py rows of what the
// method writes per target (movral1_B_row_doubles), or no store at all when no
// result file reads it. The memory line prints what is allocated.
void allocate_result_store(Args *a) {
  const uint64_t py = a->y_list->size;
  const uint64_t row = movral1_B_row_doubles(a, movral1_method_kind(a));
  const uint64_t bytes = movral1_B_store_bytes(py, row);
  // UINT64_MAX is treated as a size that cannot be represented. This test comes before the
  // products below, which rely on it not to wrap.
  if (bytes == UINT64_MAX || bytes > SIZE_MAX)
    MRQ_fatal("ERROR: Cannot allocate memory for the final results: %llu targets x %llu values.\n",
              static_cast<unsigned long long>(py), static_cast<unsigned long long>(row));
  print_mib("Allocating memory for the final results: ", bytes);
  // a->B keeps its null from Args_new in this case, so code that reads the store must allow for
  // that.
  if (bytes == 0) return;
  double **rows = static_cast<double **>(malloc(py > 0 ? py * sizeof(double *) : 1));
  // Zero filling means that a coefficient no task writes reads as 0.
  double *block = static_cast<double *>(calloc(py * row > 0 ? py * row : 1, sizeof(double)));
  if (!rows || !block) MRQ_fatal("ERROR: Cannot allocate memory for the final results.\n");
  // With 1000 values per row, target 2 starts at element 2000 of the block. The rows are not
  // separate allocations and cannot be freed one by one.
  for (uint64_t i = 0; i < py; ++i) rows[i] = block + i * row;
  a->B = rows;
}

// Rank 0's memory before its large allocations: the B store, and when it runs alone
// (and not dry) also its threads' workspaces and the shared Gram matrix.
void check_root_memory(const Args *a) {
  movral1_check_memory(movral1_plan_memory(
      movral1_memory_demand(a, movral1_method_kind(a), true, movral1_rank_computes(a), omp_get_max_threads()),
      MRQ_memory_available()));
}

}  // namespace

// Every rank must call this for the same error: while MPI is running, a rank that calls it alone
// waits at the barrier for the others. Without MPI the rank stays 0 and the process prints the
// message and exits with status 1.
void movral1_fatal_all(const char *fmt, ...) {
  int initialized = 0, finalized = 0, rank = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  const bool mpi = initialized && !finalized;
  if (mpi) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  va_list args;
  va_start(args, fmt);
  // Every rank has the same line: rank 0's copy on the terminal is enough.
  if (rank == 0) {
    MRQ_vprint_fatal(fmt, args);
  } else {
    vfprintf(MOVRA_ERR, fmt, args);
    fflush(MOVRA_ERR);
  }
  va_end(args);
  if (mpi) {
    // Each rank has written its message before it gets here, and none goes on to finalise MPI
    // until all have arrived.
    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Finalize();
  }
  exit(1);
}

// Call this on every rank after Args_parse, because its errors end the process through
// movral1_fatal_all. It also relies on Args_parse having turned --fix-final-z into fix_final_mui,
// so -B is refused with either option.
void check_args(Args *a) {
  const bool kernel_method = same_text(a->method, "vkplasso") || same_text(a->method, "vkpenet");
  if (kernel_method && !a->Z_file && !a->z_file) movral1_fatal_all("ERROR: Specify -Z or -z argument.\n");
  if (a->list_type == 3 && a->fix_final_mui == 0)
    movral1_fatal_all("ERROR: Specify --fix-final-mui or --fix-final-z for --out-list-type 3.\n");
  if (a->B_prefix && a->fix_final_mui != 0)
    movral1_fatal_all("ERROR: -B does not support --fix-final-mui.\n");
  if (a->cv_sample_file && a->fix_cv_mui == 0)
    movral1_fatal_all("ERROR: --select-sample-cv requires --fix-cv-mui\n");
  if (a->sample_file && a->fix_final_mui == 0)
    movral1_fatal_all("ERROR: --select-sample requires --fix-final-mui\n");
}

// The data set returned is not null, since a failed read or an unknown type ends the process here.
// The label serves just the message for an unknown type.
MRQ_Data *read_file(const char *label, const char *path, const char *type, MRQ_KeyValues *args) {
  if (same_text(type, "edf")) {
    MRQ_Data *d = MRQ_EDF_read_file(path, args);
    if (!d) MRQ_fatal("ERROR: Failed to read the EDF file: %s\n", path);
    return d;
  }
  if (same_text(type, "matrix")) {
    MRQ_Data *d = MRQ_DataMatrix_read_file(path, args);
    if (!d) MRQ_fatal("ERROR: Failed to read the matrix file: %s\n", path);
    return d;
  }
  MRQ_fatal("ERROR: Unknown file type specified for %s: %s\n", label, type);
}

// The results go to the caller through the pointers, except for the sample lists and q, which are
// written into the record. The order matters: parent and target names are looked up in the
// expression data, modulator names in the modulator data, and the sample files need the sample
// count.
void read_input_files(Args *a, MRQ_Data **D, MRQ_Data **Z, MRQ_IntArray **x, MRQ_IntArray **y,
                      MRQ_IntArray **z) {
  if (!a->input_file) MRQ_fatal("ERROR: Input file not specified.\n");
  movra::set_run_step("reading the input file");
  movra::log_line("Reading the input file: %s\n", a->input_file);
  *D = read_file("input file", a->input_file, a->input_type, a->input_args);

  movra::set_run_step("reading the gene lists");
  *x = read_gene_list(a, *D, a->x_file, a->x_col, "All genes are regarded as parent candidates.\n",
                      "Reading the parent candidate file: %s\n", "  %d genes deteced.\n", "index list");
  *y = read_gene_list(a, *D, a->y_file, a->y_col, "All genes are regarded as child candidates.\n",
                      "Reading the child candidate file: %s\n", "  %d genes detected.\n", "y_list");

  movra::set_run_step("reading the modulator data");
  if (!a->Z_file) {
    *Z = MRQ_Data_clone(*D);  // before standardisation: the modulators keep their raw values
  } else {
    movra::log_line("Reading the modulator data file: %s\n", a->Z_file);
    *Z = read_file("-z", a->Z_file, a->Z_type, a->Z_args);
    // Just the counts are compared, so both files must list their samples in the same order.
    if (MRQ_Data_samples(*D) != MRQ_Data_samples(*Z))
      MRQ_fatal(
          "ERROR: Inconsistent number of samples in the input file and the modulator file: [%d (input) vs %d "
          "(modulator)]\n",
          MRQ_Data_samples(*D), MRQ_Data_samples(*Z));
  }

  movra::set_run_step("reading the gene lists");
  *z = read_gene_list(a, *Z, a->z_file, a->z_col, "All genes are regarded as modulators.\n",
                      "Reading the modulator list file: %s\n", "  %d genes detected.\n", "z_list");
  // A modulator list overrides -q: each listed gene is a block of its own. The other ranks do not
  // read the files and repeat this step in movral1_broadcast_data.
  if (a->z_file) a->q = 1;

  const int n = MRQ_Data_samples(*D);
  movra::set_run_step("reading the sample index files");
  if (a->cv_sample_file) {
    movra::log_line("Reading the sample index file for CV: %s\n", a->cv_sample_file);
    a->cv_samples = read_sample_index_file(a->cv_sample_file, n);
  }
  if (a->sample_file) {
    movra::log_line("Reading the sample index file: %s\n", a->sample_file);
    a->final_samples = read_sample_index_file(a->sample_file, n);
  }
}

// a->y_list must be set before this call, as the result store is sized from it.
void movral1_prepare_root(Args *a, MRQ_Data *D, MRQ_Data *Z) {
  movra::set_run_step("preparing the data");
  a->n = MRQ_Data_samples(D);
  a->pD = MRQ_Data_nodes(D);
  a->pZ = MRQ_Data_nodes(Z);
  // These pointers borrow the arrays of the data sets, so D and Z must outlive their use. The two
  // calls below change the values inside D and Z as well.
  a->Dx = D->X;
  a->Zx = Z->X;
  movra::log_line("Performing the normalization of the input data.\n");
  normalize(a->n, a->pD, a->Dx);
  scaling(a->n, a->pZ, a->Zx);
  // The memory check precedes the allocation, so a run that needs too much stops before the store
  // is requested.
  check_root_memory(a);
  allocate_result_store(a);
}

// The three counts must have arrived from rank 0 before this is called. The arrays are left
// unfilled until the broadcast writes them.
void movral1_prepare_slave(Args *a) {
  const int64_t nD = static_cast<int64_t>(a->n) * a->pD;
  const int64_t nZ = static_cast<int64_t>(a->n) * a->pZ;
  a->Dx = new_values(nD, "input");
  a->Zx = new_values(nZ, "modulator");
  print_mib("Memory allocated for the slave process: ", static_cast<uint64_t>(nD + nZ) * sizeof(double));
}

// All ranks must call this together, and the broadcasts must keep one order on all of them,
// because MPI matches collective calls by sequence.
void movral1_broadcast_data(Args *a, int rank) {
  movra::set_run_step("broadcasting the input data");
  movra::log_line("Broadcasting the input data.\n");
  MPI_Bcast(&a->n, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Bcast(&a->pD, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Bcast(&a->pZ, 1, MPI_INT, 0, MPI_COMM_WORLD);
  // Checked on every rank from the same counts, so all stop alike.
  check_broadcast_size(a->n, a->pD, "input");
  check_broadcast_size(a->n, a->pZ, "modulator");

  MRQ_IntArray_MPI_Bcast(&a->x_list, 0, MPI_COMM_WORLD);
  MRQ_IntArray_MPI_Bcast(&a->y_list, 0, MPI_COMM_WORLD);
  MRQ_IntArray_MPI_Bcast(&a->z_list, 0, MPI_COMM_WORLD);
  // The test is on the file name, which each rank has from its own command line. The list pointer
  // would not do, as it is still null on ranks other than 0 and they would skip the call.
  if (a->cv_sample_file) MRQ_IntArray_MPI_Bcast(&a->cv_samples, 0, MPI_COMM_WORLD);
  if (a->sample_file) MRQ_IntArray_MPI_Bcast(&a->final_samples, 0, MPI_COMM_WORLD);

  movra::log_line("  n=%d, pD=%d, pZ=%d, pX=%d\n", a->n, a->pD, a->pZ, static_cast<int>(a->x_list->size));
  // The other ranks allocate here, once the counts are known and before the values arrive. Rank 0
  // already has its arrays from movral1_prepare_root.
  if (rank != 0) {
    movral1_prepare_slave(a);
    if (a->z_file) a->q = 1;
  }
  MPI_Bcast(a->Dx, a->n * a->pD, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  MPI_Bcast(a->Zx, a->n * a->pZ, MPI_DOUBLE, 0, MPI_COMM_WORLD);
}

void check_modulator_blocks(Args *a) {
  if (a->q < 1) movral1_fatal_all("ERROR: -q must be 1 or more: %d\n", a->q);
  for (size_t i = 0; i < a->z_list->size; ++i) {
    const int z = a->z_list->data[i];
    // A block runs from gene z over q consecutive genes. With z = 7 and q = 3 it covers indexes 7
    // to 9, so pZ must be at least 10; the message counts from 1 and says genes 8 to 10. The sum
    // is widened first so that a huge q cannot overflow.
    if (static_cast<int64_t>(z) + a->q > a->pZ)
      movral1_fatal_all(
          "ERROR: -q %d is too large for modulator gene %d: it needs genes %d to %lld, the modulator data "
          "has %d.\n",
          a->q, z + 1, z + 1, static_cast<long long>(z) + a->q, a->pZ);
  }
}

void movral1_dispatch(Args *a) {
  switch (movral1_method_kind(a)) {
    case MethodKind::kernel_weighted:
      movra::set_run_step("running vkplasso");
      // The lists and pZ must be in place on every rank by now, since a failed check ends all
      // ranks together. The plain method goes without this check.
      check_modulator_blocks(a);
      movral1_vkp_lasso(a);
      break;
    case MethodKind::plain:
      movra::set_run_step("running semlasso");
      movral1_sem_lasso(a);
      break;
    case MethodKind::none:
      movral1_fatal_all("FATAL ERROR: Unknown method specified: %s\n", a->method);
  }
}

void movral1_print_closing_lines(const Args *a, double elapsed) {
  fprintf(MOVRA_ERR, "All the calculations finished. [Total tasks = %d]\n", a->total_tasks);
  fputs("All time: ", MOVRA_ERR);
  MRQ_Timer_print_DDHHMMSS_sec(MOVRA_ERR, elapsed);
  fprintf(MOVRA_ERR, "\nX-ALL-TIME:\t%f\n", elapsed);
  if (!a->dryrun) {
    // The rate is tasks over elapsed seconds: 7200 tasks in 3600 seconds print as 2.000000.
    fprintf(MOVRA_ERR, "Tasks/sec:\t%f\n", static_cast<double>(a->total_tasks) / elapsed);
  } else if (a->dryrun_time != 0.0) {
    fputs("DRY RUN PRIDICTED TIME: ", MOVRA_ERR);
    // A dry run reverses that formula: 7200 counted tasks at an assumed 2 per second predict 3600
    // seconds. The branch excludes a rate of 0, and a very small rate can push the result past
    // what the timer prints, hence the limit below.
    const double predicted = a->total_tasks / a->dryrun_time;
    if (predicted > MRQ_TIMER_MAX_PRINTED_SECONDS)
      fputs("more than 10^15 sec", MOVRA_ERR);
    else
      MRQ_Timer_print_DDHHMMSS_sec(MOVRA_ERR, predicted);
  }
  fflush(MOVRA_ERR);
}
