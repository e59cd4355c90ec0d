/*
 * Appends values at size and reads them back at pos, two offsets that move independently over one
 * heap block. Appends check for room first and grow through reallocate, which ends the process on
 * failure, while MRQ_Buff_expand reports failure to its caller. No type marks are stored, so a
 * reader must repeat the order and widths of the writes. Appending never moves pos, so a reader of
 * a buffer filled in place sets pos itself, while a received message is read from offset 0.
 */
#include "balancer/buff.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

// Reallocates to exactly new_capacity bytes; the buffer is left as it was when the
// memory cannot be had.
bool try_reallocate(MRQ_Buff *b, size_t new_capacity) {
  // realloc with size 0 may free the block and return null, which would look like a failure;
  // asking for one byte keeps null meaning that memory ran out.
  void *p = realloc(b->data, new_capacity == 0 ? 1 : new_capacity);
  if (!p) return false;
  b->data = static_cast<unsigned char *>(p);
  b->capacity = new_capacity;
  return true;
}

void reallocate(MRQ_Buff *b, size_t new_capacity) {
  if (!try_reallocate(b, new_capacity))
    MRQ_fatal("FATAL ERROR: MRQ_Buff: memory allocation failure. [%zu bytes]\n", new_capacity);
}

// Typed appends grow to capacity + size + k, about doubling the buffer.
template <typename T>
void append_typed(MRQ_Buff *b, T v) {
  // Appending ints to a new buffer takes the capacity from 0 to 4, then to 4 + 4 + 4 = 12, then to
  // 12 + 12 + 4 = 28, so long runs of small values seldom reallocate.
  if (b->capacity < b->size + sizeof(T)) reallocate(b, b->capacity + b->size + sizeof(T));
  memcpy(b->data + b->size, &v, sizeof(T));
  b->size += sizeof(T);
}

// Overwrites in place or extends: with size 12, an int at offset 4 leaves size at 12 and one at
// offset 12 makes it 16. Bytes skipped between the old end and p stay uninitialised.
template <typename T>
void write_at(MRQ_Buff *b, size_t p, T v) {
  if (b->capacity < p + sizeof(T)) reallocate(b, b->capacity + p + sizeof(T));
  memcpy(b->data + p, &v, sizeof(T));
  if (b->size < p + sizeof(T)) b->size = p + sizeof(T);
}

// Array appends grow by exactly the bytes they add.
void append_array(MRQ_Buff *b, const void *a, size_t bytes) {
  if (b->capacity < b->size + bytes) reallocate(b, b->capacity + bytes);
  // An empty array may come with a null pointer, and data may be null as well; memcpy must get
  // neither.
  if (bytes > 0) memcpy(b->data + b->size, a, bytes);
  b->size += bytes;
}

template <typename T>
T read_typed(MRQ_Buff *b) {
  T v;
  // Packed values need not be aligned for T at pos, so they are copied out rather than read
  // through a cast pointer.
  memcpy(&v, b->data + b->pos, sizeof(T));
  b->pos += sizeof(T);
  return v;
}

}  // namespace

MRQ_Buff *MRQ_Buff_new() { return static_cast<MRQ_Buff *>(calloc(1, sizeof(MRQ_Buff))); }

void MRQ_Buff_delete(MRQ_Buff *b) {
  if (!b) return;
  free(b->data);
  free(b);
}

size_t MRQ_Buff_size(const MRQ_Buff *b) { return b->size; }
size_t MRQ_Buff_buff_size(const MRQ_Buff *b) { return b->capacity; }

MRQ_Buff *MRQ_Buff_expand(MRQ_Buff *b, size_t n) {
  return try_reallocate(b, b->capacity + (n > 0 ? n : 1)) ? b : nullptr;
}

void MRQ_Buff_set_size(MRQ_Buff *b, size_t n) {
  if (b->capacity < n) reallocate(b, n);
  b->size = n;
  b->pos = 0;
}

void MRQ_Buff_clear(MRQ_Buff *b) {
  b->size = 0;
  b->pos = 0;
}

void MRQ_Buff_add(MRQ_Buff *b, const void *p, size_t n) {
  // The subtraction cannot wrap, because size stays within capacity.
  if (b->capacity - b->size < n) reallocate(b, b->size + n);
  if (n > 0) memcpy(b->data + b->size, p, n);
  b->size += n;
}

void MRQ_Buff_add_char(MRQ_Buff *b, char v) { append_typed(b, v); }
void MRQ_Buff_add_uchar(MRQ_Buff *b, uint8_t v) { append_typed(b, v); }
void MRQ_Buff_add_short(MRQ_Buff *b, int16_t v) { append_typed(b, v); }
void MRQ_Buff_add_ushort(MRQ_Buff *b, uint16_t v) { append_typed(b, v); }
void MRQ_Buff_add_int(MRQ_Buff *b, int v) { append_typed(b, static_cast<int32_t>(v)); }
void MRQ_Buff_add_float(MRQ_Buff *b, float v) { append_typed(b, v); }
void MRQ_Buff_add_double(MRQ_Buff *b, double v) { append_typed(b, v); }

void MRQ_Buff_add_int_ar(MRQ_Buff *b, const int *a, size_t n) { append_array(b, a, n * sizeof(int32_t)); }
void MRQ_Buff_add_ushort_ar(MRQ_Buff *b, const uint16_t *a, size_t n) {
  append_array(b, a, n * sizeof(uint16_t));
}

void MRQ_Buff_set_int(MRQ_Buff *b, size_t p, int v) { write_at(b, p, static_cast<int32_t>(v)); }
void MRQ_Buff_set_ushort(MRQ_Buff *b, size_t p, uint16_t v) { write_at(b, p, v); }

void MRQ_Buff_set_pos(MRQ_Buff *b, size_t p) { b->pos = p; }
size_t MRQ_Buff_get_pos(const MRQ_Buff *b) { return b->pos; }
void *MRQ_Buff_ptr(const MRQ_Buff *b) { return b->data + b->pos; }
void MRQ_Buff_proceed(MRQ_Buff *b, size_t n) { b->pos += n; }
void MRQ_Buff_proceed_int(MRQ_Buff *b) { b->pos += sizeof(int32_t); }
void MRQ_Buff_proceed_double(MRQ_Buff *b) { b->pos += sizeof(double); }

void MRQ_Buff_read(MRQ_Buff *b, void *out, size_t n) {
  if (n > 0) memcpy(out, b->data + b->pos, n);
  b->pos += n;
}

uint8_t MRQ_Buff_read_uchar(MRQ_Buff *b) { return read_typed<uint8_t>(b); }
uint16_t MRQ_Buff_read_ushort(MRQ_Buff *b) { return read_typed<uint16_t>(b); }
int MRQ_Buff_read_int(MRQ_Buff *b) { return read_typed<int32_t>(b); }
float MRQ_Buff_read_float(MRQ_Buff *b) { return read_typed<float>(b); }
double MRQ_Buff_read_double(MRQ_Buff *b) { return read_typed<double>(b); }
void MRQ_Buff_read_int_ar(MRQ_Buff *b, int *out, size_t n) { MRQ_Buff_read(b, out, n * sizeof(int32_t)); }
void MRQ_Buff_read_ushort_ar(MRQ_Buff *b, uint16_t *out, size_t n) {
  MRQ_Buff_read(b, out, n * sizeof(uint16_t));
}

void MRQ_Buff_MPI_Send(const MRQ_Buff *b, int dest, int tag, MPI_Comm c) {
  if (b->size > static_cast<size_t>(INT_MAX))
    MRQ_fatal("FATAL ERROR: MRQ_Buff_MPI_Send(): message of %zu bytes is too large.\n", b->size);
  MPI_Send(b->data, static_cast<int>(b->size), MPI_BYTE, dest, tag, c);
}

void MRQ_Buff_MPI_Recv(MRQ_Buff *b, int src, int tag, MPI_Comm c) {
  MPI_Status status;
  // Blocks until a matching message is pending and gives its length without taking it, so the
  // buffer can be sized before the receive.
  MPI_Probe(src, tag, c, &status);
  int m = 0;
  MPI_Get_count(&status, MPI_BYTE, &m);
  // May move the block, so data is read only after this call.
  MRQ_Buff_set_size(b, static_cast<size_t>(m));
  // Receive the probed message itself, even when src or tag were wildcards.
  MPI_Recv(b->data, m, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, c, MPI_STATUS_IGNORE);
}
