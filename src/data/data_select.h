// Cutting a data set down to chosen nodes or samples, and a plain text dump.
//
// In-place operations that make a new value array free the old X (and the old Y
// when it is a different array) and leave X and Y the same new array. Sample
// labels, attributes and key IDs stay as they were. One thread; messages go to
// MOVRA_ERR; a bad index ends the process with exit code 1.
#pragma once

#include <cstdio>

#include "data/data.h"

// Reads the node-set files in list order (names in column `column`, as
// MRQ_Data_read_node_set_file reads them: a name repeated across files is warned
// about and kept once), writes "Select nodes: Total %d nodes.\n" and selects
// those nodes in place. files2 also returns the index list (the caller owns it).
void MRQ_Data_select_nodes_files(MRQ_Data *d, MRQ_StrArray *paths, int column);
MRQ_IntArray *MRQ_Data_select_nodes_files2(MRQ_Data *d, MRQ_StrArray *paths, int column);

// In place: new node k is old node idx[k] (indexes may repeat), with copies of
// its name and alias (and of its category labels in a categorical set); p
// becomes the list size. Every index must lie in 0 .. p-1.
void MRQ_Data_select_nodes_index(MRQ_Data *d, const MRQ_IntArray *idx);
// A new data set (the caller owns it) of the selected rows with n, names and
// aliases and nothing else; its Y is its own X when d's Y is d's X, else the
// selected rows of d's Y. d is unchanged.
MRQ_Data *MRQ_Data_select_nodes_index_new(const MRQ_Data *d, const MRQ_IntArray *idx);

// In place: keeps the samples of the 1-based indexes in list order (repeats
// allowed); n becomes the list size; an empty list changes nothing.
void MRQ_Data_select_samples(MRQ_Data *d, const MRQ_IntArray *idx);

// Per node "%s\t%s" (name, alias), "\t%f" per value of X, "\n".
void MRQ_Data_output(const MRQ_Data *d, FILE *fp);
