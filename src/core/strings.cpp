/*
 * Copies, splits and trims text, recognises decimal numbers and reads lines of varying length from
 * a stream. The splitters look at the text through views, count the pieces to size the array, then
 * hand each piece to append_piece, which makes the heap copy. The plain line readers call their
 * counted forms and drop the length. Those grow the caller's buffer through reserve_line, with a
 * stack chunk as staging area, so passing the same buffer for the next line reuses its space.
 */
#include "core/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/log.h"
#include "core/out_of_memory.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_space(char c) { return c == ' '; }

MRQ_StrArray *append_piece(MRQ_StrArray *a, std::string_view piece) {
  return MRQ_StrArray_add(a, MRQ_Str_substr(piece.data(), piece.size()));
}

std::string_view trimmed(std::string_view field) {
  size_t start = 0;
  size_t end = field.size();
  while (start < end && is_blank(field[start])) ++start;
  while (end > start && is_blank(field[end - 1])) --end;
  return field.substr(start, end - start);
}

size_t count_char(std::string_view s, char ch) {
  size_t n = 0;
  for (char c : s) n += c == ch;
  return n;
}

// Splits at every ch, empty fields kept; each field passes through shape first.
template <typename Shape>
MRQ_StrArray *split_fields(const char *s, int ch, Shape shape) {
  const std::string_view text(s);
  const char sep = static_cast<char>(ch);
  MRQ_StrArray *fields = MRQ_StrArray_news(count_char(text, sep) + 1);
  // Without this test an empty text would give one empty field, as the loop adds a field before
  // looking for the end.
  if (!fields || text.empty()) return fields;
  size_t start = 0;
  for (;;) {
    const size_t stop = text.find(sep, start);
    // For the last field stop is npos, and substr cuts the oversized length to what is left. After
    // a trailing separator start equals the size, which substr accepts and returns as an empty
    // field.
    append_piece(fields, shape(text.substr(start, stop - start)));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return fields;
}

template <typename Blank>
char *trim_in_place(char *s, Blank blank) {
  // The end is cut first, so a text of blanks becomes empty and the result points at its NUL. The
  // result may lie inside s: a caller that owns s must keep the original pointer to free it.
  size_t end = strlen(s);
  while (end > 0 && blank(s[end - 1])) --end;
  s[end] = '\0';
  size_t start = 0;
  while (start < end && blank(s[start])) ++start;
  return s + start;
}

// Grows the line buffer to exactly need bytes when it is smaller.
void reserve_line(char **buf, size_t *cap, size_t need, const char *who) {
  if (*cap >= need) return;
  char *grown = static_cast<char *>(realloc(*buf, need));
  if (!grown) MRQ_fatal("FATAL ERROR: %s(): out of memory for a line of %zu bytes\n", who, need);
  *buf = grown;
  *cap = need;
}

// What fgets does, also telling how many characters it stored (NUL bytes
// included): reads at most size - 1 characters into dst, stopping after an LF,
// and adds a NUL. False, with nothing stored, when the stream ends (or fails)
// before the first character.
bool get_line_part(char *dst, size_t size, FILE *fp, size_t *count) {
  size_t k = 0;
  while (k + 1 < size) {
    const int c = getc_unlocked(fp);
    if (c == EOF) break;
    dst[k++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // With size 1 there is no room for a character, so nothing is read and the result is true with a
  // count of 0; the caller then goes on with its own chunk.
  if (k == 0 && size > 1) return false;
  dst[k] = '\0';
  *count = k;
  return true;
}

}  // namespace

char *MRQ_Str_copy(const char *s) {
  if (!s) return nullptr;
  return MRQ_Str_substr(s, strlen(s));
}

char *MRQ_Str_substr(const char *s, size_t n) {
  char *copy = movra::allocated(static_cast<char *>(calloc(n + 1, 1)));
  memcpy(copy, s, strnlen(s, n));  // the rest stays NUL
  return copy;
}

MRQ_StrArray *MRQ_Str_split(const char *s, int ch) {
  return split_fields(s, ch, [](std::string_view f) { return f; });
}

MRQ_StrArray *MRQ_Str_split_trim(const char *s, int ch) { return split_fields(s, ch, trimmed); }

MRQ_StrArray *MRQ_Str_split2(const char *s, int ch) {
  const std::string_view text(s);
  const char sep = static_cast<char>(ch);
  size_t runs = 0;
  for (size_t i = 0; i < text.size(); ++i) runs += text[i] != sep && (i == 0 || text[i - 1] == sep);
  MRQ_StrArray *pieces = MRQ_StrArray_news(runs);
  if (!pieces) return nullptr;
  size_t start = text.find_first_not_of(sep);
  while (start != std::string_view::npos) {
    const size_t stop = text.find(sep, start);
    append_piece(pieces, text.substr(start, stop - start));
    if (stop == std::string_view::npos) break;
    // The search resumes at the separator itself and skips the whole run; trailing separators lead
    // to npos and end the loop without an empty piece.
    start = text.find_first_not_of(sep, stop);
  }
  return pieces;
}

MRQ_StrArray *MRQ_Str_split_str(const char *s, const char *sep) {
  const std::string_view text(s);
  const std::string_view separator(sep);
  if (text.empty()) return MRQ_StrArray_new();
  // An empty separator matches at every position and would never move the searches below forward,
  // so it is handled before them.
  if (separator.empty()) {
    MRQ_StrArray *whole = MRQ_StrArray_news(1);
    if (whole) MRQ_StrArray_add_copy(whole, s);
    return whole;
  }
  size_t occurrences = 0;
  // Counting takes the same steps as the splitting loop, so both see the same matches: "aaa" split
  // at "aa" has one, giving "" and "a".
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + separator.size()))
    ++occurrences;
  MRQ_StrArray *pieces = MRQ_StrArray_news(occurrences + 1);
  if (!pieces) return nullptr;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    append_piece(pieces, text.substr(start, at - start));
    start = at + separator.size();
  }
  append_piece(pieces, text.substr(start));
  return pieces;
}

int MRQ_Str_num_tokens(const char *s, int ch) {
  return static_cast<int>(count_char(s, static_cast<char>(ch))) + 1;
}

int MRQ_Str_readline(FILE *fp, char **buf, size_t *cap) {
  size_t length = 0;
  return MRQ_Str_readline_counted(fp, buf, cap, &length);
}

int MRQ_Str_readline_counted(FILE *fp, char **buf, size_t *cap, size_t *length) {
  constexpr size_t kChunk = 1024;
  char chunk[kChunk];
  size_t waiting = 0;  // characters in chunk
  size_t written = 0;  // characters already moved to *buf by this call
  // Callers never share the stream during a call, so characters are read without locking.
  for (;;) {
    const int c = getc_unlocked(fp);
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      // One character is read ahead to take CR LF as a single terminator; anything else belongs to
      // the next line and goes back to the stream.
      const int next = getc_unlocked(fp);
      if (next != '\n' && next != EOF) ungetc(next, fp);
      break;
    }
    if (waiting == kChunk - 1) {
      reserve_line(buf, cap, written + waiting, "MRQ_Str_readline");
      memcpy(*buf + written, chunk, waiting);
      written += waiting;
      waiting = 0;
    }
    chunk[waiting++] = static_cast<char>(c);
  }
  // Text cut off by the end of the stream still counts as a line. Nothing has been moved to *buf
  // when 1 is returned, since written is 0.
  if (written + waiting == 0 && (feof(fp) || ferror(fp))) return 1;
  reserve_line(buf, cap, written + waiting + 1, "MRQ_Str_readline");
  memcpy(*buf + written, chunk, waiting);
  (*buf)[written + waiting] = '\0';
  *length = written + waiting;
  return 0;
}

int MRQ_Str_readline_buff(FILE *fp, char **buf, size_t *cap) {
  size_t length = 0;
  return MRQ_Str_readline_buff_counted(fp, buf, cap, &length);
}

int MRQ_Str_readline_buff_counted(FILE *fp, char **buf, size_t *cap, size_t *length) {
  size_t len = 0;  // characters of the line collected in *buf
  size_t got = 0;  // characters of one read
  // An existing buffer is filled directly, so a line that fits needs no second copy. A capacity of
  // 0 must skip this, as get_line_part would store its NUL through a pointer that may be NULL.
  if (*cap != 0) {
    if (!get_line_part(*buf, *cap, fp, &got)) return 1;
    len = got;
    if (len > 0 && (*buf)[len - 1] == '\n') {
      (*buf)[len - 1] = '\0';
      *length = len - 1;
      return 0;
    }
  }
  constexpr size_t kChunk = 1024;
  char chunk[kChunk];
  while (get_line_part(chunk, kChunk, fp, &got)) {
    // No byte is reserved for a NUL: it replaces the LF, and the code after the loop adds a byte
    // for a last line without one. With cap 4 and "abcdef" plus LF, "abc" is read first, then 4
    // characters, so the buffer grows to 7 and the length is 6.
    reserve_line(buf, cap, len + got, "MRQ_Str_readline_buff");
    memcpy(*buf + len, chunk, got);
    len += got;
    if (chunk[got - 1] == '\n') {
      (*buf)[len - 1] = '\0';
      *length = len - 1;
      return 0;
    }
  }
  if (len == 0) return 1;
  reserve_line(buf, cap, len + 1, "MRQ_Str_readline_buff");
  (*buf)[len] = '\0';
  *length = len;
  return 0;
}

char *MRQ_Str_trim(char *s) { return trim_in_place(s, is_blank); }

char *MRQ_Str_trim_sp(char *s) { return trim_in_place(s, is_space); }

void MRQ_Str_trim2(const char *s, size_t *start, size_t *end) {
  while (*start < *end && is_blank(s[*start])) ++*start;
  while (*end > *start && is_blank(s[*end - 1])) --*end;
}

int MRQ_Str_is_num(int c) { return c >= '0' && c <= '9'; }

void MRQ_Str_lower(char *s) {
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (; *s; ++s) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

void MRQ_Str_lower2(const char *src, char *dst, size_t dst_size) {
  if (dst_size == 0) return;
  size_t i = 0;
  for (; src[i] && i + 1 < dst_size; ++i)
    dst[i] = static_cast<char>(tolower(static_cast<unsigned char>(src[i])));
  dst[i] = '\0';
}

// Walks the text once as a state machine that treats the final NUL like any character; only
// kInteger, kFraction and kTrailing accept it. Hence "", "-" and "." are strings, while "1." is a
// number because a point after digits leads straight to kFraction. "12. " is a number but "12 " is
// not, as kInteger does not accept a blank.
int MRQ_Str_detect_string_double(const char *s) {
  if (!s) return 0;
  enum State { kStart, kPrefixed, kPoint, kInteger, kFraction, kTrailing };
  constexpr int kDouble = 4;
  constexpr int kString = 5;
  State state = kStart;
  for (;; ++s) {
    const char c = *s;
    const bool digit = MRQ_Str_is_num(static_cast<unsigned char>(c));
    switch (state) {
      case kStart:
        if (is_blank(c)) break;
        if (c == '+' || c == '-') {
          state = kPrefixed;
          break;
        }
        [[fallthrough]];  // otherwise the start reads on as after a sign
      case kPrefixed:
        if (c == '.')
          state = kPoint;
        else if (digit)
          state = kInteger;
        else
          return kString;
        break;
      case kPoint:
        if (!digit) return kString;
        state = kFraction;
        break;
      case kInteger:
        if (c == '\0') return kDouble;
        if (c == '.')
          state = kFraction;
        else if (!digit)
          return kString;
        break;
      case kFraction:
        if (c == '\0') return kDouble;
        if (is_blank(c))
          state = kTrailing;
        else if (!digit)
          return kString;
        break;
      case kTrailing:
        if (c == '\0') return kDouble;
        if (!is_blank(c)) return kString;
        break;
    }
  }
}
