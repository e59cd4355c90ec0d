/*
 * Pins down how the string buffer grows and that its unused bytes stay NUL, by reading len, cap
 * and buf directly. Growth adds the current capacity or the shortfall, whichever is larger, and
 * the tail is checked again after appends, an explicit expansion and a clear.
 */
#include "core/str_buff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every byte from len to cap - 1 must be NUL.
void expect_zero_tail(const MRQ_StrBuff *sb) {
  // A failing ASSERT leaves only this helper, so the calling test carries on.
  for (size_t i = sb->len; i < sb->cap; ++i) ASSERT_EQ(sb->buf[i], '\0') << "byte " << i;
}

TEST(StrBuff, CharacterAppendsGrowByTheCapacityFromTen) {
  MRQ_StrBuff *sb = MRQ_StrBuff_new();
  EXPECT_STREQ(MRQ_StrBuff_str(sb), "");
  std::vector<size_t> caps;
  std::string expected;
  for (int i = 0; i < 25; ++i) {
    const char c = static_cast<char>('a' + i);
    ASSERT_EQ(MRQ_StrBuff_add(sb, c), sb);
    expected += c;
    // Records a capacity only when it changes, leaving one entry per growth step.
    if (caps.empty() || caps.back() != sb->cap) caps.push_back(sb->cap);
    EXPECT_EQ(MRQ_StrBuff_str(sb), expected);
    expect_zero_tail(sb);
  }
  EXPECT_EQ(caps, (std::vector<size_t>{10, 20, 40}));
  EXPECT_EQ(MRQ_StrBuff_len(sb), 25u);
  EXPECT_EQ(MRQ_StrBuff_length(sb), 25u);
  MRQ_StrBuff_delete(sb);
}

TEST(StrBuff, StringAppendsGrowByShortfallOrCapacity) {
  MRQ_StrBuff *sb = MRQ_StrBuff_new();
  const std::string thirty(30, 'x');
  MRQ_StrBuff_add_str(sb, thirty.c_str());
  // 30 characters and the terminator.
  EXPECT_EQ(sb->cap, 31u);
  MRQ_StrBuff_add_str(sb, "12345");
  // 36 bytes are needed, 5 more than there are; the capacity of 31 is larger, so it is added
  // instead.
  EXPECT_EQ(sb->cap, 62u);
  EXPECT_EQ(MRQ_StrBuff_str(sb), thirty + "12345");
  expect_zero_tail(sb);
  MRQ_StrBuff_add_str(sb, "");
  EXPECT_EQ(sb->cap, 62u);
  const std::string hundred(100, 'y');
  MRQ_StrBuff_add_str(sb, hundred.c_str());  // shortfall 74 beats the capacity 62
  EXPECT_EQ(sb->cap, 136u);
  expect_zero_tail(sb);
  // An explicit expansion adds exactly the requested bytes, without doubling.
  MRQ_StrBuff_expand(sb, 4);
  EXPECT_EQ(sb->cap, 140u);
  expect_zero_tail(sb);
  MRQ_StrBuff_delete(sb);
}

TEST(StrBuff, ClearKeepsTheBufferAndGenCopies) {
  MRQ_StrBuff *sb = MRQ_StrBuff_new();
  char *empty = MRQ_StrBuff_gen(sb);
  EXPECT_STREQ(empty, "");
  free(empty);
  MRQ_StrBuff_add_str(sb, "hello");
  // The copy belongs to the caller and must survive the clear below, which resets the text but
  // keeps the same allocation for later appends.
  char *copy = MRQ_StrBuff_gen(sb);
  const char *kept = sb->buf;
  MRQ_StrBuff_clear(sb);
  EXPECT_EQ(sb->len, 0u);
  EXPECT_EQ(sb->buf, kept);
  EXPECT_STREQ(MRQ_StrBuff_str(sb), "");
  expect_zero_tail(sb);
  EXPECT_STREQ(copy, "hello");
  free(copy);
  MRQ_StrBuff_add(sb, 'z');
  EXPECT_STREQ(MRQ_StrBuff_str(sb), "z");
  MRQ_StrBuff_delete(sb);
  MRQ_StrBuff_delete(nullptr);
}

}  // namespace
