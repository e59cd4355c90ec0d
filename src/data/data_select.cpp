/*
 * Cuts a data set down to chosen nodes or samples and writes one out as tab-separated text. Node
 * selections build new rows, names and aliases from a checked index list, either in place or as a
 * separate data set; the file-based forms first gather that list from node set files. Node indexes
 * count from 0, sample indexes from 1.
 */
#include "data/data_select.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "data/data_values.h"

using data_values::check_node_indexes;
using data_values::copy_column;
using data_values::new_values;
using data_values::replace_values;
using data_values::selected_strings;

namespace {

// Widened to size_t so that row offsets such as i * n are not computed in int.
size_t row_length(const MRQ_Data *d) { return static_cast<size_t>(d->n); }

// The selected rows of a p-row array with rows of length n.
double *selected_rows(const double *values, size_t n, const MRQ_IntArray *idx, const char *where) {
  double *out = new_values(idx->size, n, where);
  for (size_t k = 0; k < idx->size; k++)
    if (n > 0) memcpy(out + k * n, values + static_cast<size_t>(idx->data[k]) * n, n * sizeof(double));
  return out;
}

MRQ_IntArray *read_node_sets(MRQ_Data *d, MRQ_StrArray *paths, int column) {
  MRQ_IntArray *idx = MRQ_IntArray_new();
  // Indexes from all files are gathered before anything is selected, since they refer to the
  // current rows; selecting after each file would renumber the nodes under the later ones.
  for (size_t f = 0; f < MRQ_StrArray_size(paths); f++)
    MRQ_Data_read_node_set_file(d, idx, MRQ_StrArray_get(paths, f), column);
  fprintf(MOVRA_ERR, "Select nodes: Total %d nodes.\n", static_cast<int>(idx->size));
  MRQ_Data_select_nodes_index(d, idx);
  return idx;
}

}  // namespace

void MRQ_Data_select_nodes_files(MRQ_Data *d, MRQ_StrArray *paths, int column) {
  MRQ_IntArray_delete(read_node_sets(d, paths, column));
}

// The returned list belongs to the caller and holds row numbers from before the selection; entry k
// is the old row of new node k.
MRQ_IntArray *MRQ_Data_select_nodes_files2(MRQ_Data *d, MRQ_StrArray *paths, int column) {
  return read_node_sets(d, paths, column);
}

void MRQ_Data_select_nodes_index(MRQ_Data *d, const MRQ_IntArray *idx) {
  const char *where = "MRQ_Data_select_nodes_index";
  check_node_indexes(idx->data, idx->size, d->p, where);
  // Only X is selected here and Y becomes the same new array, whereas the copying form below keeps
  // a separate Y.
  replace_values(d, selected_rows(d->X, row_length(d), idx, where));
  MRQ_StrArray *names = selected_strings(d->names, idx->data, idx->size);
  MRQ_StrArray *aliases = selected_strings(d->aliases, idx->data, idx->size);
  MRQ_StrArray_delete_all(d->names);
  MRQ_StrArray_delete_all(d->aliases);
  d->names = names;
  d->aliases = aliases;
  // The label lists follow their nodes, so that the set keeps one list per node.
  if (d->cat_labels != nullptr) {
    MRQ_StrArray *labels = MRQ_StrArray_new_ar(idx->size);
    for (size_t k = 0; k < idx->size; k++) MRQ_StrArray_copy_all(&d->cat_labels[idx->data[k]], &labels[k]);
    // The block is freed with the old node count, so d->p may change only after this.
    MRQ_StrArray_delete_ar_all(d->cat_labels, static_cast<size_t>(d->p));
    d->cat_labels = labels;
  }
  d->p = static_cast<int>(idx->size);
}

MRQ_Data *MRQ_Data_select_nodes_index_new(const MRQ_Data *d, const MRQ_IntArray *idx) {
  const char *where = "MRQ_Data_select_nodes_index_new";
  check_node_indexes(idx->data, idx->size, d->p, where);
  MRQ_Data *s = MRQ_Data_new();
  s->n = d->n;
  s->p = static_cast<int>(idx->size);
  s->X = selected_rows(d->X, row_length(d), idx, where);
  s->Y = d->Y == d->X ? s->X : selected_rows(d->Y, row_length(d), idx, where);
  // A new data set already owns empty lists, which are freed before the pointers are replaced.
  MRQ_StrArray_delete_all(s->names);
  MRQ_StrArray_delete_all(s->aliases);
  s->names = selected_strings(d->names, idx->data, idx->size);
  s->aliases = selected_strings(d->aliases, idx->data, idx->size);
  return s;
}

void MRQ_Data_select_samples(MRQ_Data *d, const MRQ_IntArray *idx) {
  // An empty list leaves the data set unchanged, unlike an empty node selection, which leaves no
  // nodes.
  if (idx->size == 0) return;
  for (size_t k = 0; k < idx->size; k++) {
    const int s = idx->data[k];
    // Each index is checked before any copying. Repeats are accepted: 2, 2 gives two copies of
    // column 1 counted from 0.
    if (s < 1 || s > d->n) MRQ_fatal("ERROR: MRQ_Data: invalid sample index specified: %d", s);
  }
  const size_t n = row_length(d), m = idx->size;
  double *out = new_values(static_cast<size_t>(d->p), m, "MRQ_Data_select_samples");
  for (size_t k = 0; k < m; k++)
    copy_column(d->X, n, static_cast<size_t>(d->p), static_cast<size_t>(idx->data[k] - 1), out, m, k);
  replace_values(d, out);
  d->n = static_cast<int>(m);
}

void MRQ_Data_output(const MRQ_Data *d, FILE *fp) {
  for (int i = 0; i < d->p; i++) {
    fprintf(fp, "%s\t%s", MRQ_Data_get_name(d, i), MRQ_Data_get_alias(d, i));
    // %f prints six decimals, so reading the text back may not restore the exact values. X is
    // written, not Y.
    for (int j = 0; j < d->n; j++) fprintf(fp, "\t%f", MRQ_Data_value_X(d, i, j));
    fputc('\n', fp);
  }
}
