/*
 * Turns coefficient vectors into result files: list records appended to one open stream per
 * process, and one text matrix per target. The list settings are checked first, then the stream is
 * opened into a->list_fp and handed to the balancer as well, and the record writers append to it.
 * Those writers don't test their own output: a failed write stays in the stream's error flag until
 * movral1_finish_out_list looks, so that call belongs after the last record. Matrix files are
 * instead opened, written and checked one at a time. Failures end the process rather than return a
 * status.
 */
#include "driver/result_files.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

#include "balancer/engine.h"
#include "balancer/reduce.h"
#include "balancer/task_space.h"
#include "core/log.h"
#include "core/out_of_memory.h"
#include "data/data.h"
#include "driver/args.h"

namespace {

// Largest number a 16-bit field of the binary list record keeps.
constexpr int kBinaryFieldMax = 32767;

// Six digits is a minimum width: 42 gives ".000042", while 1234567 gives ".1234567". The buffer
// holds the dot, the longest int and the terminator.
std::string format_numbered(const char *prefix, int number) {
  char digits[16];
  snprintf(digits, sizeof digits, ".%06d", number);
  return std::string(prefix) + digits;
}

// Longest name of one path component on the usual file systems.
constexpr size_t kMaxFileNameBytes = 255;

// A gene name is used in a file name only when it keeps the file inside the
// prefix's folder, cannot be taken for the numbered name of another gene (only
// digits), and keeps the file's own name, "<prefix base name>.<gene>", within
// kMaxFileNameBytes.
bool names_a_plain_file(const char *prefix, const char *name) {
  // Tested first because a string_view can't be built from a null pointer.
  if (name == nullptr) return false;
  const std::string_view s(name), p(prefix);
  if (s.empty() || s == "." || s == ".." || s.find('/') != std::string_view::npos) return false;
  if (s.find_first_not_of("0123456789") == std::string_view::npos) return false;
  // Only the last path component counts towards the limit: with prefix "out/B" the base is 1 byte,
  // which leaves 253 for the gene name after the dot.
  const size_t slash = p.rfind('/');
  const size_t base = slash == std::string_view::npos ? p.size() : p.size() - slash - 1;
  return base + 1 + s.size() <= kMaxFileNameBytes;
}

// Keeps the low 16 bits only: 300 becomes the bytes 1 and 44, and 32768 would read back as -32768.
// movral1_check_list_options refuses data whose numbers would wrap this way.
void put_be16(unsigned char *p, int v) {
  p[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
  p[1] = static_cast<unsigned char>(v & 0xFF);
}

// The cast through int16_t restores the sign, so the bytes 0xFF 0xFF give -1 and not 65535.
int get_be16(const unsigned char *p) {
  return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

// Writes one coefficient-matrix file; ends the process when it cannot be
// opened or written.
void write_matrix_file(const std::string &name, const double *row, int rows, int cols) {
  FILE *fp = movral1_open_for_writing(name.c_str());
  const movra::FileInProgress writing(name.c_str());
  for (int r = 0; r < rows; ++r) {
    // The matrix is stored column by column: with 3 rows, the value at r = 1, c = 2 is row[7]. The
    // index is widened to long so that a large c * rows doesn't overflow an int.
    for (int c = 0; c < cols; ++c) fprintf(fp, c == 0 ? "%f" : "\t%f", row[r + static_cast<long>(c) * rows]);
    fputc('\n', fp);
  }
  // The error flag must be read before fclose, which invalidates the stream; fclose can itself
  // fail when it flushes the last buffered bytes.
  bool failed = ferror(fp) != 0;
  if (fclose(fp) != 0) failed = true;
  if (failed) MRQ_fatal("ERROR: Failed to write file: %s\n", name.c_str());
}

}  // namespace

// Undoes the gaps left by the target and modulator positions; a negative position leaves no gap.
// The lower gap must be applied first, since the test against the higher one needs the already
// shifted position. With gaps at 1 and 3, column 2 moves to 3 and then to 4, matching the
// remaining positions 0, 2, 4.
int movral1_column_position(int c, int pos_y, int pos_z) {
  int lo = pos_y < pos_z ? pos_y : pos_z;
  int hi = pos_y < pos_z ? pos_z : pos_y;
  int j = c;
  if (lo >= 0 && j >= lo) ++j;
  if (hi >= 0 && j >= hi) ++j;
  return j;
}

// Zeroes all px slots first because the column walk never visits the left-out positions. Slots
// between the strides stay untouched.
void movral1_expand_columns(int px, int pos_y, int pos_z, const double *coef, double *out, long stride) {
  for (int j = 0; j < px; ++j) out[j * stride] = 0.0;
  movral1_for_each_column(px, pos_y, pos_z, coef, [&](int j, double v) { out[j * stride] = v; });
}

int movral1_result_bytes(int64_t doubles) {
  // Dividing the limit avoids overflow in the comparison itself. The largest accepted count is
  // 268435455, which makes 2147483640 bytes.
  if (doubles > INT32_MAX / static_cast<int64_t>(sizeof(double)))
    MRQ_fatal("ERROR: A result of %lld coefficients does not fit one message.\n",
              static_cast<long long>(doubles));
  return static_cast<int>(doubles * sizeof(double));
}

void movral1_check_list_options(Args *a, int mpi_size, bool kernel_weighted) {
  if (a->list_type < 0 || a->list_type > 3)
    MRQ_fatal("ERROR: --out-list-type must be 0, 1, 2 or 3: %d\n", a->list_type);
  if (a->list_prefix == nullptr) return;
  if (a->list_suffix == 0 && mpi_size > 1)
    MRQ_fatal("ERROR: --out-list-suffix 0 needs a run of one process: all %d processes would write %s.\n",
              mpi_size, a->list_prefix);
  // Only type 2 has fixed-width fields. Numbers are stored 1-based, so the largest one equals the
  // count, and a count of exactly 32767 still fits.
  if (!kernel_weighted || a->list_type != 2) return;
  const struct {
    const char *what;
    int count;
  } fields[] = {
      {"samples", a->n}, {"genes of the input data", a->pD}, {"genes of the modulator data", a->pZ}};
  for (const auto &f : fields)
    if (f.count > kBinaryFieldMax)
      MRQ_fatal("ERROR: --out-list-type 2 stores numbers up to %d, but there are %d %s.\n", kBinaryFieldMax,
                f.count, f.what);
}

FILE *movral1_open_for_writing(const char *name) {
  FILE *fp = fopen(name, "w");
  if (fp == nullptr) {
    movra::end_if_out_of_memory();
    MRQ_fatal("ERROR: Cannot open file: %s\n", name);
  }
  return fp;
}

std::string movral1_list_file_name(const Args *a, int rank) {
  return a->list_suffix != 0 ? format_numbered(a->list_prefix, rank) : std::string(a->list_prefix);
}

void movral1_prepare_out_list(Args *a, MRQ_DLB *d) {
  std::string name = movral1_list_file_name(a, MRQ_DLB_get_MPI_rank(d));
  movra::log_line("Outputting to the list file: %s\n", name.c_str());
  a->list_fp = movral1_open_for_writing(name.c_str());
  MRQ_DLB_set_index_fp(d, a->list_fp);
}

void movral1_finish_out_list(Args *a, int rank, bool close) {
  if (a->list_fp == nullptr) return;
  bool failed = fflush(a->list_fp) != 0 || ferror(a->list_fp) != 0;
  if (close) {
    // The stream is closed and the pointer cleared even after a failed flush, so a second call
    // finds nothing to do.
    if (fclose(a->list_fp) != 0) failed = true;
    a->list_fp = nullptr;
  }
  if (failed) MRQ_fatal("ERROR: Failed to write file: %s\n", movral1_list_file_name(a, rank).c_str());
}

void movral1_write_vkp_records(FILE *fp, int list_type, const MRQ_IntArray *x_list, int mui, int y, int z,
                               int pos_y, int pos_z, const double *coef) {
  // Type 3 writes nothing here; its entries go through movral1_gather_list_block and
  // movral1_write_list_block.
  switch (list_type) {
    case 0:
      movral1_for_each_kept(x_list, pos_y, pos_z, coef, [&](int x, double v) {
        fprintf(fp, "%d\t%d\t%d\t%d\t%f\n", mui + 1, x + 1, y + 1, z + 1, v);
      });
      break;
    case 1:
      // The header line is written even when no coefficient passes the threshold.
      fprintf(fp, ">%d\t%d\t%d\n", mui + 1, y + 1, z + 1);
      movral1_for_each_kept(x_list, pos_y, pos_z, coef,
                            [&](int x, double v) { fprintf(fp, "%d\t%f\n", x + 1, v); });
      break;
    case 2:
      movral1_for_each_kept(x_list, pos_y, pos_z, coef,
                            [&](int x, double v) { write_binary_file(fp, mui + 1, x + 1, y + 1, z + 1, v); });
      break;
    default:
      break;
  }
}

void movral1_gather_list_block(const MRQ_IntArray *x_list, int pos_y, int pos_z, const double *coef,
                               MRQ_IntArray *parents, MRQ_DoubleArray *coefs, MRQ_IntArray *starts) {
  // Recorded before the entries are added, so a sample that keeps none shares its start with the
  // next one. Call once per sample, in sample order: the block identifies samples by their place
  // alone.
  MRQ_IntArray_add(starts, static_cast<int>(parents->size));
  movral1_for_each_kept(x_list, pos_y, pos_z, coef, [&](int x, double v) {
    MRQ_IntArray_add(parents, x + 1);
    MRQ_DoubleArray_add(coefs, v);
  });
}

void movral1_write_list_block(FILE *fp, int y, int z, const MRQ_IntArray *parents,
                              const MRQ_DoubleArray *coefs, const MRQ_IntArray *starts) {
  fprintf(fp, ">%d\t%d\n", y + 1, z + 1);
  // With starts 0, 2, 2 and three entries, the output is an empty line, entries 0 and 1, two empty
  // lines, then entry 2. The loop is driven by entries, so samples after the last entry add no
  // line.
  size_t sample = 0;
  for (size_t e = 0; e < parents->size; ++e) {
    // Every sample whose entries start here gets its empty line first; a
    // sample without entries shows as an empty line right before the next.
    while (sample < starts->size && starts->data[sample] == static_cast<int>(e)) {
      fputc('\n', fp);
      ++sample;
    }
    fprintf(fp, "%d\t%f\n", parents->data[e], coefs->data[e]);
  }
}

void movral1_write_sem_records(FILE *fp, const MRQ_IntArray *x_list, int y, int pos_y, const double *coef) {
  // Passes -1 as the modulator position, so only the target's own position is left out.
  movral1_for_each_kept(x_list, pos_y, -1, coef,
                        [&](int x, double v) { fprintf(fp, "%d\t%d\t%f\n", x + 1, y + 1, v); });
}

void write_binary_file(FILE *fp, int a, int b, int c, int d, double v) {
  unsigned char rec[16];
  put_be16(rec + 0, a);
  put_be16(rec + 2, b);
  put_be16(rec + 4, c);
  put_be16(rec + 6, d);
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  // Shifting the bit pattern, highest byte first, gives the same file on hosts of either byte
  // order.
  for (int k = 0; k < 8; ++k) rec[8 + k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
  fwrite(rec, sizeof rec, 1, fp);
}

int read_binary_file(FILE *fp, int *a, int *b, int *c, int *d) {
  unsigned char rec[16];
  // End of file, a partial record and a read error all return 1. The coefficient's eight bytes are
  // consumed but not handed back.
  if (fread(rec, sizeof rec, 1, fp) != 1) return 1;
  *a = get_be16(rec + 0);
  *b = get_be16(rec + 2);
  *c = get_be16(rec + 4);
  *d = get_be16(rec + 6);
  return 0;
}

void movral1_output_B(double **B, MRQ_IntArray *ylist, int rows, int cols, const char *prefix,
                      MRQ_Data *names) {
  movra::set_run_step("writing the coefficient files");
  std::set<std::string> used;
  for (size_t i = 0; i < ylist->size; ++i) {
    int g = ylist->data[i];
    std::string numbered = format_numbered(prefix, g + 1);
    std::string name = numbered;
    if (names != nullptr) {
      const char *gene = MRQ_Data_get_name(names, g);
      std::string by_name = std::string(prefix) + "." + (gene != nullptr ? gene : "");
      // Numbered names need no lookup in the set, because a gene name made only of digits was
      // already refused and so can't take one.
      if (names_a_plain_file(prefix, gene) && used.count(by_name) == 0) {
        name = by_name;
      } else {
        fprintf(MOVRA_ERR, "WARNING: Gene name \"%s\" cannot name a coefficient file; writing %s instead.\n",
                gene != nullptr ? gene : "", numbered.c_str());
      }
    }
    used.insert(name);
    // B is indexed by the place in ylist, not by the gene number g.
    write_matrix_file(name, B[i], rows, cols);
  }
}
