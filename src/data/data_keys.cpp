/*
 * Reorders samples by their two key IDs and answers counting queries over those IDs. Both sorts
 * check that the key lists exist, then share one routine that sorts column numbers and builds new
 * values and key lists from that order, so a value column and its IDs move together. The counting
 * queries share one counter indexed by ID - 1, and the dynamic points are running sums over its
 * result. Those points describe column positions only if the samples already stand in secondary ID
 * order, which the query does not check.
 */
#include "data/data_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/checked_alloc.h"
#include "core/log.h"
#include "core/out_of_memory.h"
#include "data/data_values.h"

namespace {

// Comparing instead of subtracting avoids int overflow: for INT_MIN and 1 the result is -1, while
// INT_MIN - 1 does not fit.
int compare(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool key_lists_set(const MRQ_Data *d) {
  if (d->primary == nullptr) {
    fprintf(MOVRA_ERR, "WARNING: primary key ID is not set.\n");
    return false;
  }
  if (d->secondary == nullptr) {
    fprintf(MOVRA_ERR, "WARNING: secondary key ID is not set.\n");
    return false;
  }
  return true;
}

// The samples reordered by (first, second) key.
void sort_samples(MRQ_Data *d, MRQ_IntArray *first, MRQ_IntArray *second, const char *where) {
  const size_t n = static_cast<size_t>(d->n), p = static_cast<size_t>(d->p);
  // The comparator and the copy loop read both lists at each column below n, so shorter lists
  // would be read past their end. Entries beyond n are tolerated but are not carried into the new
  // lists.
  if (first->size < n || second->size < n)
    MRQ_fatal("FATAL ERROR: %s(): the key lists hold %zu and %zu IDs for %d samples.\n", where,
              d->primary->size, d->secondary->size, d->n);
  std::vector<MRQ_Data_sort_t> order(n);
  // Each element carries both list pointers because qsort passes no context to its comparator. The
  // lists must therefore stay unchanged until the sort is over.
  for (size_t k = 0; k < n; k++) order[k] = {static_cast<int64_t>(k), first, second};
  if (n > 1) qsort(order.data(), n, sizeof(MRQ_Data_sort_t), MRQ_Data_sort_t_cmp);

  double *X = data_values::new_values(p, n, where);
  MRQ_IntArray *primary = MRQ_IntArray_news(n);
  MRQ_IntArray *secondary = MRQ_IntArray_news(n);
  for (size_t k = 0; k < n; k++) {
    // order[k].column is the old position of the sample that moves to k. Primary IDs 2, 1 give the
    // order 1, 0, so old column 1 is copied to new column 0.
    const size_t from = static_cast<size_t>(order[k].column);
    data_values::copy_column(d->X, n, p, from, X, n, k);
    MRQ_IntArray_add(primary, d->primary->data[from]);
    MRQ_IntArray_add(secondary, d->secondary->data[from]);
  }
  data_values::replace_values(d, X);
  // first and second point to these same lists, so they may not be used from here on.
  MRQ_IntArray_delete(d->primary);
  MRQ_IntArray_delete(d->secondary);
  d->primary = primary;
  d->secondary = secondary;
}

// Counts of each ID 1 .. the largest, in one list sized at once; an ID below 1
// ends the process, and so does a list too large for memory.
MRQ_IntArray *count_ids(const MRQ_Data *d, const MRQ_IntArray *ids, const char *kind, const char *where) {
  // Tested before ids is touched, since callers pass one of these two lists without checking it.
  // Both are required even though only one is counted.
  if (d->primary == nullptr || d->secondary == nullptr) return nullptr;
  int largest = 0;
  for (size_t s = 0; s < ids->size; s++) {
    const int t = ids->data[s];
    if (t < 1)
      MRQ_fatal("ERROR: %s(): %s ID contains %d at the %zu-th value column.\n", where, kind, t, s + 1);
    // The first pass checks each ID and finds the list size, so the counting below needs no bounds
    // test. IDs 1, 3, 3 give the counts 1, 0, 2; an ID that does not occur keeps a zero, and an
    // empty list gives an empty result.
    largest = std::max(largest, t);
  }
  MRQ_IntArray *counts = movra::allocated(MRQ_IntArray_new());
  if (largest > 0) {
    const size_t entries = static_cast<size_t>(largest);
    counts->data = static_cast<int *>(movra::checked_alloc(entries, 1, sizeof(int), where));
    memset(counts->data, 0, entries * sizeof(int));
    counts->size = counts->capacity = entries;
  }
  for (size_t s = 0; s < ids->size; s++) counts->data[ids->data[s] - 1]++;
  return counts;
}

int max_id(const MRQ_IntArray *ids) {
  if (ids == nullptr) return 1;
  // Answered here so that MRQ_IntArray_max is called only for lists with at least one entry.
  if (ids->size == 0) return -1;
  return MRQ_IntArray_max(ids);
}

}  // namespace

int MRQ_Data_sort_t_cmp(const void *a, const void *b) {
  const MRQ_Data_sort_t *x = static_cast<const MRQ_Data_sort_t *>(a);
  const MRQ_Data_sort_t *y = static_cast<const MRQ_Data_sort_t *>(b);
  // column is the sample's position before sorting, which stays valid as an index while qsort
  // moves the elements around.
  const int by_first = compare(x->first->data[x->column], y->first->data[y->column]);
  return by_first != 0 ? by_first : compare(x->second->data[x->column], y->second->data[y->column]);
}

void MRQ_Data_sort_by_primary(MRQ_Data *d) {
  if (key_lists_set(d)) sort_samples(d, d->primary, d->secondary, "MRQ_Data_sort_by_primary");
}

void MRQ_Data_sort_by_secondary(MRQ_Data *d) {
  if (key_lists_set(d)) sort_samples(d, d->secondary, d->primary, "MRQ_Data_sort_by_secondary");
}

MRQ_IntArray *MRQ_Data_get_replicates(const MRQ_Data *d) {
  return count_ids(d, d->primary, "Primary", "MRQ_Data_get_replicates");
}

MRQ_IntArray *MRQ_Data_get_timepoints(const MRQ_Data *d) {
  return count_ids(d, d->secondary, "Secondary", "MRQ_Data_get_timepoints");
}

MRQ_IntArray *MRQ_Data_get_dynamic_points(const MRQ_Data *d) {
  MRQ_IntArray *counts = count_ids(d, d->secondary, "Secondary", "MRQ_Data_get_dynamic_points");
  if (counts == nullptr) return nullptr;
  MRQ_IntArray *points = MRQ_IntArray_new();
  int running = 1;
  // Writing i + 1 < size leaves out the last count and also holds for an empty list, where size -
  // 1 would wrap around. Counts 3, 2, 4 give the points 4 and 6: block 2 starts at column 4 and
  // block 3 at column 6.
  for (size_t i = 0; i + 1 < counts->size; i++) {
    running += counts->data[i];
    MRQ_IntArray_add(points, running);
  }
  MRQ_IntArray_delete(counts);
  return points;
}

MRQ_IntArray *MRQ_Data_unique_secondaryID(const MRQ_Data *d) {
  if (d->primary == nullptr || d->secondary == nullptr) return nullptr;
  MRQ_IntArray *unique = MRQ_IntArray_new();
  // The set only answers whether an ID was met before; the list keeps the order, so 2, 1, 2, 3
  // gives 2, 1, 3.
  std::unordered_set<int> seen;
  for (size_t s = 0; s < d->secondary->size; s++)
    if (seen.insert(d->secondary->data[s]).second) MRQ_IntArray_add(unique, d->secondary->data[s]);
  return unique;
}

int MRQ_Data_max_primaryID(const MRQ_Data *d) { return max_id(d->primary); }
int MRQ_Data_max_secondaryID(const MRQ_Data *d) { return max_id(d->secondary); }
int MRQ_Data_max_replicates(const MRQ_Data *d) { return MRQ_Data_max_secondaryID(d); }
