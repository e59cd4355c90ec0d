// Text toolkit: heap copies, splitters, trimming, lower-casing, a decimal-number
// recogniser and the two line readers every text-file reader uses.
//
// Every new string or string array returned is a heap allocation owned by the
// caller (split results: MRQ_StrArray_delete_all frees everything). Blank means
// space, TAB or LF (CR is not blank) except for MRQ_Str_trim_sp. Nothing here
// prints or ends the process. All functions are reentrant; a stream or buffer
// must not be shared between threads during a call.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/pointer_array.h"

// Heap copy of s; NULL for NULL.
char *MRQ_Str_copy(const char *s);
// Heap string of the first n characters of s (n + 1 bytes; the copy stops at a
// NUL of s and the remaining bytes are NUL).
char *MRQ_Str_substr(const char *s, size_t n);

// Every field between separators ch, empty fields kept ("a,,b" -> a, "", b; a
// trailing separator gives a last empty field); an empty s gives an empty array.
MRQ_StrArray *MRQ_Str_split(const char *s, int ch);
// As MRQ_Str_split, each field trimmed of leading and trailing blanks.
MRQ_StrArray *MRQ_Str_split_trim(const char *s, int ch);
// The non-empty runs of characters other than ch (runs of separators count as one).
MRQ_StrArray *MRQ_Str_split2(const char *s, int ch);
// The pieces between non-overlapping occurrences of sep, left to right, empty
// pieces kept and the piece after the last occurrence always added; an empty s
// gives an empty array, an empty sep one copy of s.
MRQ_StrArray *MRQ_Str_split_str(const char *s, const char *sep);
// Occurrences of ch in s plus 1.
int MRQ_Str_num_tokens(const char *s, int ch);

// The line readers fill the caller's line buffer (*buf of *cap bytes; may start
// NULL and 0), growing it with realloc and updating both. They return 0 when a
// line was read (terminator removed, text NUL-terminated) and 1 at end of file
// (or on a read error); after a 1, *buf is left as it was.
//
// Reads one line character by character; LF, CR and CR LF all end a line.
int MRQ_Str_readline(FILE *fp, char **buf, size_t *cap);
// Reads one line as fgets does; only LF ends a line (a CR before it stays in the text).
int MRQ_Str_readline_buff(FILE *fp, char **buf, size_t *cap);
// The same two readers, also storing in *length the number of characters of the
// line read (terminator removed, NUL bytes included), so that a caller can tell
// a NUL byte inside a line (strlen(*buf) < *length) from the line's end.
int MRQ_Str_readline_counted(FILE *fp, char **buf, size_t *cap, size_t *length);
int MRQ_Str_readline_buff_counted(FILE *fp, char **buf, size_t *cap, size_t *length);

// In place: cuts trailing blanks (writes a NUL) and returns a pointer to the first
// non-blank character of s.
char *MRQ_Str_trim(char *s);
// The same with space as the only blank character.
char *MRQ_Str_trim_sp(char *s);
// Narrows [*start, *end) of s to exclude leading and trailing blanks; s is unchanged.
void MRQ_Str_trim2(const char *s, size_t *start, size_t *end);

// 1 when c is a digit 0 to 9, else 0.
int MRQ_Str_is_num(int c);
// Lower-cases s in place.
void MRQ_Str_lower(char *s);
// Writes the lower-cased src into dst, which holds dst_size bytes: at most
// dst_size - 1 characters and a NUL (nothing when dst_size is 0).
void MRQ_Str_lower2(const char *src, char *dst, size_t dst_size);

// Type id of the value the text denotes: 0 for NULL, 4 (double) for a decimal
// number (optional leading blanks and sign, digits and/or one decimal point, no
// exponent; trailing blanks only after a decimal point), else 5 (string).
int MRQ_Str_detect_string_double(const char *s);
