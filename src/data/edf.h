// The "edf" reader and writer: the annotated expression-data text format with
// "$" meta-data lines, "@" attribute lines (one value per sample) and one line
// per node with its name and values.
//
// Runs on one thread (rank 0). Messages go to MOVRA_ERR; bad input ends the
// process through MRQ_fatal. Returned data sets belong to the caller.
#pragma once

#include <cstdio>

#include "core/pointer_array.h"
#include "data/data.h"

struct MRQ_KeyValues;

// Reads the file at path with the arguments args (may be NULL); the text after
// the last "." of the path becomes the argument "ext" unless args holds one.
// NULL, after "MRQ_EDF: Cannot open file: %s", when it cannot be opened.
MRQ_Data *MRQ_EDF_read_file(const char *path, MRQ_KeyValues *args);

// Reads an open stream; never NULL.
MRQ_Data *MRQ_EDF_read_fp(FILE *fp, MRQ_KeyValues *args);

// One data set merged from several files (MRQ_Data_append), or NULL when none
// could be read.
MRQ_Data *MRQ_EDF_read_files(MRQ_StrArray *paths, MRQ_KeyValues *args);

// Writes d in the minimal form: "$Version\t1.0", then per node its name and
// "\t%f" per sample.
void MRQ_EDF_write_fp(FILE *fp, const MRQ_Data *d);

// Creates or truncates the file and writes d as MRQ_EDF_write_fp; a file that
// cannot be opened or written ends the process.
void MRQ_EDF_write_file(const char *path, const MRQ_Data *d);
