/*
 * Resamples the columns of a data set, either by picking whole samples at random or by walking
 * random paths through time-course replicates. The plain forms draw a list of column numbers first
 * and then copy those columns, so all nodes of a new sample come from the same old sample. The
 * path forms share one template engine, which takes the node index type and the source of random
 * numbers as parameters. Replicate counts are checked and turned into column offsets before the
 * first draw.
 */
#include "data/data_resample.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/util.h"
#include "data/data_values.h"

using data_values::check_node_indexes;
using data_values::copy_column;
using data_values::new_values;
using data_values::replace_values;
using data_values::selected_strings;

namespace {

// The bootstrap of src's columns into out: column k is src's column column[k].
void bootstrap_columns(const MRQ_Data *src, double *out, const int *column) {
  // The output must not be src's own X, because a column already overwritten could be drawn again
  // later. The column list needs src->n entries.
  const size_t n = static_cast<size_t>(src->n);
  for (size_t k = 0; k < n; k++)
    copy_column(src->X, n, static_cast<size_t>(src->p), static_cast<size_t>(column[k]), out, n, k);
}

std::vector<int> random_columns(int n) {
  std::vector<int> column(static_cast<size_t>(n));
  // random() is never negative, so the remainder lies in 0 .. n-1. Numbers may repeat, as a
  // bootstrap with replacement requires.
  for (int &c : column) c = static_cast<int>(random() % n);
  return column;
}

// Guards the forms that write into d's existing X: src's n and p set how much is written, so a
// different shape would miss or overrun the array.
void check_same_shape(const MRQ_Data *d, const MRQ_Data *src, const char *where) {
  if (d->n != src->n || d->p != src->p)
    MRQ_fatal("FATAL ERROR: %s(): the source holds %d nodes x %d samples, not %d x %d.\n", where, src->p,
              src->n, d->p, d->n);
}

// Fills d's own X from src with the given columns; Y becomes X.
void bootstrap_into(MRQ_Data *d, const MRQ_Data *src, const std::vector<int> &column) {
  if (d->n > 0) bootstrap_columns(src, d->X, column.data());
  // Y is freed only when it is a separate array; otherwise it is X itself, which has just been
  // filled and stays in use.
  if (d->Y != d->X) free(d->Y);
  d->Y = d->X;
}

[[noreturn]] void invalid_counts(const char *where) {
  MRQ_fatal("ERROR: %s(): invalid replicate counts.\n", where);
}

// head, v[0], ..., v[count-1] separated by ", ", then tail, on the log stream.
template <class Int>
void print_list(const char *head, const Int *v, int count, const char *tail) {
  // The first value is printed outside the loop, so count must be at least 1. The casts let int
  // counts and 64-bit offsets share one format.
  fprintf(MOVRA_ERR, "%s%lld", head, static_cast<long long>(v[0]));
  for (int t = 1; t < count; t++) fprintf(MOVRA_ERR, ", %lld", static_cast<long long>(v[t]));
  fputs(tail, MOVRA_ERR);
}

// The draws u of the RNG engines: T integers of [0, 2^31 - 1) per path, taken
// in order (the same numbers as T * m drawn at once).
class RngDraws {
 public:
  // T is clamped because this object is built before the engine rejects T < 1. Starting next_ at
  // the buffer's end makes the first call fill it; next_ is declared after buffer_, so the size it
  // reads is already set.
  RngDraws(MRQ_RNG *rng, int T)
      : rng_(rng), buffer_(static_cast<size_t>(T > 0 ? T : 0)), next_(buffer_.size()) {}
  // A path takes exactly T draws, one per time point, so each refill serves one path and memory
  // stays at T integers however many paths are asked for.
  long operator()() {
    if (next_ == buffer_.size()) {
      MRQ_RNG_integer(rng_, buffer_.data(), static_cast<int>(buffer_.size()), 0, INT_MAX);
      next_ = 0;
    }
    return buffer_[next_++];
  }

 private:
  MRQ_RNG *rng_;
  std::vector<int> buffer_;
  size_t next_;
};

// The engine of the pseudo bootstrap over node lists of any index type (NULL:
// every node); draw() gives the next non-negative random number.
template <class Node, class Draw>
void pseudo_bootstrap_engine(const char *where, bool progress, const double *X, int n, int p, const int *reps,
                             int T, int m, const Node *nodes, int nnodes, double *Xout, double *Yout,
                             Draw draw) {
  if (T < 1) invalid_counts(where);
  if (m < 0) MRQ_fatal("ERROR: %s(): invalid number of paths: %d.\n", where, m);
  // First column of each time point, as running sums: counts 3, 2, 4 give 0, 3, 5. The sums are
  // 64-bit so that large counts cannot overflow before they are compared with n.
  std::vector<int64_t> pos(static_cast<size_t>(T));
  for (int t = 0; t < T; t++) {
    if (reps[t] < 1) invalid_counts(where);
    if (t > 0) pos[t] = pos[t - 1] + reps[t - 1];
  }
  // Only an upper bound: columns after the last time point's replicates are allowed and never
  // drawn.
  if (pos[T - 1] + reps[T - 1] > n) invalid_counts(where);
  // Without a node list the caller's nnodes is ignored and each of the p rows is used.
  if (nodes == nullptr) nnodes = p;
  if (nodes != nullptr && nnodes > 0) check_node_indexes(nodes, static_cast<size_t>(nnodes), p, where);

  const size_t K = static_cast<size_t>(T - 1) * static_cast<size_t>(m);
  if (progress) {
    fprintf(MOVRA_ERR, "PSEUDO BOOTSTRAP ========\n");
    fprintf(MOVRA_ERR, "  t = %d, num = %d, total = %lld\n", T, m, static_cast<long long>(K));
    print_list("  reps={", reps, T, "}\n");
    print_list("  pos={", pos.data(), T, "}\n");
    fflush(MOVRA_ERR);
  }
  const size_t row = static_cast<size_t>(n);
  size_t k = 0;
  for (int r = 0; r < m; r++) {
    // With counts 3, 2, 4, draws 7, 5, 6 pick columns 7 % 3 + 0 = 1, 5 % 2 + 3 = 4 and 6 % 4 + 5 =
    // 7, giving the pairs (1, 4) and (4, 7). This draw is made even when T is 1 and no pair
    // follows.
    size_t earlier = static_cast<size_t>(draw() % reps[0] + pos[0]);
    for (int t = 1; t < T; t++) {
      const size_t later = static_cast<size_t>(draw() % reps[t] + pos[t]);
      for (int c = 0; c < nnodes; c++) {
        const size_t g = static_cast<size_t>(nodes == nullptr ? c : static_cast<int>(nodes[c]));
        Xout[static_cast<size_t>(c) * K + k] = X[g * row + earlier];
        Yout[static_cast<size_t>(c) * K + k] = X[g * row + later];
      }
      k++;
      // The next pair starts at the replicate just reached, which links the pairs into one path
      // instead of drawing both ends afresh.
      earlier = later;
    }
  }
}

// The replicate counts of n samples: T copies of r for one entry r, else the list.
std::vector<int> replicate_counts(const MRQ_IntArray *reps, int n) {
  const char *where = "MRQ_Data_pseudo_bootstrap";
  if (reps->size == 0 || n <= 0) invalid_counts(where);
  int64_t total = 0;
  for (size_t t = 0; t < reps->size; t++) {
    if (reps->data[t] < 1) invalid_counts(where);
    total += reps->data[t];
  }
  if (reps->size == 1) {
    const int r = reps->data[0];
    // For n = 12 and r = 3 this gives four counts of 3. For n = 10 the division gives 3, and 3 * 3
    // is not 10, so the call ends the process; an r above n gives T = 0 and fails the same way.
    const int T = n / r;
    if (static_cast<int64_t>(T) * r != n)
      MRQ_fatal(
          "ERROR: MRQ_Data_pseudo_bootstrap(): The number of columns inconsistent with the specifed number "
          "of "
          "replicates.\n");
    return std::vector<int>(static_cast<size_t>(T), r);
  }
  // Stricter than the engine's own bound: here the counts must cover exactly n samples.
  if (total != n) {
    std::string list = std::to_string(reps->data[0]);
    for (size_t t = 1; t < reps->size; t++) {
      list += ", ";
      list += std::to_string(reps->data[t]);
    }
    MRQ_fatal(
        "ERROR: MRQ_Data_pseudo_bootstrap(): The number of columns inconsistent with the specified "
        "numbers of replicates.\n  reps={%s}:   samples = %d  v.s.  total replicates = %lld\n",
        list.c_str(), n, static_cast<long long>(total));
  }
  return std::vector<int>(reps->data, reps->data + reps->size);
}

}  // namespace

void MRQ_Data_random_sampling(MRQ_Data *d) {
  if (d->n <= 0) return;
  double *out = new_values(static_cast<size_t>(d->p), static_cast<size_t>(d->n), "MRQ_Data_random_sampling");
  bootstrap_columns(d, out, random_columns(d->n).data());
  replace_values(d, out);
}

void MRQ_Data_random_sampling_MRQ_Data(MRQ_Data *d, const MRQ_Data *src) {
  check_same_shape(d, src, "MRQ_Data_random_sampling_MRQ_Data");
  bootstrap_into(d, src, d->n > 0 ? random_columns(d->n) : std::vector<int>());
}

void MRQ_Data_random_sampling_MRQ_Data_RNG(MRQ_Data *d, const MRQ_Data *src, MRQ_RNG *rng) {
  check_same_shape(d, src, "MRQ_Data_random_sampling_MRQ_Data_RNG");
  std::vector<int> column(static_cast<size_t>(d->n));
  MRQ_RNG_integer(rng, column.data(), d->n, 0, d->n);
  bootstrap_into(d, src, column);
}

void MRQ_Data_random_sampling2(MRQ_Data *d, int m) {
  if (m < 1 || m > d->n)
    MRQ_fatal("FATAL ERROR: MRQ_Data_random_sampling2(): sub-sample size %d outside 1..%d.\n", m, d->n);
  std::vector<int> column(static_cast<size_t>(m));
  MRQ_Util_random_sample(d->n, m, column.data());
  const size_t n = static_cast<size_t>(d->n), p = static_cast<size_t>(d->p);
  double *out = new_values(p, static_cast<size_t>(m), "MRQ_Data_random_sampling2");
  for (size_t k = 0; k < column.size(); k++)
    copy_column(d->X, n, p, static_cast<size_t>(column[k]), out, column.size(), k);
  replace_values(d, out);
  if (d->sample_labels != nullptr) {
    MRQ_StrArray *labels = selected_strings(d->sample_labels, column.data(), column.size());
    MRQ_StrArray_delete_all(d->sample_labels);
    d->sample_labels = labels;
  }
  // n changes last, because the old n is the row length of the source while columns are copied.
  d->n = m;
}

void MRQ_Data_pseudo_bootstrap(MRQ_Data *d, const MRQ_IntArray *reps, int m) {
  const std::vector<int> counts = replicate_counts(reps, d->n);
  const int T = static_cast<int>(counts.size());
  if (m < 0) MRQ_fatal("ERROR: MRQ_Data_pseudo_bootstrap(): invalid number of paths: %d.\n", m);
  // Computed in 64 bits and checked against INT_MAX because the result becomes the int sample
  // count: 4 time points and 100 paths give 300 pairs. A single time point gives none, leaving n =
  // 0.
  const int64_t K = static_cast<int64_t>(T - 1) * m;
  if (K > INT_MAX)
    MRQ_fatal("ERROR: MRQ_Data_pseudo_bootstrap(): %lld pairs do not fit in one data set.\n",
              static_cast<long long>(K));
  const size_t p = static_cast<size_t>(d->p);
  double *Xout = new_values(p, static_cast<size_t>(K), "MRQ_Data_pseudo_bootstrap");
  double *Yout = new_values(p, static_cast<size_t>(K), "MRQ_Data_pseudo_bootstrap");
  MRQ_Data_pseudo_bootstrap2(d->X, d->n, d->p, counts.data(), T, m, nullptr, d->p, Xout, Yout);
  // This must come before Y is set: it frees the old arrays and points Y at Xout. Setting Y first
  // would lose the old Y and have Yout freed as if it were the old one.
  replace_values(d, Xout);
  d->Y = Yout;
  d->n = static_cast<int>(K);
}

void MRQ_Data_pseudo_bootstrap2(const double *X, int n, int p, const int *reps, int T, int m,
                                const int *nodes, int nnodes, double *Xout, double *Yout) {
  pseudo_bootstrap_engine("MRQ_Data_pseudo_bootstrap2", true, X, n, p, reps, T, m, nodes, nnodes, Xout, Yout,
                          [] { return random(); });
}

void MRQ_Data_pseudo_bootstrap_RNG(const double *X, int n, int p, const int *reps, int T, int m,
                                   const int *nodes, int nnodes, double *Xout, double *Yout, MRQ_RNG *rng) {
  // The draw object is built per call, but it advances the caller's generator, so successive calls
  // continue its sequence.
  pseudo_bootstrap_engine("MRQ_Data_pseudo_bootstrap_RNG", false, X, n, p, reps, T, m, nodes, nnodes, Xout,
                          Yout, RngDraws(rng, T));
}

void MRQ_Data_pseudo_bootstrap2ushort(const double *X, int n, int p, const int *reps, int T, int m,
                                      const unsigned short *nodes, int nnodes, double *Xout, double *Yout,
                                      MRQ_RNG *rng) {
  pseudo_bootstrap_engine("MRQ_Data_pseudo_bootstrap2ushort", true, X, n, p, reps, T, m, nodes, nnodes, Xout,
                          Yout, RngDraws(rng, T));
}
