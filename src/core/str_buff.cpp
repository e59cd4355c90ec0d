/*
 * Collects text in a zero-filled heap block: an append makes sure its characters and one spare
 * byte fit, expands the block if they do not, then writes over the zeros. That spare zero ends the
 * text.
 */
#include "core/str_buff.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"

MRQ_StrBuff *MRQ_StrBuff_new() { return static_cast<MRQ_StrBuff *>(calloc(1, sizeof(MRQ_StrBuff))); }

void MRQ_StrBuff_delete(MRQ_StrBuff *sb) {
  if (!sb) return;
  free(sb->buf);
  free(sb);
}

MRQ_StrBuff *MRQ_StrBuff_expand(MRQ_StrBuff *sb, size_t n) {
  if (n == 0) return sb;
  if (sb->cap > SIZE_MAX - n) return nullptr;
  char *grown = static_cast<char *>(realloc(sb->buf, sb->cap + n));
  // A failed realloc leaves the old block alive and sb is still untouched, so the buffer stays
  // usable.
  if (!grown) return nullptr;
  memset(grown + sb->cap, 0, n);
  sb->buf = grown;
  sb->cap += n;
  return sb;
}

MRQ_StrBuff *MRQ_StrBuff_add(MRQ_StrBuff *sb, char c) {
  if (sb->cap <= sb->len + 1 && !MRQ_StrBuff_expand(sb, sb->cap > 0 ? sb->cap : 10)) return nullptr;
  sb->buf[sb->len++] = c;
  return sb;
}

MRQ_StrBuff *MRQ_StrBuff_add_str(MRQ_StrBuff *sb, const char *s) {
  const size_t n = strlen(s);
  const size_t need = sb->len + n + 1;
  if (sb->cap < need) {
    // Growing by at least cap doubles the block: cap 10, len 6 and 5 more characters need 12, 2
    // short, so cap becomes 20.
    const size_t shortfall = need - sb->cap;
    if (!MRQ_StrBuff_expand(sb, shortfall > sb->cap ? shortfall : sb->cap)) return nullptr;
  }
  memcpy(sb->buf + sb->len, s, n);
  sb->len += n;
  return sb;
}

size_t MRQ_StrBuff_length(const MRQ_StrBuff *sb) { return sb->len; }

size_t MRQ_StrBuff_len(const MRQ_StrBuff *sb) { return sb->len; }

const char *MRQ_StrBuff_str(const MRQ_StrBuff *sb) { return sb->buf ? sb->buf : ""; }

void MRQ_StrBuff_clear(MRQ_StrBuff *sb) {
  // Without this, old characters would reappear behind a shorter new text.
  if (sb->buf) memset(sb->buf, 0, sb->len);
  sb->len = 0;
}

char *MRQ_StrBuff_gen(const MRQ_StrBuff *sb) { return MRQ_Str_copy(MRQ_StrBuff_str(sb)); }
