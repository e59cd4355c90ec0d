#include "regression/buffer.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "core/log.h"
#include "core/util.h"

namespace {

[[noreturn]] void fail_allocation(std::size_t bytes) {
  MRQ_fatal("ERROR: Failed to allocate %zu bytes of thread local working memory.\n", bytes);
}

// Byte size of rows * cols elements of elem_size bytes, in 64 bits.
std::size_t byte_size(std::size_t rows, std::size_t cols, std::size_t elem_size) {
  std::size_t elems = 0;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(rows, cols, &elems) || __builtin_mul_overflow(elems, elem_size, &bytes)) {
    MRQ_fatal(
        "ERROR: Thread local working memory of %zu x %zu elements of %zu bytes exceeds the address space.\n",
        rows, cols, elem_size);
  }
  return bytes;
}

// Allocates rows * cols elements of T, uninitialised, and adds their byte size
// to *total. An empty array still gets a valid (one-byte) block so that no
// caller ever sees NULL.
template <typename T>
T *allocate(std::size_t rows, std::size_t cols, std::size_t *total) {
  const std::size_t bytes = byte_size(rows, cols, sizeof(T));
  void *p = std::malloc(bytes > 0 ? bytes : 1);
  if (!p) fail_allocation(bytes);
  *total += bytes;
  return static_cast<T *>(p);
}

template <typename A>
A *checked_array(A *a) {
  if (!a) fail_allocation(sizeof(A));
  return a;
}

lasso_eval_func eval_of_type(int eval_type) {
  switch (eval_type) {
    case 1:
      return lasso_eval_AICC;
    case 2:
      return lasso_eval_BIC;
    case 3:
      return lasso_eval_AIC;
  }
  MRQ_fatal("ERROR: Unknown eval func = %d\n", eval_type);
}

// Calls f(field, rows, cols) for every array of a workspace of n samples and px
// parents, field being a reference to the array's pointer in b.
template <class F>
void for_each_array(Buffer *b, std::size_t n, std::size_t px, F &&f) {
  const std::size_t dfmax = n / 2;
  f(b->X, n, px);
  f(b->y, n, 1);
  f(b->pf, px, 1);
  f(b->w, n, 1);
  f(b->idx, n, 1);
  f(b->best_active, dfmax, 1);
  f(b->best_beta, px, 1);
  f(b->xr, px, 1);
  f(b->xx, px, 1);
  f(b->lam, px, 1);
  f(b->beta, px, 1);
  f(b->work, lasso_work_size(static_cast<int>(px), static_cast<int>(dfmax)), 1);
  f(b->G, dfmax, px);
  f(b->idx_of, px, 1);
  f(b->active, dfmax, 1);
  f(b->columns, px, 1);
  f(b->result, px + 2, 1);
}

std::size_t samples_of(const RegressionView *v) { return v->n > 0 ? static_cast<std::size_t>(v->n) : 0; }

}  // namespace

std::size_t Buffer_bytes(const RegressionView *v) {
  Buffer sizes{};
  std::size_t total = sizeof(Buffer);
  for_each_array(&sizes, samples_of(v), v->x_list->size,
                 [&](auto *&field, std::size_t rows, std::size_t cols) {
                   total += byte_size(rows, cols, sizeof *field);
                 });
  return total;
}

Buffer *Buffer_new_for(const RegressionView *v) {
  const std::size_t n = samples_of(v);
  const std::size_t px = v->x_list->size;

  movra::log_at(v->verbose, 0, "Allocating thread local working memory.\n");

  auto *b = static_cast<Buffer *>(std::calloc(1, sizeof(Buffer)));
  if (!b) fail_allocation(sizeof(Buffer));
  std::size_t total = sizeof(Buffer);
  for_each_array(b, n, px, [&](auto *&field, std::size_t rows, std::size_t cols) {
    field = allocate<std::remove_reference_t<decltype(*field)>>(rows, cols, &total);
  });

  for (std::size_t j = 0; j < px; ++j) b->pf[j] = 1.0;
  b->nlambda = 100;
  b->dfmax = static_cast<int>(n / 2);
  b->eval_type = 1;
  b->eval = eval_of_type(b->eval_type);

  if (v->verbose >= 0) {
    // One line from three writes: hold the stream so that other threads' lines stay out.
    flockfile(MOVRA_ERR);
    fprintf(MOVRA_ERR, "  Memory allocated: ");
    MRQ_Util_print_size_t_comma(MOVRA_ERR, total >> 20);
    fprintf(MOVRA_ERR, " [MiB].\n");
    fflush(MOVRA_ERR);
    funlockfile(MOVRA_ERR);
  }

  if (v->list_type == 3) {
    b->list_parents = checked_array(MRQ_IntArray_new());
    b->list_coefs = checked_array(MRQ_DoubleArray_new());
    b->list_starts = checked_array(MRQ_IntArray_new());
  }

  b->ratio = std::pow(v->lambda_min_ratio, 1.0 / (b->nlambda - 1));
  return b;
}

void Buffer_delete(Buffer *b) {
  if (!b) return;
  // Freeing needs no sizes: the visitor only hands over each array's pointer.
  for_each_array(b, 0, 0, [](auto *&field, std::size_t, std::size_t) { std::free(field); });
  if (b->list_parents) MRQ_IntArray_delete(b->list_parents);
  if (b->list_coefs) MRQ_DoubleArray_delete(b->list_coefs);
  if (b->list_starts) MRQ_IntArray_delete(b->list_starts);
  std::free(b);
}

LassoProblem Buffer_problem(const Buffer *b, int n, int p, double n_eff) {
  return {n, p, b->X, nullptr, b->xx, b->y, n_eff};
}

LassoWorkspace Buffer_lasso(const Buffer *b) {
  return {b->nlambda, b->dfmax, b->eval, b->ratio, b->pf,     b->xr,
          b->lam,     b->beta,  b->work, b->G,     b->idx_of, b->active};
}
