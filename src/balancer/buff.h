// Growable byte buffer in which the load balancer builds and parses its messages
// and keeps the running state of its preset reductions. Values are appended and
// read in the host's native byte order, packed without padding; a read position
// walks through the bytes.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>

// data holds capacity bytes (NULL while capacity is 0); size bytes are in use;
// pos is the offset of the next byte to read. Writers keep size <= capacity.
// The creator owns the buffer and frees it with MRQ_Buff_delete. A buffer has no
// lock: one thread uses it at a time.
struct MRQ_Buff {
  unsigned char *data;
  size_t size;
  size_t capacity;
  size_t pos;
};

// A new empty buffer {NULL, 0, 0, 0}. MRQ_Buff_delete frees the bytes and the record
// (NULL allowed).
MRQ_Buff *MRQ_Buff_new();
void MRQ_Buff_delete(MRQ_Buff *b);

size_t MRQ_Buff_size(const MRQ_Buff *b);
size_t MRQ_Buff_buff_size(const MRQ_Buff *b);

// Grows the capacity by max(n, 1); NULL, with the buffer unchanged, when the memory
// cannot be had.
MRQ_Buff *MRQ_Buff_expand(MRQ_Buff *b, size_t n);
// size = n (growing to exactly n when needed), pos = 0; new bytes are not initialised.
void MRQ_Buff_set_size(MRQ_Buff *b, size_t n);
// size = 0, pos = 0; the memory stays allocated.
void MRQ_Buff_clear(MRQ_Buff *b);

// Appends. A bulk add grows to exactly what it needs; typed appends grow by about
// the current size. Every growth that cannot get its memory ends the process with
// a FATAL ERROR line.
void MRQ_Buff_add(MRQ_Buff *b, const void *p, size_t n);
void MRQ_Buff_add_char(MRQ_Buff *b, char v);
void MRQ_Buff_add_uchar(MRQ_Buff *b, uint8_t v);
void MRQ_Buff_add_short(MRQ_Buff *b, int16_t v);
void MRQ_Buff_add_ushort(MRQ_Buff *b, uint16_t v);
void MRQ_Buff_add_int(MRQ_Buff *b, int v);
void MRQ_Buff_add_float(MRQ_Buff *b, float v);
void MRQ_Buff_add_double(MRQ_Buff *b, double v);
void MRQ_Buff_add_int_ar(MRQ_Buff *b, const int *a, size_t n);
void MRQ_Buff_add_ushort_ar(MRQ_Buff *b, const uint16_t *a, size_t n);

// Write at offset p, growing when needed; size becomes max(size, p + width).
void MRQ_Buff_set_int(MRQ_Buff *b, size_t p, int v);
void MRQ_Buff_set_ushort(MRQ_Buff *b, size_t p, uint16_t v);

// Read position. MRQ_Buff_ptr is data + pos, valid until the buffer next grows.
void MRQ_Buff_set_pos(MRQ_Buff *b, size_t p);
size_t MRQ_Buff_get_pos(const MRQ_Buff *b);
void *MRQ_Buff_ptr(const MRQ_Buff *b);
void MRQ_Buff_proceed(MRQ_Buff *b, size_t n);
void MRQ_Buff_proceed_int(MRQ_Buff *b);
void MRQ_Buff_proceed_double(MRQ_Buff *b);

// Reads copy from pos and advance it. They do not check pos against size: callers
// read only what their layout wrote, or check MRQ_Buff_size first.
void MRQ_Buff_read(MRQ_Buff *b, void *out, size_t n);
uint8_t MRQ_Buff_read_uchar(MRQ_Buff *b);
uint16_t MRQ_Buff_read_ushort(MRQ_Buff *b);
int MRQ_Buff_read_int(MRQ_Buff *b);
float MRQ_Buff_read_float(MRQ_Buff *b);
double MRQ_Buff_read_double(MRQ_Buff *b);
void MRQ_Buff_read_int_ar(MRQ_Buff *b, int *out, size_t n);
void MRQ_Buff_read_ushort_ar(MRQ_Buff *b, uint16_t *out, size_t n);

// Point-to-point transfer of the whole content as one MPI_BYTE message. Send is a
// blocking MPI_Send of size bytes (FATAL when size does not fit an int); pos and
// content are unchanged. Recv probes (src and tag may be wildcards), sizes the
// buffer to the pending message and receives exactly it, leaving pos at 0. Between
// the probe and the receive no other receive with overlapping src and tag may run
// on c in this process: the caller serialises them.
void MRQ_Buff_MPI_Send(const MRQ_Buff *b, int dest, int tag, MPI_Comm c);
void MRQ_Buff_MPI_Recv(MRQ_Buff *b, int src, int tag, MPI_Comm c);
