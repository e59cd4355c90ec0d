/*
 * Checks splitting, copying, trimming, number recognition and line reading, mostly through tables
 * of inputs and expected results. The line readers share one protocol: the caller owns a buffer
 * and its capacity, the reader may replace both, and it returns 0 for a line and 1 at the end of
 * the file. Two helpers, take and read_all, turn results into vectors and release the C memory, so
 * a table row needs only one comparison.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text_stream.h"

namespace {

using Fields = std::vector<std::string>;

// Takes ownership of a split result and returns its strings.
Fields take(MRQ_StrArray *a) {
  Fields out;
  for (size_t i = 0; i < MRQ_StrArray_size(a); ++i) out.emplace_back(MRQ_StrArray_get(a, i));
  MRQ_StrArray_delete_all(a);
  return out;
}

using Reader = int (*)(FILE *, char **, size_t *);

// Every line a reader returns (with 0) until it returns 1; buffer starts empty.
Fields read_all(Reader reader, const std::string &bytes, size_t *final_cap = nullptr) {
  // Starting from a null buffer of capacity 0 makes the reader do the first allocation. The same
  // buffer then serves every line, so each line is copied out before the next call and one free at
  // the end is enough.
  FILE *fp = stream_of(bytes);
  char *buf = nullptr;
  size_t cap = 0;
  Fields lines;
  while (reader(fp, &buf, &cap) == 0) lines.emplace_back(buf);
  EXPECT_EQ(reader(fp, &buf, &cap), 1) << "end of file must be reported again";
  if (final_cap) *final_cap = cap;
  free(buf);
  fclose(fp);
  return lines;
}

// Expected fields of the three splitters: split keeps empty fields, split_trim also trims blanks
// around each one, and split2 drops the empty ones.
struct SplitCase {
  const char *text;
  char sep;
  Fields split, split_trim, split2;
};

TEST(StrSplit, FieldsOfEverySplitter) {
  // An empty text has no fields at all, while a separator always has a field on both sides, so
  // "a," gives two. Trimming does not remove CR, and a CR also shields the space before it: " y
  // \r" becomes "y \r".
  const SplitCase cases[] = {
      {"a,,b", ',', {"a", "", "b"}, {"a", "", "b"}, {"a", "b"}},
      {"a,", ',', {"a", ""}, {"a", ""}, {"a"}},
      {"", ',', {}, {}, {}},
      {"abc", ',', {"abc"}, {"abc"}, {"abc"}},
      {",,a,,b,", ',', {"", "", "a", "", "b", ""}, {"", "", "a", "", "b", ""}, {"a", "b"}},
      {",,,", ',', {"", "", "", ""}, {"", "", "", ""}, {}},
      {"x\t  \t y \r", '\t', {"x", "  ", " y \r"}, {"x", "", "y \r"}, {"x", "  ", " y \r"}},
      {" a b \n", ' ', {"", "a", "b", "\n"}, {"", "a", "b", ""}, {"a", "b", "\n"}},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(take(MRQ_Str_split(c.text, c.sep)), c.split);
    EXPECT_EQ(take(MRQ_Str_split_trim(c.text, c.sep)), c.split_trim);
    EXPECT_EQ(take(MRQ_Str_split2(c.text, c.sep)), c.split2);
  }
}

// For split2 only the real fields count: ",,a,,b," has five commas but a capacity of 2.
TEST(StrSplit, ResultCapacityIsSeparatorCountPlusOne) {
  MRQ_StrArray *a = MRQ_Str_split("a,b,c", ',');
  EXPECT_EQ(a->capacity, 3u);
  MRQ_StrArray_delete_all(a);
  MRQ_StrArray *runs = MRQ_Str_split2(",,a,,b,", ',');
  EXPECT_EQ(runs->capacity, 2u);
  MRQ_StrArray_delete_all(runs);
}

// Matches are taken from the left and do not overlap: "a:::" leaves ":" behind, and "aaaa" cut at
// "aa" has two matches and so three empty pieces. An empty separator returns the text whole.
TEST(StrSplit, BySeparatorString) {
  struct Case {
    const char *text, *sep;
    Fields pieces;
  } cases[] = {
      {"a::b::c", "::", {"a", "b", "c"}},
      {"a:::", "::", {"a", ":"}},
      {"::a", "::", {"", "a"}},
      {"a::", "::", {"a", ""}},
      {"abc", "", {"abc"}},
      {"ab", "abc", {"ab"}},
      {"", "::", {}},
      {"aaaa", "aa", {"", "", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sep);
    EXPECT_EQ(take(MRQ_Str_split_str(c.text, c.sep)), c.pieces);
  }
}

// An empty text counts as one token here, although splitting it gives no fields.
TEST(StrSplit, NumTokensCountsSeparatorsPlusOne) {
  EXPECT_EQ(MRQ_Str_num_tokens("", ','), 1);
  EXPECT_EQ(MRQ_Str_num_tokens("a,b,c", ','), 3);
  EXPECT_EQ(MRQ_Str_num_tokens(",,", ','), 3);
}

TEST(StrCopy, CopiesAndSubstrings) {
  EXPECT_EQ(MRQ_Str_copy(nullptr), nullptr);
  char *c = MRQ_Str_copy("hello");
  EXPECT_STREQ(c, "hello");
  free(c);
  char *s = MRQ_Str_substr("hello", 3);
  EXPECT_STREQ(s, "hel");
  free(s);
  // Copying stops at the NUL of the source; the rest of the n bytes are NUL.
  char *longer = MRQ_Str_substr("ab", 5);
  // Compares by length because a C string comparison would stop at the first NUL: 5 requested
  // bytes and the terminator make 6.
  EXPECT_EQ(std::string(longer, 6), std::string("ab\0\0\0\0", 6));
  free(longer);
}

// trim removes spaces, tabs and LF at both ends but not CR; trim_sp removes spaces only, so a
// leading tab stops it at once.
TEST(StrTrim, InPlaceTrimming) {
  struct Case {
    const char *text, *trim, *trim_sp;
  } cases[] = {
      {"   ", "", ""}, {"\ta b\n", "a b", "\ta b\n"}, {"  x  ", "x", "x"}, {"x\r", "x\r", "x\r"},
      {"", "", ""},    {" \t y", "y", "\t y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A guard byte behind the terminator catches writes outside the text.
    std::string a = std::string(c.text) + '\0' + '#';
    std::string b = a;
    EXPECT_STREQ(MRQ_Str_trim(a.data()), c.trim);
    EXPECT_STREQ(MRQ_Str_trim_sp(b.data()), c.trim_sp);
    EXPECT_EQ(a.back(), '#');
    EXPECT_EQ(b.back(), '#');
  }
}

TEST(StrTrim, RangeTrimLeavesTextAlone) {
  const char *text = " \tab c\n ";
  size_t start = 0, end = strlen(text);
  // Narrows the half-open range from [0, 8) to [2, 6), which is "ab c", without writing to the
  // text.
  MRQ_Str_trim2(text, &start, &end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 6u);
  size_t s2 = 0, e2 = 3;
  // The range ends before the x, so it is all blanks and must shrink to nothing.
  MRQ_Str_trim2("   x", &s2, &e2);
  EXPECT_EQ(s2, e2);
}

TEST(StrLower, InPlaceAndIntoSizedBuffer) {
  char text[] = "AbC-9";
  MRQ_Str_lower(text);
  EXPECT_STREQ(text, "abc-9");
  char dst[8];
  MRQ_Str_lower2("HeLLo", dst, sizeof dst);
  EXPECT_STREQ(dst, "hello");
  char small[4] = {'#', '#', '#', '#'};
  // The size includes the terminator: 3 leaves room for two letters, and the fourth byte is a
  // guard.
  MRQ_Str_lower2("ABCDEF", small, 3);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(small[3], '#');
}

TEST(StrNumbers, DigitTestAndDoubleRecogniser) {
  EXPECT_EQ(MRQ_Str_is_num('0'), 1);
  EXPECT_EQ(MRQ_Str_is_num('9'), 1);
  EXPECT_EQ(MRQ_Str_is_num('-'), 0);
  EXPECT_EQ(MRQ_Str_is_num('a'), 0);
  // Type 4 is a plain decimal number, 5 anything else, and null gives 0. A number needs at least
  // one digit and takes one sign and one point, but no exponent. A trailing space is accepted
  // after "12.5" but not after "12".
  struct Case {
    const char *text;
    int type;
  } cases[] = {
      {"12", 4},  {"-3.5", 4}, {".5", 4}, {"+7.", 4},     {"  3.0\n", 4}, {"12.5 ", 4}, {"007", 4},
      {"12 ", 5}, {"1e5", 5},  {".", 5},  {"+", 5},       {"", 5},        {"abc", 5},   {"1.2.3", 5},
      {"- 1", 5}, {"1.5x", 5}, {"+.", 5}, {"\t-0.25", 4}, {"12\r", 5},    {"1,5", 5},
  };
  for (const Case &c : cases) EXPECT_EQ(MRQ_Str_detect_string_double(c.text), c.type) << '"' << c.text << '"';
  EXPECT_EQ(MRQ_Str_detect_string_double(nullptr), 0);
}

struct ReadCase {
  const char *name;
  std::string bytes;
  Fields readline;       // LF, CR and CR LF end a line
  Fields readline_buff;  // only LF ends a line
};

// A lone CR at the very end, after a finished line, gives readline no extra empty line, while the
// LF-only reader returns it as text.
TEST(LineReaders, LineEndsOfBothReaders) {
  const ReadCase cases[] = {
      {"LF", "a\nb\n", {"a", "b"}, {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}, {"a\rb\r"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}, {"a\r", "b\r"}},
      {"mixed", "x\r\ny\rz", {"x", "y", "z"}, {"x\r", "y\rz"}},
      {"no last terminator", "a\nlast", {"a", "last"}, {"a", "last"}},
      {"empty file", "", {}, {}},
      {"empty lines inside", "\n\na\n", {"", "", "a"}, {"", "", "a"}},
      {"empty CR line at the very end", "a\n\r", {"a"}, {"a", "\r"}},
      {"CR CR", "a\r\rb", {"a", "", "b"}, {"a\r\rb"}},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(MRQ_Str_readline, c.bytes), c.readline);
    EXPECT_EQ(read_all(MRQ_Str_readline_buff, c.bytes), c.readline_buff);
  }
}

using CountedReader = int (*)(FILE *, char **, size_t *, size_t *);

TEST(LineReaders, CountedReadersTellNulBytesFromTheLineEnd) {
  using namespace std::string_literals;
  // The string literals need the s suffix; without it the text would end at its first NUL. "ab\0c"
  // has length 4, but strlen sees 2.
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<size_t> lengths, text_lengths;  // characters read; up to the first NUL
  };
  const Case cases[] = {
      {"NUL first", "\0x\ny\n"s, {2, 1}, {0, 1}},
      {"NUL inside", "ab\0c\n"s, {4}, {2}},
      {"NUL last, no LF", "a\nb\0"s, {1, 2}, {1, 1}},
      {"no NUL", "abc\n\nd"s, {3, 0, 1}, {3, 0, 1}},
      {"NUL past a chunk", std::string(1500, 'w') + "\0\n"s, {1501}, {1500}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // No case contains a CR, so both readers must give the same results.
    for (CountedReader reader : {MRQ_Str_readline_counted, MRQ_Str_readline_buff_counted}) {
      FILE *fp = stream_of(c.bytes);
      char *buf = nullptr;
      size_t cap = 0, length = 0;
      std::vector<size_t> lengths, text_lengths;
      while (reader(fp, &buf, &cap, &length) == 0) {
        lengths.push_back(length);
        text_lengths.push_back(strlen(buf));
        // The capacity must exceed the length, as the terminator comes on top of the characters
        // read.
        EXPECT_GT(cap, length);
      }
      EXPECT_EQ(lengths, c.lengths);
      EXPECT_EQ(text_lengths, c.text_lengths);
      free(buf);
      fclose(fp);
    }
  }
}

TEST(LineReaders, LongLinesAreReturnedWhole) {
  // Lengths around the 1023-character chunks, with and without a terminator.
  for (size_t n : {1022u, 1023u, 1024u, 2046u, 2047u, 3000u}) {
    for (const char *tail : {"\n", ""}) {
      SCOPED_TRACE(std::to_string(n) + (*tail ? " with LF" : " without LF"));
      const std::string line(n, 'q');
      for (Reader reader : {MRQ_Str_readline, MRQ_Str_readline_buff}) {
        size_t cap = 0;
        // Without an LF the "z" joins the long line, giving one line of n + 1 characters instead
        // of two lines.
        EXPECT_EQ(read_all(reader, line + tail + "z\n", &cap),
                  *tail ? (Fields{line, "z"}) : Fields{line + "z"});
        EXPECT_EQ(read_all(reader, line + tail, &cap), Fields{line});
        // cap comes from the latest read_all, whose only line has n characters plus the
        // terminator.
        EXPECT_GE(cap, n + 1);
      }
    }
  }
}

TEST(LineReaders, CharacterReaderGrowsToTheLine) {
  FILE *fp = stream_of(std::string(3000, 'x') + "\n");
  char *buf = nullptr;
  size_t cap = 0;
  ASSERT_EQ(MRQ_Str_readline(fp, &buf, &cap), 0);
  EXPECT_EQ(strlen(buf), 3000u);
  EXPECT_EQ(cap, 3001u);
  // End of file leaves the buffer as it was.
  char *before = buf;
  // The end of the file must neither free nor resize the buffer, since the caller still owns it.
  EXPECT_EQ(MRQ_Str_readline(fp, &buf, &cap), 1);
  EXPECT_EQ(buf, before);
  EXPECT_EQ(cap, 3001u);
  free(buf);
  fclose(fp);
}

TEST(LineReaders, BufferedReaderKeepsOrGrowsTheCallersBuffer) {
  FILE *fp = stream_of("abc\n01234567890123456789\nend");
  size_t cap = 8;
  // The buffer comes from malloc because the reader may have to replace it with a larger one.
  char *buf = static_cast<char *>(malloc(cap));
  ASSERT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(cap, 8u);  // the line fitted: buffer untouched
  // 8 bytes are too few here. In the grown buffer the terminator takes the place of the LF, so 21
  // bytes are enough for 20 characters.
  ASSERT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 0);
  EXPECT_STREQ(buf, "01234567890123456789");
  EXPECT_EQ(cap, 21u);  // the 20 characters and their LF
  ASSERT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 0);
  EXPECT_STREQ(buf, "end");
  EXPECT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 1);
  free(buf);
  fclose(fp);
}

TEST(LineReaders, BufferedReaderAddsRoomForTheLastTerminator) {
  // A last line without LF that exactly fills a grown buffer needs one more byte.
  FILE *fp = stream_of(std::string(1023, 'y'));
  char *buf = nullptr;
  size_t cap = 0;
  ASSERT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 0);
  EXPECT_EQ(strlen(buf), 1023u);
  // With no LF to overwrite, the terminator needs a byte of its own after the 1023 characters.
  EXPECT_EQ(cap, 1024u);
  EXPECT_EQ(MRQ_Str_readline_buff(fp, &buf, &cap), 1);
  free(buf);
  fclose(fp);
}

}  // namespace
