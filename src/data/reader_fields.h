// Pieces shared by the "matrix" and "edf" readers: cutting a line into fields
// in place, strict conversion of a value field, and the size lines printed
// after a read. Local; reentrant.
#pragma once

#include <cstddef>
#include <vector>

#include "core/pointer_array.h"
#include "data/data.h"

struct MRQ_KeyValues;

namespace movra_data {

// Cuts the NUL-terminated line at every delimiter, in place (each delimiter
// becomes a NUL), and stores a pointer to each field in fields; empty fields
// are kept, and a line gives at least one field.
void split_in_place(char *line, char delim, std::vector<char *> &fields);

// Number of fields of the line: the delimiters plus one.
size_t count_fields(const char *line, char delim);

// Converts a whole value field: leading and trailing white space (a CR left by
// the line reader included) is allowed, anything else that is not part of the
// number makes the field malformed. Returns false for a malformed field.
bool parse_value(const char *field, double *value);

// Ends the process with the error for a value field that is no number.
[[noreturn]] void fail_not_a_number(const char *source, int line, const char *field);

// Ends the process with the error for a data set left without a value column.
[[noreturn]] void fail_no_sample(const char *source);

// Ends the process with "ERROR: NUL byte in line %d of %s" when the line read
// holds a NUL byte before its length (strlen(text) < length): such a line would
// otherwise be cut short or pass for a blank one. Local.
void check_no_nul(const char *text, size_t length, int line, const char *source);

// Reads every path with read_file, in order: the first data set read is the
// result and each later one is merged into it (MRQ_Data_append); a path that
// cannot be read is warned about as "WARNING: <reader>: cannot read file".
// NULL when nothing could be read.
MRQ_Data *read_and_merge(MRQ_StrArray *paths, MRQ_KeyValues *args,
                         MRQ_Data *(*read_file)(const char *, MRQ_KeyValues *), const char *reader);

// Writes "  %d nodes  x  %d samples read." and the memory line of p*n doubles.
void print_read_size(int p, int n);

}  // namespace movra_data
