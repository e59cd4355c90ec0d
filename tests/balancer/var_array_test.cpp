/*
 * Checks an array of byte elements of different sizes, kept in one data block with a table of
 * offsets beside it. The tests read the offsets and both buffer sizes directly, so they fix the
 * growth rule as well as the contents. Adding appends bytes and one offset, clearing keeps the
 * memory, and resizing stops at what the elements need.
 */
#include "balancer/var_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct VarArrayDeleter {
  void operator()(MRQ_VarArray *v) const { MRQ_VarArray_delete(v); }
};
using VarArrayPtr = std::unique_ptr<MRQ_VarArray, VarArrayDeleter>;

}  // namespace

TEST(VarArray, ElementsOfMixedSizesIncludingEmptyOnes) {
  VarArrayPtr v(MRQ_VarArray_new());
  EXPECT_EQ(MRQ_VarArray_mem_size(v.get()), 0u);
  MRQ_VarArray_add(v.get(), "ab", 2);
  MRQ_VarArray_add(v.get(), nullptr, 0);
  MRQ_VarArray_add_double(v.get(), 1.5);
  ASSERT_EQ(MRQ_VarArray_size(v.get()), 3u);
  // The table has one offset more than there are elements. Element i runs from offset i to offset
  // i + 1, so the empty element shows as the repeated 2, and the last offset is the number of
  // bytes in use.
  const size_t offsets[4] = {0, 2, 2, 10};
  EXPECT_EQ(0, memcmp(v->pos_buff, offsets, sizeof offsets));
  EXPECT_EQ(MRQ_VarArray_get_size(v.get(), 0), 2u);
  EXPECT_EQ(MRQ_VarArray_get_size(v.get(), 1), 0u);
  EXPECT_EQ(MRQ_VarArray_get_size(v.get(), 2), 8u);
  EXPECT_EQ(MRQ_VarArray_mem_size(v.get()), 10u);

  double d = -1;
  EXPECT_EQ(MRQ_VarArray_get_double(v.get(), 2, &d), 0);
  EXPECT_EQ(d, 1.5);
  // Element 0 has 2 bytes, not the 8 of a double, so the getter returns 1 and leaves d alone.
  EXPECT_EQ(MRQ_VarArray_get_double(v.get(), 0, &d), 1);
  EXPECT_EQ(d, 1.5);
  char two[2];
  MRQ_VarArray_get(v.get(), 0, two);
  EXPECT_EQ(0, memcmp(two, "ab", 2));
  EXPECT_EQ(0, memcmp(MRQ_VarArray_get_ptr(v.get(), 0), "ab", 2));
}

// A full buffer doubles: the sixth byte takes the block from 5 to 10. The table size counts
// elements, without the extra end offset, and goes 1, 2, 4.
TEST(VarArray, TableAndBlockGrowByDoubling) {
  VarArrayPtr v(MRQ_VarArray_new());
  MRQ_VarArray_add(v.get(), "12345", 5);
  EXPECT_EQ(v->pos_buff_size, 1u);
  EXPECT_EQ(v->data_buff_size, 5u);
  MRQ_VarArray_add(v.get(), "6", 1);
  EXPECT_EQ(v->pos_buff_size, 2u);
  EXPECT_EQ(v->data_buff_size, 10u);
  MRQ_VarArray_add_int(v.get(), 7);  // fills the block exactly
  EXPECT_EQ(v->pos_buff_size, 4u);
  EXPECT_EQ(v->data_buff_size, 10u);
  // 10 + 5 = 15 bytes are needed, and doubling gives 20.
  MRQ_VarArray_add(v.get(), "abcde", 5);
  EXPECT_EQ(v->data_buff_size, 20u);
}

TEST(VarArray, ClearReusesTheMemory) {
  VarArrayPtr v(MRQ_VarArray_new());
  for (int i = 0; i < 5; i++) MRQ_VarArray_add_int(v.get(), i);
  const size_t block = v->data_buff_size, table = v->pos_buff_size;
  MRQ_VarArray_clear(v.get());
  MRQ_VarArray_add_int(v.get(), 99);
  EXPECT_EQ(MRQ_VarArray_size(v.get()), 1u);
  // The first offset has to be 0 again, or the new element would start behind the old bytes.
  EXPECT_EQ(v->pos_buff[0], 0u);
  EXPECT_EQ(v->data_buff_size, block);
  EXPECT_EQ(v->pos_buff_size, table);
  int x;
  MRQ_VarArray_get(v.get(), 0, &x);
  EXPECT_EQ(x, 99);
}

TEST(VarArray, ResizeNeverDropsElementsAndExpandGrows) {
  VarArrayPtr v(MRQ_VarArray_new());
  MRQ_VarArray_add(v.get(), "0123456789", 10);
  MRQ_VarArray_add(v.get(), "x", 1);
  // 11 bytes are in use, so a request for 0 is raised to 11.
  MRQ_VarArray_resize_buff(v.get(), 0);
  EXPECT_EQ(v->data_buff_size, 11u);
  MRQ_VarArray_resize_buff(v.get(), 64);
  EXPECT_EQ(v->data_buff_size, 64u);
  MRQ_VarArray_resize_pos_buff(v.get(), 0);
  EXPECT_EQ(v->pos_buff_size, 2u);
  MRQ_VarArray_resize_pos_buff(v.get(), 9);
  EXPECT_EQ(v->pos_buff_size, 9u);
  // Reading the last element after the table was cut to 2 and enlarged shows that its end offset
  // was kept.
  EXPECT_EQ(MRQ_VarArray_get_size(v.get(), 1), 1u);
  EXPECT_EQ(0, memcmp(MRQ_VarArray_get_ptr(v.get(), 0), "0123456789", 10));

  MRQ_VarArray_expand(v.get(), 1);  // max(2 x 64, 65)
  EXPECT_EQ(v->data_buff_size, 128u);
  // Doubling gives 256, which is less than 128 + 1000. The request counts from the size of the
  // block, not from the 11 bytes in use.
  MRQ_VarArray_expand(v.get(), 1000);
  EXPECT_EQ(v->data_buff_size, 1128u);
  // The table grows from 9 to 10 even when no further elements are asked for.
  MRQ_VarArray_expand_pos(v.get(), 0);
  EXPECT_EQ(v->pos_buff_size, 10u);
}

TEST(VarArray, CopiesAnElementOfAnotherArrayOrOfItself) {
  VarArrayPtr a(MRQ_VarArray_new()), b(MRQ_VarArray_new());
  MRQ_VarArray_add(a.get(), "hello", 5);
  MRQ_VarArray_add_VarArray_elm(b.get(), a.get(), 0);
  // The source lies in the block that must grow from 5 to 10 bytes. Growing can move the block, so
  // a source pointer taken beforehand would dangle.
  MRQ_VarArray_add_VarArray_elm(b.get(), b.get(), 0);  // block grows while copying
  ASSERT_EQ(MRQ_VarArray_size(b.get()), 2u);
  EXPECT_EQ(0, memcmp(MRQ_VarArray_get_ptr(b.get(), 1), "hello", 5));
}
