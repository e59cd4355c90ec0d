// MRQ_StrBuff: a growable text buffer that is always NUL-terminated.
//
// Every byte from len up to cap - 1 is 0, so an append never writes a terminator.
// The buffer owns its text; MRQ_StrBuff_str hands out a view that stays valid
// until the next append, MRQ_StrBuff_gen a heap copy the caller frees. Appends
// return the buffer, or NULL when memory runs out (buffer unchanged). Nothing is
// printed. No lock: one thread uses a buffer at a time.
#pragma once

#include <cstddef>

struct MRQ_StrBuff {
  char *buf;   // cap bytes; NULL while cap is 0
  size_t len;  // characters in use
  size_t cap;  // bytes allocated
};

// New empty buffer {NULL, 0, 0}; NULL when the record cannot be allocated.
MRQ_StrBuff *MRQ_StrBuff_new();
// Frees the text and the record. NULL allowed.
void MRQ_StrBuff_delete(MRQ_StrBuff *sb);
// Grows the buffer by exactly n zeroed bytes.
MRQ_StrBuff *MRQ_StrBuff_expand(MRQ_StrBuff *sb, size_t n);
// Appends c; a buffer without room for it and the NUL grows by cap bytes (10 when empty).
MRQ_StrBuff *MRQ_StrBuff_add(MRQ_StrBuff *sb, char c);
// Appends s; a buffer without room grows by max(shortfall, cap) bytes.
MRQ_StrBuff *MRQ_StrBuff_add_str(MRQ_StrBuff *sb, const char *s);
size_t MRQ_StrBuff_length(const MRQ_StrBuff *sb);
size_t MRQ_StrBuff_len(const MRQ_StrBuff *sb);
// The text (owned by the buffer); a static empty text while nothing was allocated.
const char *MRQ_StrBuff_str(const MRQ_StrBuff *sb);
// Zeroes the used characters and sets len to 0; buffer and cap stay.
void MRQ_StrBuff_clear(MRQ_StrBuff *sb);
// New heap copy of the text (an empty heap text while nothing was allocated).
char *MRQ_StrBuff_gen(const MRQ_StrBuff *sb);
