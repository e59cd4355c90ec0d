/*
 * Exercises a growable array of pointers and the string array built on the same structure. The
 * plain array stores addresses and does not own what they point to, while the string functions
 * come in pairs that either leave a string to the caller or free it with the array. Tests fix the
 * growth steps, element order and printed form, and delete a source before reading its copy to
 * prove that the copy is deep. Leaks and double frees appear only when run under ASan.
 */
#include "core/pointer_array.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/numeric_arrays.h"
#include "core/strings.h"
#include "support/print_capture.h"

namespace {

// Copies the texts into std::string, so the result stays usable after the array and its strings
// are deleted.
std::vector<std::string> strings_of(const MRQ_StrArray *a) {
  std::vector<std::string> out;
  for (size_t i = 0; i < MRQ_StrArray_size(a); ++i) out.emplace_back(MRQ_StrArray_get(a, i));
  return out;
}

// The array owns a heap copy of each text, so callers must release it with a function that frees
// the strings too, not just the slots.
MRQ_StrArray *strings(std::initializer_list<const char *> texts) {
  MRQ_StrArray *a = MRQ_StrArray_new();
  for (const char *t : texts) MRQ_StrArray_add_copy(a, t);
  return a;
}

// Nothing is allocated until the first append. Capacity then goes from 1 to 2 to 4 to 8 as it
// fills up, so the fourth element still fits and the fifth causes the growth to 8.
TEST(PointerArray, AppendsDoubleTheCapacityFromOne) {
  MRQ_Array *a = MRQ_Array_new();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->data, nullptr);
  int slots[5];
  std::vector<size_t> capacities;
  for (int &s : slots) {
    ASSERT_EQ(MRQ_Array_add(a, &s), a);
    capacities.push_back(a->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(MRQ_Array_size(a), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(MRQ_Array_get(a, i), &slots[i]);
  // Asking for zero extra slots still adds one, taking the capacity from 8 to 9.
  EXPECT_EQ(MRQ_Array_expand(a, 0), a);
  EXPECT_EQ(a->capacity, 9u);
  EXPECT_EQ(MRQ_Array_pop(a), &slots[4]);
  EXPECT_EQ(MRQ_Array_size(a), 4u);
  // Clearing resets only the size and keeps the memory, so the array can be refilled without
  // allocating again.
  MRQ_Array_clear(a);
  EXPECT_EQ(MRQ_Array_size(a), 0u);
  EXPECT_EQ(a->capacity, 9u);
  MRQ_Array_delete(a);
}

TEST(PointerArray, SizedConstructorAndBlocks) {
  MRQ_Array *empty = MRQ_Array_news(0);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->capacity, 0u);
  MRQ_Array_delete(empty);
  MRQ_Array *three = MRQ_Array_news(3);
  EXPECT_EQ(three->capacity, 3u);
  int x;
  // The fourth append exceeds the requested three slots and doubles the capacity to 6, so growth
  // starts from the given size and not from a power of two.
  for (int i = 0; i < 4; ++i) MRQ_Array_add(three, &x);
  EXPECT_EQ(three->capacity, 6u);
  MRQ_Array_delete(three);

  // One allocation holds three arrays of two slots each. They are used through their addresses and
  // released together.
  MRQ_Array *block = MRQ_Array_new_ar(3, 2);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(block[i].size, 0u);
    EXPECT_EQ(block[i].capacity, 2u);
  }
  MRQ_Array_add(&block[1], &x);
  // Releasing frees the slots but not the array structure, which belongs to the block. It leaves
  // NULL and zero behind, so deleting the whole block afterwards does not free the slots twice.
  MRQ_Array_release(&block[1]);
  EXPECT_EQ(block[1].data, nullptr);
  EXPECT_EQ(block[1].capacity, 0u);
  MRQ_Array_delete_ar(block, 3);
}

// The insertions turn p, r into p, q, r, s. Removing index 3 before index 1 matters, because a
// removal shifts the later elements down; it also returns the pointer, as the array does not own
// it.
TEST(PointerArray, InsertRemoveSetFind) {
  int p, q, r, s;
  MRQ_Array *a = MRQ_Array_new();
  MRQ_Array_add(a, &p);
  MRQ_Array_add(a, &r);
  MRQ_Array_insert(a, 1, &q);
  MRQ_Array_insert(a, 3, &s);  // at size: an append
  ASSERT_EQ(MRQ_Array_size(a), 4u);
  EXPECT_EQ(MRQ_Array_remove(a, 3), &s);
  EXPECT_EQ(MRQ_Array_remove(a, 1), &q);
  ASSERT_EQ(MRQ_Array_size(a), 2u);
  EXPECT_EQ(MRQ_Array_get(a, 0), &p);
  EXPECT_EQ(MRQ_Array_get(a, 1), &r);
  MRQ_Array_set(a, 1, &s);
  EXPECT_EQ(MRQ_Array_size(a), 2u);
  EXPECT_EQ(MRQ_Array_find(a, &s), 1);
  // Not found is reported as -1, so the result has to be kept in a signed type.
  EXPECT_EQ(MRQ_Array_find(a, &q), -1);
  MRQ_Array_delete(a);
}

TEST(PointerArray, AddArrayAppendsPointersAndMayBeGivenItself) {
  int x, y;
  MRQ_Array *a = MRQ_Array_new();
  MRQ_Array_add(a, &x);
  MRQ_Array_add(a, &y);
  MRQ_Array *b = MRQ_Array_new();
  MRQ_Array_add_array(b, a);
  // With itself as the source, the element count must be taken before appending, as a loop up to
  // the live size would never end. Growth may also move the slots that are being read.
  MRQ_Array_add_array(b, b);
  ASSERT_EQ(MRQ_Array_size(b), 4u);
  const void *expected[] = {&x, &y, &x, &y};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(MRQ_Array_get(b, i), expected[i]);
  MRQ_Array_delete(a);
  MRQ_Array_delete(b);
}

// Receives addresses of slots, not the strings, as with qsort; casting the arguments directly to
// char * would compare pointer bytes.
int compare_texts(const void *p, const void *q) {
  return strcmp(*static_cast<char *const *>(p), *static_cast<char *const *>(q));
}

TEST(PointerArray, SortGivesTheComparatorSlotPointers) {
  MRQ_StrArray *a = strings({"pear", "apple", "fig"});
  MRQ_Array_sort(a, compare_texts);
  EXPECT_EQ(strings_of(a), (std::vector<std::string>{"apple", "fig", "pear"}));
  MRQ_StrArray_delete_all(a);
}

// The release function has no context argument, so it records through this global, which must be
// set before it is used.
std::vector<std::string> *released;
void record_release(void *p) {
  released->emplace_back(static_cast<char *>(p));
  free(p);
}

TEST(PointerArray, ReleaseFunctionsSeeElementsInIndexOrder) {
  std::vector<std::string> seen;
  released = &seen;
  MRQ_StrArray *a = strings({"one", "two", "three"});
  // Frees the elements but keeps the array usable, so "four" can be added afterwards and is
  // released by the final delete, last in the record.
  MRQ_Array_clear_allf(a, record_release);
  EXPECT_EQ(MRQ_Array_size(a), 0u);
  MRQ_StrArray_add_copy(a, "four");
  MRQ_Array_delete_allf(a, record_release);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(PointerArray, NullIsAcceptedWhereDocumented) {
  MRQ_Array_delete(nullptr);
  MRQ_Array_delete_all(nullptr);
  MRQ_Array_delete_allf(nullptr, free);
  MRQ_Array_release(nullptr);
  MRQ_Array_clear_allf(nullptr, free);
  SUCCEED();  // reaching here without a crash is the check (ASan build included)
}

TEST(PointerArray, PrintsItsElementCount) {
  MRQ_Array *a = MRQ_Array_new();
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Array_fprint_v(a, fp); }), "(Array elm=0)");
  // The array itself serves as a handy pointer value. Printing only counts elements, and plain
  // delete does not touch them, so the self-reference does no harm.
  MRQ_Array_add(a, a);
  MRQ_Array_add(a, a);
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_Array_fprint_v(a, fp); }), "(Array elm=2)");
  MRQ_Array_delete(a);
}

// The local buffer holds the same text as element 1 at a different address, so the pointer search
// misses it and the text search finds it.
TEST(StrArray, FindComparesTextNotPointers) {
  MRQ_StrArray *a = strings({"x", "y", "x"});
  char other[] = "y";
  EXPECT_EQ(MRQ_Array_find(a, other), -1);
  EXPECT_EQ(MRQ_StrArray_find(a, other), 1);
  EXPECT_EQ(MRQ_StrArray_find(a, "Y"), -1);
  EXPECT_EQ(MRQ_StrArray_find_case(a, "Y"), 1);
  MRQ_IntArray *at = MRQ_StrArray_collect_indexes(a, "x");
  ASSERT_EQ(MRQ_IntArray_size(at), 2u);
  EXPECT_EQ(MRQ_IntArray_get(at, 0), 0);
  EXPECT_EQ(MRQ_IntArray_get(at, 1), 2);
  MRQ_IntArray_delete(at);
  // No match gives an empty index array, not NULL, and the caller has to delete it just the same.
  MRQ_IntArray *none = MRQ_StrArray_collect_indexes(a, "z");
  EXPECT_EQ(MRQ_IntArray_size(none), 0u);
  MRQ_IntArray_delete(none);
  MRQ_StrArray_delete_all(a);
}

// The call takes ownership only if the text is not yet in the array. The caller has to find out
// which case applied, for instance from the size, or it will leak the string or free it twice.
TEST(StrArray, AddNrAdoptsOnlyNewStrings) {
  MRQ_StrArray *a = strings({"a"});
  char *dup = MRQ_Str_copy("a");
  MRQ_StrArray_add_nr(a, dup);
  EXPECT_EQ(MRQ_StrArray_size(a), 1u);
  free(dup);  // still the caller's
  char *fresh = MRQ_Str_copy("b");
  MRQ_StrArray_add_nr(a, fresh);
  EXPECT_EQ(MRQ_StrArray_get(a, 1), fresh);  // adopted, not copied
  MRQ_StrArray_delete_all(a);
}

TEST(StrArray, RemoveAndRemoveElm) {
  MRQ_StrArray *a = strings({"p", "q", "r"});
  // The pointer must be fetched before the removal, because MRQ_StrArray_remove drops the slot
  // without freeing the string.
  char *q = MRQ_StrArray_get(a, 1);
  MRQ_StrArray_remove(a, 1);
  EXPECT_EQ(strings_of(a), (std::vector<std::string>{"p", "r"}));
  free(q);
  // Unlike the plain removal, this one frees the string as well, so no pointer is saved first.
  MRQ_StrArray_remove_elm(a, 0);
  EXPECT_EQ(strings_of(a), std::vector<std::string>{"r"});
  char *s = MRQ_Str_copy("s");
  char *old = MRQ_StrArray_get(a, 0);
  // Setting overwrites the slot without freeing the old string, which is why it was saved and is
  // freed here.
  MRQ_StrArray_set(a, 0, s);
  free(old);
  EXPECT_EQ(strings_of(a), std::vector<std::string>{"s"});
  MRQ_StrArray_delete_all(a);
}

TEST(StrArray, ClonesAreDeepCopies) {
  MRQ_StrArray *a = strings({"a", "b", "c"});
  MRQ_StrArray *copy = MRQ_StrArray_clone(a);
  // The clone is sized to the element count, without the spare room that doubling may leave in the
  // source.
  EXPECT_EQ(copy->capacity, 3u);
  EXPECT_EQ(strings_of(copy), strings_of(a));
  EXPECT_NE(MRQ_StrArray_get(copy, 0), MRQ_StrArray_get(a, 0));
  MRQ_StrArray_delete_all(a);
  EXPECT_EQ(strings_of(copy), (std::vector<std::string>{"a", "b", "c"}));
  MRQ_StrArray_delete_all(copy);

  MRQ_StrArray *empty = MRQ_StrArray_new();
  MRQ_StrArray *empty_copy = MRQ_StrArray_clone(empty);
  // Cloning an empty array allocates no slots.
  EXPECT_EQ(empty_copy->data, nullptr);
  EXPECT_EQ(empty_copy->size, 0u);
  MRQ_StrArray_delete(empty);
  MRQ_StrArray_delete(empty_copy);
}

// Arrays in a block begin with one slot each, so the second append to the first array doubles it
// to two. The element count of the block is not stored in it and has to be passed to each block
// call.
TEST(StrArray, BlocksStartWithOneSlotAndCloneDeeply) {
  MRQ_StrArray *block = MRQ_StrArray_new_ar(2);
  EXPECT_EQ(block[0].capacity, 1u);
  MRQ_StrArray_add_copy(&block[0], "a");
  MRQ_StrArray_add_copy(&block[0], "b");
  EXPECT_EQ(block[0].capacity, 2u);
  MRQ_StrArray_add_copy(&block[1], "c");
  MRQ_StrArray *copy = MRQ_StrArray_clone_ar(block, 2);
  // The source block and its strings go first, so reading the copy afterwards would fail if any
  // string were shared.
  MRQ_StrArray_delete_ar_all(block, 2);
  EXPECT_EQ(strings_of(&copy[0]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(strings_of(&copy[1]), std::vector<std::string>{"c"});
  MRQ_StrArray_delete_ar_all(copy, 2);
}

TEST(StrArray, CopyAllReplacesDestinationStrings) {
  MRQ_StrArray *src = strings({"a", "b", "c"});
  MRQ_StrArray *dst = strings({"old"});
  // The destination's "old" is freed and its single slot grows to three. The new strings are
  // copies, so both arrays are deleted in full below.
  MRQ_StrArray_copy_all(src, dst);
  EXPECT_EQ(dst->capacity, 3u);
  EXPECT_EQ(strings_of(dst), strings_of(src));
  EXPECT_NE(MRQ_StrArray_get(dst, 0), MRQ_StrArray_get(src, 0));
  // Onto itself: nothing is freed and the strings stay readable.
  MRQ_StrArray_copy_all(dst, dst);
  EXPECT_EQ(strings_of(dst), (std::vector<std::string>{"a", "b", "c"}));
  MRQ_StrArray_delete_all(src);
  MRQ_StrArray_delete_all(dst);
}

// The colon is written between elements only, so a single string prints without one and an empty
// array prints nothing.
TEST(StrArray, PrintsColonJoinedText) {
  struct Case {
    std::initializer_list<const char *> texts;
    const char *out;
  } cases[] = {{{"a", "b", "c"}, "a:b:c"}, {{"solo"}, "solo"}, {{}, ""}};
  for (const Case &c : cases) {
    MRQ_StrArray *a = strings(c.texts);
    EXPECT_EQ(printed([&](FILE *fp) { MRQ_StrArray_fprint_v(a, fp); }), c.out);
    MRQ_StrArray_delete_v(a);
  }
}

}  // namespace
