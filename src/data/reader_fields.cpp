/*
 * Turns table lines into fields and numbers, and merges several input files into one data set. A
 * line is cut by split_in_place and its value fields go through parse_value; the fail and check
 * helpers end the process with a message that names the source. Field pointers refer to the line
 * buffer itself, so they hold just as long as that buffer is left unchanged.
 */
#include "data/reader_fields.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/util.h"

namespace movra_data {

void split_in_place(char *line, char delim, std::vector<char *> &fields) {
  fields.clear();
  fields.push_back(line);
  for (char *c = line; *c != '\0'; c++) {
    if (*c != delim) continue;
    *c = '\0';
    fields.push_back(c + 1);
  }
}

size_t count_fields(const char *line, char delim) {
  size_t count = 1;
  for (const char *c = line; *c != '\0'; c++) count += *c == delim;
  return count;
}

// The value is written even when the result is false, so callers must test the result first.
// "12abc" fails because conversion stops at the "a", and an empty field fails because nothing is
// converted.
bool parse_value(const char *field, double *value) {
  char *end = nullptr;
  *value = strtod(field, &end);
  // Missing values come only through the NA keyword: "nan", "inf" or an overflowing
  // number would otherwise slip past it into the standardisation and the kernels.
  if (end == field || !std::isfinite(*value)) return false;
  while (isspace(static_cast<unsigned char>(*end))) end++;
  return *end == '\0';
}

void fail_not_a_number(const char *source, int line, const char *field) {
  MRQ_fatal("ERROR: %s: line %d: not a number: \"%s\"\n", source, line, field);
}

void fail_no_sample(const char *source) { MRQ_fatal("ERROR: No sample in %s.\n", source); }

void check_no_nul(const char *text, size_t length, int line, const char *source) {
  if (strlen(text) < length) MRQ_fatal("ERROR: NUL byte in line %d of %s\n", line, source);
}

MRQ_Data *read_and_merge(MRQ_StrArray *paths, MRQ_KeyValues *args,
                         MRQ_Data *(*read_file)(const char *, MRQ_KeyValues *), const char *reader) {
  MRQ_Data *result = nullptr;
  for (size_t i = 0; i < MRQ_StrArray_size(paths); i++) {
    const char *path = MRQ_StrArray_get(paths, i);
    movra::log_line("Reading: %s\n", path);
    MRQ_Data *d = read_file(path, args);
    if (d == nullptr) {
      fprintf(MOVRA_ERR, "WARNING: %s: cannot read file: %s\n", reader, path);
      continue;
    }
    if (result == nullptr) {
      result = d;
      continue;
    }
    const int added = MRQ_Data_append(result, d);
    // The first data set becomes the result and stays alive; a later one is deleted here, right
    // after its merge.
    MRQ_Data_delete(d);
    fprintf(MOVRA_ERR, "  Added %d new non-redundant nodes.\n", added);
  }
  return result;
}

void print_read_size(int p, int n) {
  // Negative counts are taken as 0 and the product is formed in 64 bits: 20000 x 500 gives
  // 80,000,000 bytes, printed as 76 MiB after rounding down.
  const uint64_t bytes = static_cast<uint64_t>(p < 0 ? 0 : p) * static_cast<uint64_t>(n < 0 ? 0 : n) * 8;
  fprintf(MOVRA_ERR, "  %d nodes  x  %d samples read.\n", p, n);
  fprintf(MOVRA_ERR, "  Requires ");
  MRQ_Util_print_size_t_comma(MOVRA_ERR, bytes);
  fprintf(MOVRA_ERR, " [bytes] (");
  MRQ_Util_print_size_t_comma(MOVRA_ERR, bytes >> 20);
  fprintf(MOVRA_ERR, " [MiB])\n");
}

}  // namespace movra_data
