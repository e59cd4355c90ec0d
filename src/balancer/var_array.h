// Packed list of byte strings of varying length: all elements lie back to back in
// one block and an offset table tells where each begins. The load balancer ships
// such elements, one per task, inside its task messages.
#pragma once

#include <cstddef>

// Element i occupies bytes pos_buff[i] .. pos_buff[i+1] - 1 of data_buff.
// pos_buff has room for pos_buff_size + 1 offsets (NULL until the first growth);
// data_buff holds data_buff_size bytes (NULL until the first growth); num elements
// are in use. The array owns both buffers; the caller owns the record and frees it
// with MRQ_VarArray_delete. Element addresses change when the block grows.
// No lock; indexes are not checked against num.
struct MRQ_VarArray {
  size_t *pos_buff;
  size_t pos_buff_size;
  unsigned char *data_buff;
  size_t data_buff_size;
  size_t num;
};

MRQ_VarArray *MRQ_VarArray_new();
void MRQ_VarArray_delete(MRQ_VarArray *v);

size_t MRQ_VarArray_size(const MRQ_VarArray *v);
// Bytes in use (0 while the offset table does not exist).
size_t MRQ_VarArray_mem_size(const MRQ_VarArray *v);
// num = 0; both buffers kept.
void MRQ_VarArray_clear(MRQ_VarArray *v);

// Appends n bytes as a new element (0 bytes allowed). The offset table and the
// block at least double when full; a growth that cannot get its memory ends the
// process with a FATAL ERROR line.
void MRQ_VarArray_add(MRQ_VarArray *v, const void *p, size_t n);
void MRQ_VarArray_add_int(MRQ_VarArray *v, int x);
void MRQ_VarArray_add_double(MRQ_VarArray *v, double x);
void MRQ_VarArray_add_VarArray_elm(MRQ_VarArray *v, const MRQ_VarArray *src, size_t i);

// Copies element i into out (the caller provides the room).
void MRQ_VarArray_get(const MRQ_VarArray *v, size_t i, void *out);
// When element i is exactly 8 bytes: copies it into *out and returns 0; else 1.
int MRQ_VarArray_get_double(const MRQ_VarArray *v, size_t i, double *out);
size_t MRQ_VarArray_get_size(const MRQ_VarArray *v, size_t i);
// Address of element i, valid until the block next grows.
void *MRQ_VarArray_get_ptr(const MRQ_VarArray *v, size_t i);

// Block capacity becomes exactly max(n, bytes in use); offset-table capacity
// exactly max(n, num). Both print a FATAL ERROR line and abort when the memory
// cannot be had.
void MRQ_VarArray_resize_buff(MRQ_VarArray *v, size_t n);
void MRQ_VarArray_resize_pos_buff(MRQ_VarArray *v, size_t n);
// Block capacity becomes max(2 x capacity, capacity + n); offset-table capacity
// grows by max(n, 1). Both leave the array unchanged when the memory cannot be had.
void MRQ_VarArray_expand(MRQ_VarArray *v, size_t n);
void MRQ_VarArray_expand_pos(MRQ_VarArray *v, size_t n);
