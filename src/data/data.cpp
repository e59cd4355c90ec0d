/*
 * Creates, copies, edits and frees a data set whose values sit in one flat array, one row per
 * node. The accessors index through at() and sizes come from value_count(), so p and n must match
 * the array whenever these run. Several operations hinge on whether Y is the same pointer as X:
 * cloning and appending keep that sharing, deletion frees a shared array once, and discretizing
 * refuses a separate Y. Node selection turns names from a file into row indexes, while appending
 * brings names, aliases, values and category labels into step before it raises p.
 */
#include "data/data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/type_table.h"

namespace {

// Both factors are widened before the multiplication: 50,000 nodes by 50,000 samples give
// 2,500,000,000, which an int could not hold.
size_t value_count(const MRQ_Data *d) { return static_cast<size_t>(d->p) * static_cast<size_t>(d->n); }

// The samples of one node are adjacent: with n = 4, node 2 and sample 3 give 2 * 4 + 3 = 11.
// Neither index is checked.
size_t at(const MRQ_Data *d, int node, int sample) {
  return static_cast<size_t>(node) * static_cast<size_t>(d->n) + static_cast<size_t>(sample);
}

// A copy of a name list; a copy cut short by a failed growth ends the process.
MRQ_StrArray *copy_names(const MRQ_StrArray *a) {
  MRQ_StrArray *copy = movra::allocated(MRQ_StrArray_clone(a));
  if (MRQ_StrArray_size(copy) != MRQ_StrArray_size(a)) movra::out_of_memory();
  return copy;
}

double *copy_values(const double *src, size_t count) {
  // The extra byte keeps the request above zero, since malloc(0) may return NULL, which would look
  // like a failed allocation for an empty data set.
  double *dst = movra::allocated(static_cast<double *>(malloc(count * sizeof(double) + 1)));
  if (count > 0) memcpy(dst, src, count * sizeof(double));
  return dst;
}

const char *name_in(const MRQ_StrArray *a, int i) {
  if (a == nullptr || i < 0 || static_cast<size_t>(i) >= MRQ_StrArray_size(a)) return nullptr;
  return MRQ_StrArray_get(a, static_cast<size_t>(i));
}

// Line buffer of the line readers, freed on every way out of a scope.
struct LineBuffer {
  char *buf = nullptr;
  size_t cap = 0;
  ~LineBuffer() { free(buf); }
};

// Keeps one label list per node when nodes are appended to a categorical set:
// the added nodes bring their own labels (none when src has no labels).
void grow_cat_labels(MRQ_Data *dst, const MRQ_Data *src, const std::vector<int> &added) {
  // dst->p must still be the old node count here, so MRQ_Data_append raises it only after this
  // call. The entries of added are row indexes in src, not in dst.
  const size_t old_p = static_cast<size_t>(dst->p);
  MRQ_StrArray *labels = MRQ_StrArray_new_ar(old_p + added.size());
  for (size_t i = 0; i < old_p; i++) MRQ_StrArray_copy_all(&dst->cat_labels[i], &labels[i]);
  if (src->cat_labels != nullptr) {
    for (size_t a = 0; a < added.size(); a++)
      MRQ_StrArray_copy_all(&src->cat_labels[added[a]], &labels[old_p + a]);
  }
  MRQ_StrArray_delete_ar_all(dst->cat_labels, old_p);
  dst->cat_labels = labels;
}

// The smallest and largest of x[0..n-1] (NaN ignored unless x[0] is one). The
// bins span these exact values: whole-number extremes would put values that
// lie within one unit, such as 0.1 .. 0.9, all into the last category.
void exact_extremes(const double *x, int n, double *min, double *max) {
  // With no samples the outputs stay untouched, so the caller has to initialise them.
  if (n <= 0) return;
  double lo = x[0], hi = x[0];
  for (int i = 1; i < n; i++) {
    if (x[i] < lo) lo = x[i];
    if (hi < x[i]) hi = x[i];
  }
  *min = lo;
  *max = hi;
}

}  // namespace

MRQ_Data *MRQ_Data_new() {
  // Zeroed memory leaves X and Y both NULL, hence equal, so even an empty set counts as one whose
  // Y is shared with X.
  MRQ_Data *d = movra::allocated(static_cast<MRQ_Data *>(calloc(1, sizeof(MRQ_Data))));
  d->names = movra::allocated(MRQ_StrArray_new());
  d->aliases = movra::allocated(MRQ_StrArray_new());
  return d;
}

MRQ_Data *MRQ_Data_clone(const MRQ_Data *d) {
  MRQ_Data *c = movra::allocated(static_cast<MRQ_Data *>(calloc(1, sizeof(MRQ_Data))));
  c->n = d->n;
  c->p = d->p;
  c->categorical = d->categorical;
  c->X = copy_values(d->X, value_count(d));
  // The sharing has to survive the copy: with a second array here, MRQ_Data_discretize would
  // reject a clone of a set it accepts.
  c->Y = d->Y == d->X ? c->X : copy_values(d->Y, value_count(d));
  c->names = copy_names(d->names);
  c->aliases = copy_names(d->aliases);
  if (d->cat_labels != nullptr)
    c->cat_labels = MRQ_StrArray_clone_ar(d->cat_labels, static_cast<size_t>(d->p));
  if (d->sample_labels != nullptr) c->sample_labels = MRQ_StrArray_clone(d->sample_labels);
  if (d->primary != nullptr) c->primary = MRQ_IntArray_clone(d->primary);
  if (d->secondary != nullptr) c->secondary = MRQ_IntArray_clone(d->secondary);
  return c;
}

void MRQ_Data_delete(MRQ_Data *d) {
  // A shared array must be freed once only, so the pointers are compared before either is
  // released. d itself must not be NULL.
  if (d->Y != d->X) free(d->Y);
  free(d->X);
  MRQ_StrArray_delete_all(d->names);
  MRQ_StrArray_delete_all(d->aliases);
  if (d->cat_labels != nullptr) MRQ_StrArray_delete_ar_all(d->cat_labels, static_cast<size_t>(d->p));
  if (d->meta != nullptr) MRQ_KeyValues_delete(d->meta);
  if (d->attributes != nullptr) MRQ_KeyValues_delete(d->attributes);
  if (d->primary != nullptr) MRQ_IntArray_delete(d->primary);
  if (d->secondary != nullptr) MRQ_IntArray_delete(d->secondary);
  if (d->sample_labels != nullptr) MRQ_StrArray_delete_all(d->sample_labels);
  free(d);
}

int MRQ_Data_nodes(const MRQ_Data *d) { return d->p; }
int MRQ_Data_samples(const MRQ_Data *d) { return d->n; }
const char *MRQ_Data_get_name(const MRQ_Data *d, int i) { return name_in(d->names, i); }
const char *MRQ_Data_get_alias(const MRQ_Data *d, int i) { return name_in(d->aliases, i); }
double MRQ_Data_get_value(const MRQ_Data *d, int j, int i) { return d->X[at(d, i, j)]; }
double MRQ_Data_value(const MRQ_Data *d, int j, int i) { return d->X[at(d, i, j)]; }
double MRQ_Data_value_X(const MRQ_Data *d, int i, int j) { return d->X[at(d, i, j)]; }
double MRQ_Data_get_value_Y(const MRQ_Data *d, int j, int i) { return d->Y[at(d, i, j)]; }
double MRQ_Data_value_Y(const MRQ_Data *d, int i, int j) { return d->Y[at(d, i, j)]; }

int MRQ_Data_find_name(const MRQ_Data *d, const char *name) {
  if (d->names == nullptr) return -1;
  return static_cast<int>(MRQ_StrArray_find(d->names, name));
}

void MRQ_Data_add_meta_data(MRQ_Data *d, const char *key, const char *value) {
  // Created on first use; until then meta stays NULL, which MRQ_Data_delete tests for.
  if (d->meta == nullptr) d->meta = MRQ_KeyValues_new();
  MRQ_KeyValues_add_string(d->meta, key, value);
}

void MRQ_Data_set_meta_data_kv(MRQ_Data *d, MRQ_KeyValues *kv) {
  if (d->meta == nullptr) d->meta = MRQ_KeyValues_new();
  MRQ_KeyValues_add_KeyValues(d->meta, kv);
}

void MRQ_Data_add_attributes(MRQ_Data *d, const char *key, MRQ_StrArray *values) {
  if (d->attributes == nullptr) d->attributes = MRQ_KeyValues_new();
  MRQ_KeyValues_add(d->attributes, key, MRQ_TYPE_StrArray, MRQ_StrArray_clone(values));
}

void MRQ_Data_read_node_set_file(MRQ_Data *d, MRQ_IntArray *sel, const char *path, int column) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) {
    movra::end_if_out_of_memory();
    MRQ_fatal("ERROR: cannot open file: %s\n", path);
  }

  // First index of each name, and the indexes sel already holds.
  std::unordered_map<std::string_view, int> first_index;
  // Walking backwards lets the lowest index win, because later writes replace earlier ones: for
  // names A, B, A the entry for A is first 2 and ends as 0. The keys are views of the strings in
  // d->names, which must stay unchanged while the map is in use.
  for (int i = d->p - 1; i >= 0; i--) first_index[MRQ_StrArray_get(d->names, static_cast<size_t>(i))] = i;
  // Seeding with the present content of sel means that a name whose node was selected before the
  // call is also reported as a duplicate.
  std::unordered_set<int> selected(sel->data, sel->data + sel->size);

  LineBuffer line;
  while (MRQ_Str_readline(fp, &line.buf, &line.cap) == 0) {
    MRQ_StrArray *fields = MRQ_Str_split(line.buf, '\t');
    // The column is tested on each line, as lines may differ in their number of fields. A file
    // without lines therefore never reaches this test and leaves sel as it was.
    if (column < 0 || static_cast<size_t>(column) >= MRQ_StrArray_size(fields)) {
      MRQ_StrArray_delete_all(fields);
      fclose(fp);
      MRQ_fatal("ERROR: MRQ_Data: node selection: index out of range :%d\n", column);
    }
    const char *field = MRQ_StrArray_get(fields, static_cast<size_t>(column));
    const auto found = first_index.find(field);
    if (found == first_index.end()) {
      fprintf(MOVRA_ERR, "WARNING: not found: %s\n", field);
    } else if (!selected.insert(found->second).second) {
      fprintf(MOVRA_ERR, "WARNING: duplication detected: %s\n", field);
    } else {
      MRQ_IntArray_add(sel, found->second);
    }
    MRQ_StrArray_delete_all(fields);
  }
  // The line reader ends at a read error as at the end of the file (a folder
  // opens but cannot be read): that must not pass for an empty list.
  const bool unreadable = ferror(fp) != 0;
  // The error state has to be read before this call, as fp may not be used once it is closed.
  fclose(fp);
  if (unreadable) MRQ_fatal("ERROR: Cannot read the gene list file: %s\n", path);
}

void MRQ_Data_discretize(MRQ_Data *d, int k) {
  movra::log_line("MRQ_Data: discretizaing ... (categories = %d)\n", k);
  // Codes are written to X alone, so a separate Y would keep its raw values beside categorical
  // ones. When Y is X, it sees the codes as well.
  if (d->Y != d->X)
    MRQ_fatal("ERROR: MRQ_Data_discretize(): call this before converting for the dynamic model.\n");

  // Labels of an earlier call are dropped first; otherwise the new lists would replace the only
  // pointer to them.
  if (d->cat_labels != nullptr) MRQ_StrArray_delete_ar_all(d->cat_labels, static_cast<size_t>(d->p));
  d->cat_labels = MRQ_StrArray_new_ar(static_cast<size_t>(d->p));
  d->categorical = 1;
  const double factor = 1.0 / k;
  for (int i = 0; i < d->p; i++) {
    MRQ_StrArray *labels = &d->cat_labels[i];
    // The array gets a heap copy because the temporary std::string is gone at the end of the
    // statement.
    for (int c = 1; c <= k; c++) MRQ_StrArray_add(labels, MRQ_Str_copy(("Cat_" + std::to_string(c)).c_str()));
    double *row = d->X + at(d, i, 0);
    double minimum = 0.0, maximum = 0.0;
    // The range is taken before the loop below starts to overwrite the row with codes. For n = 0
    // both values stay 0.0 and that loop does not run.
    exact_extremes(row, d->n, &minimum, &maximum);
    const double width = (maximum - minimum) * factor;
    for (int j = 0; j < d->n; j++) {
      // t is the upper edge of the current bin, and a value equal to an edge belongs to the next
      // bin. With k = 4 and a range of 0 to 8 the width is 2: the value 1 gets code 0, 2 gets code
      // 1, and 8 gets code 3 because the loop stops at k - 1. A NaN is never below t, so it also
      // ends at k - 1.
      double t = minimum + width;
      int code = 0;
      while (code < k - 1 && !(row[j] < t)) {
        code++;
        t += width;
      }
      row[j] = code;
    }
  }
  movra::log_line("MRQ_Data:   finished.\n");
}

int MRQ_Data_append(MRQ_Data *dst, const MRQ_Data *src) {
  if (dst->n != src->n) {
    fprintf(MOVRA_ERR, "WARNING: MRQ_Data_append(): Num. of samples not consisitent.\n");
    fprintf(MOVRA_ERR, "           %d vs %d.\n", dst->n, src->n);
    return -1;
  }
  // Holds the names of dst and, as the loop goes on, those taken from src, so a name repeated
  // within src is added once. With A, B in dst and B, C, C in src, added becomes {1} and one node
  // is appended.
  std::unordered_set<std::string> known;
  for (size_t i = 0; i < MRQ_StrArray_size(dst->names); i++) known.insert(MRQ_StrArray_get(dst->names, i));
  std::vector<int> added;
  for (int i = 0; i < src->p; i++) {
    const char *name = MRQ_StrArray_get(src->names, static_cast<size_t>(i));
    if (!known.insert(name).second) continue;
    added.push_back(i);
    MRQ_StrArray_add_copy(dst->names, name);
    MRQ_StrArray_add_copy(dst->aliases, MRQ_StrArray_get(src->aliases, static_cast<size_t>(i)));
  }

  const size_t n = static_cast<size_t>(dst->n);
  // value_count reads dst->p, which still excludes the new nodes although their names are already
  // in the list.
  const size_t old_count = value_count(dst);
  const size_t new_count = old_count + added.size() * n;
  // Old rows of `old`, then the added rows of `from`.
  auto grown = [&](const double *old, const double *from) {
    double *out = static_cast<double *>(malloc(new_count * sizeof(double) + 1));
    if (old_count > 0) memcpy(out, old, old_count * sizeof(double));
    double *next = out + old_count;
    for (int i : added) {
      if (n > 0) memcpy(next, from + static_cast<size_t>(i) * n, n * sizeof(double));
      next += n;
    }
    return out;
  };
  // The new arrays are complete before the old ones are freed, and the sharing test needs the old
  // pointers. If dst shares Y with X, the result does too, and a separate src->Y is not used.
  double *X = grown(dst->X, src->X);
  double *Y = dst->Y == dst->X ? X : grown(dst->Y, src->Y);
  if (dst->Y != dst->X) free(dst->Y);
  free(dst->X);
  dst->X = X;
  dst->Y = Y;
  // A dst without labels stays without them, even if src has some.
  if (dst->cat_labels != nullptr) grow_cat_labels(dst, src, added);
  // Raised last, because the size calculation and the label copy above depend on the old count.
  dst->p += static_cast<int>(added.size());
  return static_cast<int>(added.size());
}
