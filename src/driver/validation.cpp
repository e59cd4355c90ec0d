/*
 * Loads two list files into one dense table and counts where the second departs from the first.
 * The reading order is fixed: the reference pass stores values and marks, and the checked pass
 * compares each accepted entry with what it finds there. A last sweep over the marks finds
 * reference entries that the second pass did not touch. Both passes go through the same block
 * reader and differ in the callback they hand it. The process ends here, so the table is left to
 * the system to reclaim.
 */
#include "driver/validation.h"

#include <mpi.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/util.h"
#include "driver/args.h"
#include "driver/driver.h"

namespace {

constexpr double kTolerance = 0.001;

// The whole field must be the number.
bool parse_int(std::string_view text, int *out) {
  // std::from_chars takes no leading blank or plus sign, and the end check refuses trailing text:
  // "12" passes, while " 12", "+12", "12a" and an empty field fail.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return err == std::errc() && end == text.data() + text.size();
}

// The decimal point is a dot whatever the locale, and exponents such as 1e-05 are accepted.
bool parse_double(std::string_view text, double *out) {
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return err == std::errc() && end == text.data() + text.size();
}

// Two tab-separated fields; false without a tab.
bool split_pair(std::string_view text, std::string_view *first, std::string_view *second) {
  // The split is at the first tab, so further tabs stay in the second field, where the number
  // parsers refuse them: "3\t0.5\t7" counts as malformed.
  const size_t tab = text.find('\t');
  if (tab == std::string_view::npos) return false;
  *first = text.substr(0, tab);
  *second = text.substr(tab + 1);
  return true;
}

// Position of each gene in a list, -1 for genes outside it.
std::vector<int> positions(const MRQ_IntArray *list, int genes) {
  std::vector<int> pos(genes > 0 ? genes : 0, -1);
  for (size_t k = 0; k < list->size; ++k) {
    const int g = list->data[k];
    // The first position of a repeated gene wins: the list {4, 7, 4} gives pos[4] = 0. Position 2
    // then never receives an entry, so it is not reported as missing either.
    if (g >= 0 && g < genes && pos[g] < 0) pos[g] = static_cast<int>(k);
  }
  return pos;
}

// Gene numbers come straight from the files, so one outside the vector must give -1 here rather
// than be used as an index.
int position_of(const std::vector<int> &pos, int gene) {
  return gene >= 0 && static_cast<size_t>(gene) < pos.size() ? pos[gene] : -1;
}

// The value table of every (modulator, target, sample, parent) position, with
// a mark of which entries each file gave.
class Table {
 public:
  // Bits of one mark byte: 1 is an entry of the reference alone, 2 of the checked file alone, 3 of
  // both.
  static constexpr unsigned char kInReference = 1, kInChecked = 2;

  // Reads a->final_samples without a test, so the caller must have ruled out null first.
  explicit Table(const Args *a)
      : px_(a->x_list->size),
        py_(a->y_list->size),
        pz_(a->z_list->size),
        ns_(a->final_samples->size),
        xpos_(positions(a->x_list, a->pD)),
        ypos_(positions(a->y_list, a->pD)),
        zpos_(positions(a->z_list, a->pZ)) {}

  // Allocates the cleared table; false when it does not fit in memory.
  bool allocate(uint64_t *bytes) {
    // The four list sizes multiply quickly, so each product is checked; a wrapped count would
    // allocate a small table that index() then overruns.
    uint64_t count = 0;
    if (__builtin_mul_overflow(px_, py_, &count) || __builtin_mul_overflow(count, pz_, &count) ||
        __builtin_mul_overflow(count, ns_, &count) || __builtin_mul_overflow(count, sizeof(double), bytes))
      return false;
    // Zeroed memory matters: an entry that only the checked file has is compared with 0.0, so a
    // value of 0.0005 passes and 0.5 is a difference. One element is requested for an empty table
    // because calloc(0) may return null, which would look like a failed allocation.
    values_ = static_cast<double *>(calloc(count > 0 ? count : 1, sizeof(double)));
    marks_ = static_cast<unsigned char *>(calloc(count > 0 ? count : 1, 1));
    return values_ && marks_;
  }

  size_t px() const { return px_; }
  size_t py() const { return py_; }
  size_t pz() const { return pz_; }
  size_t ns() const { return ns_; }

  int y_position(int y) const { return position_of(ypos_, y); }
  int z_position(int z) const { return position_of(zpos_, z); }
  int x_position(int x) const { return position_of(xpos_, x); }

  // Parents vary fastest, then samples, targets and modulators. With py = 2, ns = 3 and px = 4,
  // the place (zp 1, yp 0, s 2, xp 1) is ((1 * 2 + 0) * 3 + 2) * 4 + 1 = 33. Arguments must be
  // valid positions, not -1.
  size_t index(int zp, int yp, int s, int xp) const {
    return ((static_cast<size_t>(zp) * py_ + yp) * ns_ + s) * px_ + xp;
  }
  double &value(size_t i) { return values_[i]; }
  unsigned char &mark(size_t i) { return marks_[i]; }

 private:
  size_t px_, py_, pz_, ns_;
  std::vector<int> xpos_, ypos_, zpos_;
  double *values_ = nullptr;
  unsigned char *marks_ = nullptr;
};

// One entry of a list file, with its place in the table.
struct Entry {
  // Here y, z and x are zero-based gene numbers, one less than in the file, while s is a position
  // in the final sample list. Differences are printed in these same terms.
  int y, z, s, x;
  double v;
  size_t index;
};

FILE *open_on_every_rank(const char *path) {
  FILE *fp = fopen(path, "r");
  int opened = fp != nullptr, everywhere = 0;
  // The minimum of the flags is 1 only if the file opened on all ranks, so they all take the same
  // branch below.
  MPI_Allreduce(&opened, &everywhere, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (!everywhere) movral1_fatal_all("ERROR: Cannot open the validation file: %s\n", path);
  return fp;
}

// Reads a list file of blocks: a header ">y\tz" per (target, modulator), then
// an empty line before each sample's entries "x\tv". Entries whose place lies
// outside the table are skipped with a warning, as are malformed lines; an
// unusable header skips its whole block.
template <class OnEntry>
void read_blocks(FILE *fp, const char *path, Table &table, OnEntry on_entry) {
  char *line = nullptr;
  size_t capacity = 0;
  int y = -1, z = -1, s = -1, yp = -1, zp = -1;
  bool in_block = false, skipping_block = false;
  for (int number = 1; MRQ_Str_readline(fp, &line, &capacity) == 0; ++number) {
    const std::string_view text(line);
    if (!text.empty() && text[0] == '>') {
      std::string_view first, second;
      int Y = 0, Z = 0;
      in_block = false;
      // Set before the header is parsed, so that either early exit below leaves the block's lines
      // to be dropped silently after a single warning. Lines before the first header have neither
      // flag set and get a warning each.
      skipping_block = true;
      s = -1;
      if (!split_pair(text.substr(1), &first, &second) || !parse_int(first, &Y) || !parse_int(second, &Z)) {
        fprintf(MOVRA_ERR, "WARNING: Skipping the block of malformed header line %d of %s: %s\n", number,
                path, line);
        continue;
      }
      y = Y - 1;
      z = Z - 1;
      fprintf(MOVRA_ERR, "y=%d, z=%d\n", y, z);
      yp = table.y_position(y);
      zp = table.z_position(z);
      if (yp < 0 || zp < 0) {
        fprintf(MOVRA_ERR,
                "WARNING: Skipping the block of line %d of %s: gene outside the target or modulator list\n",
                number, path);
        continue;
      }
      in_block = true;
    } else if (text.empty()) {
      // The first empty line of a block moves s from -1 to 0. An entry placed before it still has
      // s = -1 and is skipped below.
      ++s;
    } else if (!in_block && !skipping_block) {
      fprintf(MOVRA_ERR, "WARNING: Skipping line %d of %s: no block header before it\n", number, path);
    } else if (in_block) {
      std::string_view first, second;
      int X = 0;
      double v = 0;
      if (!split_pair(text, &first, &second) || !parse_int(first, &X) || !parse_double(second, &v)) {
        fprintf(MOVRA_ERR, "WARNING: Skipping malformed line %d of %s: %s\n", number, path, line);
        continue;
      }
      const int xp = table.x_position(X - 1);
      if (xp < 0 || s < 0 || static_cast<size_t>(s) >= table.ns()) {
        fprintf(MOVRA_ERR, "WARNING: Skipping line %d of %s: parent or sample outside the lists\n", number,
                path);
        continue;
      }
      on_entry(Entry{y, z, s, X - 1, v, table.index(zp, yp, s, xp)});
    }
  }
  free(line);
  fclose(fp);
}

// Entries of the reference that the checked file does not have.
int report_missing(const Args *a, Table &table) {
  int count = 0;
  for (size_t zp = 0; zp < table.pz(); ++zp)
    for (size_t yp = 0; yp < table.py(); ++yp)
      for (size_t s = 0; s < table.ns(); ++s)
        for (size_t xp = 0; xp < table.px(); ++xp) {
          const size_t i = table.index(zp, yp, s, xp);
          // Tests for equality, not for the bit: a mark of 3 was seen in both files and is not
          // missing.
          if (table.mark(i) != Table::kInReference) continue;
          fprintf(MOVRA_ERR, "DIFF DETECTED: y=%d, z=%d, n=%d, x=%d, missing in the checked file\n",
                  a->y_list->data[yp], a->z_list->data[zp], static_cast<int>(s), a->x_list->data[xp]);
          ++count;
        }
  return count;
}

// The log is flushed before MPI shuts down, and closing it supplies the exit status.
[[noreturn]] void end_validation(Args *a) {
  fflush(MOVRA_ERR);
  MPI_Finalize();
  exit(Args_close_log(a));
}

}  // namespace

void validate_results(Args *a) {
  movra::set_run_step("validating the results");
  if (!a->final_samples) movral1_fatal_all("Unsupport conditions specified.\n");
  Table table(a);
  fprintf(MOVRA_ERR, "\n\n=== Validation Mode ===\n\n");
  fprintf(MOVRA_ERR, "parents (x) = %zu, targets (y) = %zu, modules (z) = %zu, samples (n) = %zu\n",
          table.px(), table.py(), table.pz(), table.ns());
  uint64_t bytes = 0;
  const bool allocated = table.allocate(&bytes);
  fputs("Memory = ", MOVRA_ERR);
  MRQ_Util_print_size_t_comma(MOVRA_ERR, bytes);
  fputs(" [byte]\n", MOVRA_ERR);
  movra::log_line("pD=%d\n", a->pD);
  if (!allocated) MRQ_fatal("ERROR: Cannot allocate memory for the validation table.\n");

  FILE *reference = open_on_every_rank(a->v1);
  fprintf(MOVRA_ERR, "Reading: \"%s\"...\n", a->v1);
  read_blocks(reference, a->v1, table, [&](const Entry &e) {
    // A place that the reference gives twice keeps its last value.
    table.value(e.index) = e.v;
    table.mark(e.index) |= Table::kInReference;
  });

  FILE *checked = open_on_every_rank(a->v2);
  fprintf(MOVRA_ERR, "\nValidating: \"%s\"...\n", a->v2);
  int count = 0;
  read_blocks(checked, a->v2, table, [&](const Entry &e) {
    // Marked before the comparison, so an entry whose value differs is counted once and not again
    // as missing.
    table.mark(e.index) |= Table::kInChecked;
    const double diff = e.v - table.value(e.index);
    if (std::fabs(diff) > kTolerance) {
      fprintf(MOVRA_ERR, "DIFF DETECTED: y=%d, z=%d, n=%d, x=%d, diff=%f\n", e.y, e.z, e.s, e.x, diff);
      ++count;
    }
  });
  count += report_missing(a, table);

  fprintf(MOVRA_ERR, "\nTOTAL DIFF NUM = %d\n", count);
  fputs(count == 0 ? "\n !! VALIDATION SUCCEEDED !!\n" : "\n !! VALIDATION FAILED !!\n", MOVRA_ERR);
  end_validation(a);
}
