/*
 * Appending first makes room in the offset table, then in the byte block, then copies the bytes
 * and writes the end offset that the next element will start from. Readers find an element by
 * subtracting neighbouring offsets, so no separate lengths are stored. Growth goes through two
 * helpers that change the record only after realloc succeeds. Their callers decide whether a
 * failure ends the process or is ignored.
 */
#include "balancer/var_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

// The offset table has room for capacity + 1 offsets; offset 0 is always 0.
bool try_resize_table(MRQ_VarArray *v, size_t capacity) {
  // One offset more than the capacity is needed because the end of the last element is stored too:
  // 4 elements use offsets 0 to 4.
  void *p = realloc(v->pos_buff, (capacity + 1) * sizeof(size_t));
  if (!p) return false;
  v->pos_buff = static_cast<size_t *>(p);
  v->pos_buff_size = capacity;
  v->pos_buff[0] = 0;
  return true;
}

bool try_resize_block(MRQ_VarArray *v, size_t capacity) {
  // A request for 0 bytes is raised to 1, since realloc of size 0 may return NULL, which would be
  // taken for a failure. The recorded capacity stays 0.
  void *p = realloc(v->data_buff, capacity == 0 ? 1 : capacity);
  if (!p) return false;
  v->data_buff = static_cast<unsigned char *>(p);
  v->data_buff_size = capacity;
  return true;
}

[[noreturn]] void allocation_failure() {
  MRQ_print_fatal("FATAL ERROR: MRQ_VarArray: memory allocation failure.\n");
  abort();
}

}  // namespace

MRQ_VarArray *MRQ_VarArray_new() { return static_cast<MRQ_VarArray *>(calloc(1, sizeof(MRQ_VarArray))); }

void MRQ_VarArray_delete(MRQ_VarArray *v) {
  if (!v) return;
  free(v->pos_buff);
  free(v->data_buff);
  free(v);
}

size_t MRQ_VarArray_size(const MRQ_VarArray *v) { return v->num; }

size_t MRQ_VarArray_mem_size(const MRQ_VarArray *v) { return v->pos_buff ? v->pos_buff[v->num] : 0; }

void MRQ_VarArray_clear(MRQ_VarArray *v) { v->num = 0; }

void MRQ_VarArray_add(MRQ_VarArray *v, const void *p, size_t n) {
  // A new record has num and capacity both 0, so the first append creates the table before
  // pos_buff is read below. Appends alone give capacities 1, 2, 4, 8.
  if (v->num == v->pos_buff_size && !try_resize_table(v, v->pos_buff_size + std::max<size_t>(v->num, 1)))
    allocation_failure();
  const size_t used = v->pos_buff[v->num];
  // With 8 bytes of capacity, 6 used and n = 5, only 2 are free, so the block grows to max(16, 11)
  // = 16.
  if (v->data_buff_size - used < n && !try_resize_block(v, std::max(2 * v->data_buff_size, used + n)))
    allocation_failure();
  if (n > 0) memcpy(v->data_buff + used, p, n);
  v->pos_buff[v->num + 1] = used + n;
  v->num += 1;
}

void MRQ_VarArray_add_int(MRQ_VarArray *v, int x) { MRQ_VarArray_add(v, &x, sizeof x); }

void MRQ_VarArray_add_double(MRQ_VarArray *v, double x) { MRQ_VarArray_add(v, &x, sizeof x); }

void MRQ_VarArray_add_VarArray_elm(MRQ_VarArray *v, const MRQ_VarArray *src, size_t i) {
  const size_t n = MRQ_VarArray_get_size(src, i);
  if (v != src) {
    MRQ_VarArray_add(v, src->data_buff + src->pos_buff[i], n);
    return;
  }
  // Appending to itself: the block may move while growing, so copy out first.
  unsigned char *copy = static_cast<unsigned char *>(malloc(n == 0 ? 1 : n));
  if (!copy) allocation_failure();
  MRQ_VarArray_get(src, i, copy);
  MRQ_VarArray_add(v, copy, n);
  free(copy);
}

void MRQ_VarArray_get(const MRQ_VarArray *v, size_t i, void *out) {
  const size_t n = MRQ_VarArray_get_size(v, i);
  if (n > 0) memcpy(out, v->data_buff + v->pos_buff[i], n);
}

// memcpy is used because packed elements can start at any byte, for example at offset 3 after a
// 3-byte element, where a direct double read could be misaligned. On a size mismatch *out is left
// untouched.
int MRQ_VarArray_get_double(const MRQ_VarArray *v, size_t i, double *out) {
  if (MRQ_VarArray_get_size(v, i) != sizeof(double)) return 1;
  memcpy(out, v->data_buff + v->pos_buff[i], sizeof(double));
  return 0;
}

size_t MRQ_VarArray_get_size(const MRQ_VarArray *v, size_t i) { return v->pos_buff[i + 1] - v->pos_buff[i]; }

void *MRQ_VarArray_get_ptr(const MRQ_VarArray *v, size_t i) { return v->data_buff + v->pos_buff[i]; }

void MRQ_VarArray_resize_buff(MRQ_VarArray *v, size_t n) {
  // The lower bound keeps stored elements from being cut off: with 12 bytes in use, a request for
  // 5 gives 12.
  if (!try_resize_block(v, std::max(n, MRQ_VarArray_mem_size(v)))) allocation_failure();
}

void MRQ_VarArray_resize_pos_buff(MRQ_VarArray *v, size_t n) {
  if (!try_resize_table(v, std::max(n, v->num))) allocation_failure();
}

void MRQ_VarArray_expand(MRQ_VarArray *v, size_t n) {
  try_resize_block(v, std::max(2 * v->data_buff_size, v->data_buff_size + n));
}

void MRQ_VarArray_expand_pos(MRQ_VarArray *v, size_t n) {
  try_resize_table(v, v->pos_buff_size + std::max<size_t>(n, 1));
}
