/*
 * Checks a growable byte buffer that is filled at its end and read back from a separate read
 * position. The tests follow three numbers: the size (bytes in use), the capacity (bytes held) and
 * the position. Values carry no type tag, so a test must read them in the order and widths it
 * wrote them, after setting the position back where needed.
 */
#include "balancer/buff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Frees the buffer on every exit from a test, including the early return of a failed ASSERT_EQ.
struct BuffDeleter {
  void operator()(MRQ_Buff *b) const { MRQ_Buff_delete(b); }
};
using BuffPtr = std::unique_ptr<MRQ_Buff, BuffDeleter>;

}  // namespace

TEST(Buff, TypedAppendsGrowByAboutTheSizeAndReadBackInOrder) {
  BuffPtr b(MRQ_Buff_new());
  EXPECT_EQ(b->data, nullptr);
  MRQ_Buff_add_int(b.get(), 5);
  // The first append to an empty buffer takes just the 4 bytes it needs; the next needs 12 in all
  // but gets 16, leaving 4 spare.
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 4u);
  MRQ_Buff_add_double(b.get(), 2.5);
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 16u);
  EXPECT_EQ(MRQ_Buff_size(b.get()), 12u);

  MRQ_Buff_set_pos(b.get(), 0);
  EXPECT_EQ(MRQ_Buff_read_int(b.get()), 5);
  EXPECT_EQ(MRQ_Buff_read_double(b.get()), 2.5);
  EXPECT_EQ(MRQ_Buff_get_pos(b.get()), 12u);
}

TEST(Buff, EveryValueKindRoundTripsPackedWithoutPadding) {
  BuffPtr b(MRQ_Buff_new());
  const int ints[3] = {-1, 0, 2147483647};
  const uint16_t shorts[2] = {65535, 7};
  MRQ_Buff_add_char(b.get(), 'x');
  MRQ_Buff_add_uchar(b.get(), 200);
  MRQ_Buff_add_short(b.get(), -2);
  MRQ_Buff_add_ushort(b.get(), 65535);
  MRQ_Buff_add_float(b.get(), 1.25f);
  MRQ_Buff_add_int_ar(b.get(), ints, 3);
  MRQ_Buff_add_ushort_ar(b.get(), shorts, 2);
  MRQ_Buff_add(b.get(), "abc", 3);
  ASSERT_EQ(MRQ_Buff_size(b.get()), 1u + 1 + 2 + 2 + 4 + 12 + 4 + 3);

  MRQ_Buff_set_pos(b.get(), 0);
  char c;
  MRQ_Buff_read(b.get(), &c, 1);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(MRQ_Buff_read_uchar(b.get()), 200);
  // The bits of -2 read back unsigned are 65534; the cast to int16_t restores the sign.
  EXPECT_EQ(static_cast<int16_t>(MRQ_Buff_read_ushort(b.get())), -2);
  EXPECT_EQ(MRQ_Buff_read_ushort(b.get()), 65535);
  EXPECT_EQ(MRQ_Buff_read_float(b.get()), 1.25f);
  int back[3];
  MRQ_Buff_read_int_ar(b.get(), back, 3);
  EXPECT_EQ(0, memcmp(back, ints, sizeof ints));
  uint16_t sback[2];
  MRQ_Buff_read_ushort_ar(b.get(), sback, 2);
  EXPECT_EQ(sback[0], 65535);
  EXPECT_EQ(sback[1], 7);
  // Looking through the pointer leaves the position alone, so the 3 bytes must be skipped by hand.
  EXPECT_EQ(0, memcmp(MRQ_Buff_ptr(b.get()), "abc", 3));
  MRQ_Buff_proceed(b.get(), 3);
  EXPECT_EQ(MRQ_Buff_get_pos(b.get()), MRQ_Buff_size(b.get()));
}

TEST(Buff, GrowthRulesOfBulkArrayAndSizedOperations) {
  BuffPtr b(MRQ_Buff_new());
  MRQ_Buff_add_int(b.get(), 1);  // size 4, capacity 4
  // Bulk appends grow to the exact need, 4 + 10 = 14, with no spare.
  MRQ_Buff_add(b.get(), "0123456789", 10);
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 14u);

  const int three[3] = {1, 2, 3};
  MRQ_Buff_add_int_ar(b.get(), three, 3);  // capacity + 12
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 26u);

  MRQ_Buff_set_size(b.get(), 100);
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 100u);
  MRQ_Buff_set_size(b.get(), 3);
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 100u);
  EXPECT_EQ(MRQ_Buff_size(b.get()), 3u);

  // Expanding by 0 still adds one byte, 100 to 101.
  ASSERT_EQ(MRQ_Buff_expand(b.get(), 0), b.get());
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 101u);
}

TEST(Buff, SetWritesAtAnOffsetAndExtendsTheSize) {
  BuffPtr b(MRQ_Buff_new());
  // Writing 4 bytes at offset 8 of an empty buffer makes the size 8 + 4 = 12.
  MRQ_Buff_set_int(b.get(), 8, 42);
  EXPECT_EQ(MRQ_Buff_size(b.get()), 12u);
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), 12u);
  MRQ_Buff_set_ushort(b.get(), 0, 9);  // inside: size unchanged
  EXPECT_EQ(MRQ_Buff_size(b.get()), 12u);
  MRQ_Buff_set_pos(b.get(), 8);
  EXPECT_EQ(MRQ_Buff_read_int(b.get()), 42);
  MRQ_Buff_set_pos(b.get(), 0);
  EXPECT_EQ(MRQ_Buff_read_ushort(b.get()), 9);
}

TEST(Buff, ReadPositionSurvivesGrowthAndClearKeepsTheMemory) {
  BuffPtr b(MRQ_Buff_new());
  MRQ_Buff_add(b.get(), "........", 8);
  const size_t capacity = MRQ_Buff_buff_size(b.get());
  MRQ_Buff_clear(b.get());
  EXPECT_EQ(MRQ_Buff_buff_size(b.get()), capacity);
  for (int i = 0; i < 4; i++) MRQ_Buff_add_int(b.get(), 10 + i);
  // Appending has left the position at 0, so this skips the first int, 10.
  MRQ_Buff_proceed_int(b.get());
  for (int i = 0; i < 1000; i++) MRQ_Buff_add_double(b.get(), i);  // moves data many times
  int second;
  // The pointer is fetched after the growth, since one taken earlier could dangle.
  memcpy(&second, MRQ_Buff_ptr(b.get()), sizeof second);
  EXPECT_EQ(second, 11);
  // Skips 8 bytes whatever they hold, here two ints: 4 + 8 = 12.
  MRQ_Buff_proceed_double(b.get());
  EXPECT_EQ(MRQ_Buff_get_pos(b.get()), 12u);
}
