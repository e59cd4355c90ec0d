// The expression data set: p nodes (genes) by n samples of doubles, with a name
// and an alias per node and optional annotations (category labels, sample
// labels, meta data, per-sample attributes, per-sample key IDs).
//
// Built by the "matrix" and "edf" readers on rank 0 and used there by one
// thread; nothing here is locked. Fatal input errors end the process through
// MRQ_fatal.
#pragma once

#include <cstddef>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

struct MRQ_KeyValues;

// The record owns everything it points to; Y only when it is not X itself.
// Invariants: names and aliases hold p entries in row order; cat_labels, when
// present, is a block of p string arrays; primary and secondary, when present,
// hold n entries.
struct MRQ_Data {
  int n;                        // samples (columns)
  int p;                        // nodes (rows)
  double *X;                    // p*n values, node i, sample j at i*n + j
  double *Y;                    // response values, same layout; X itself unless converted
  MRQ_StrArray *names;          // node names, owned strings
  MRQ_StrArray *aliases;        // node aliases (display names), owned strings
  int categorical;              // 1 when the values are category codes 0, 1, 2, ...
  MRQ_StrArray *cat_labels;     // block of p label lists: label of code c at position c; or NULL
  MRQ_StrArray *sample_labels;  // one label per sample, or NULL
  MRQ_KeyValues *meta;          // meta data (string values), NULL until the first entry
  MRQ_KeyValues *attributes;    // key to an MRQ_StrArray of per-sample texts, NULL until the first
  MRQ_IntArray *primary;        // primary key ID of each sample, or NULL
  MRQ_IntArray *secondary;      // secondary key ID of each sample, or NULL
};

// Construction and destruction. MRQ_Data_new gives n = p = 0, empty names and
// aliases and no values. MRQ_Data_clone deep-copies values, names, aliases,
// category labels, sample labels and key IDs, but not meta data or attributes;
// its Y is its own X when the source's Y is the source's X. The caller owns the
// results and frees them with MRQ_Data_delete.
MRQ_Data *MRQ_Data_new();
MRQ_Data *MRQ_Data_clone(const MRQ_Data *d);
void MRQ_Data_delete(MRQ_Data *d);

// Accessors; names and aliases are borrowed. The value accessors check no
// index: get_value, value and get_value_Y take (sample j, node i), value_X and
// value_Y take (node i, sample j).
int MRQ_Data_nodes(const MRQ_Data *d);
int MRQ_Data_samples(const MRQ_Data *d);
const char *MRQ_Data_get_name(const MRQ_Data *d, int i);   // NULL outside 0..p-1
const char *MRQ_Data_get_alias(const MRQ_Data *d, int i);  // NULL outside 0..p-1
double MRQ_Data_get_value(const MRQ_Data *d, int j, int i);
double MRQ_Data_value(const MRQ_Data *d, int j, int i);
double MRQ_Data_value_X(const MRQ_Data *d, int i, int j);
double MRQ_Data_get_value_Y(const MRQ_Data *d, int j, int i);
double MRQ_Data_value_Y(const MRQ_Data *d, int i, int j);

// Index of the first node whose name equals name exactly, or -1.
int MRQ_Data_find_name(const MRQ_Data *d, const char *name);

// Annotation adders; keys, values and arrays are copied (the caller keeps its
// own). Entries are appended, so a repeated key is kept twice.
void MRQ_Data_add_meta_data(MRQ_Data *d, const char *key, const char *value);
void MRQ_Data_set_meta_data_kv(MRQ_Data *d, MRQ_KeyValues *kv);
void MRQ_Data_add_attributes(MRQ_Data *d, const char *key, MRQ_StrArray *values);

// Appends to sel the indexes of the nodes named in column `column` (0-based)
// of a tab-separated file, in order of first appearance. Unknown and repeated
// names are warned about and skipped; a file that cannot be opened or read
// (a folder, for one) or a line without that column ends the process.
void MRQ_Data_read_node_set_file(MRQ_Data *d, MRQ_IntArray *sel, const char *path, int column);

// Turns every node's values into k equal-width category codes in place, with
// labels Cat_1 .. Cat_k, between the node's smallest and largest value.
void MRQ_Data_discretize(MRQ_Data *d, int k);

// Adds to dst the nodes of src whose names dst lacks; returns how many, or -1
// (with a warning, dst unchanged) when the sample counts differ.
int MRQ_Data_append(MRQ_Data *dst, const MRQ_Data *src);
