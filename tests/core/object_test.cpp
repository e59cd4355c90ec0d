/*
 * Drives the boxed value type MRQ_Object and the array of boxes, ObjArray, mostly under the
 * question of who frees what. Tests build boxes from heap values, read them back as text or
 * numbers, then release them through calls that differ in what they free: box and value, box
 * alone, or value alone. The value's type ID decides how it is printed, cloned and released, so
 * the death tests at the end expect failure messages from the MRQ_Type functions and not from the
 * object calls. Several ownership checks show up only as leak or double-free reports in an ASan
 * build.
 */
#include "core/object.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "core/key_values.h"
#include "core/log.h"
#include "core/pointer_array.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "support/print_capture.h"

namespace {

// Prints the box into a string, so a test compares the text chosen by the value's type without
// knowing its storage.
std::string text_of(const MRQ_Object *o) {
  return printed([&](FILE *fp) { MRQ_Object_fprint(o, fp); });
}

TEST(Object, ConstructorsBoxTypedValues) {
  MRQ_Object *empty = MRQ_Object_new();
  EXPECT_EQ(MRQ_Object_ptr(empty), nullptr);
  EXPECT_EQ(MRQ_Object_type(empty), MRQ_TYPE_NULL);
  MRQ_Object_delete(empty);  // row 0 releases nothing

  MRQ_Object *i = MRQ_Object_new_int(7);
  MRQ_Object *d = MRQ_Object_new_double(0.5);
  MRQ_Object *s = MRQ_Object_new_string("abc");
  // The text is parsed into the requested type, so "12" becomes a double and prints with six
  // decimals as 12.000000.
  MRQ_Object *b = MRQ_Object_new_by_string("12", MRQ_TYPE_DOUBLE);
  EXPECT_EQ(text_of(i), "7");
  EXPECT_EQ(text_of(d), "0.500000");
  EXPECT_EQ(text_of(s), "abc");
  EXPECT_EQ(text_of(b), "12.000000");
  EXPECT_STREQ(MRQ_Object_type_name(s), "string");
  // Asking for a type other than the stored one yields NULL instead of a conversion; the matching
  // type yields the value's own pointer.
  EXPECT_EQ(MRQ_Object_get(i, MRQ_TYPE_STRING), nullptr);
  EXPECT_EQ(MRQ_Object_get(i, MRQ_TYPE_INT), MRQ_Object_pointer(i));
  for (MRQ_Object *o : {i, d, s, b}) MRQ_Object_delete(o);
}

// The second argument is the fallback for a failed read. Text is converted, and "42x" gives 42
// because trailing characters are tolerated here, unlike in the option binder. A stored double is
// not narrowed to int, nor an int widened to double: both give the fallback.
TEST(Object, NumericReadsConvertOnlyText) {
  MRQ_Object *text = MRQ_Object_new_string("42x");
  MRQ_Object *real = MRQ_Object_new_double(2.5);
  MRQ_Object *half = MRQ_Object_new_string("2.5");
  MRQ_Object *whole = MRQ_Object_new_int(3);
  EXPECT_EQ(MRQ_Object_int_value(text, -1), 42);
  EXPECT_EQ(MRQ_Object_int_value(real, -1), -1);
  EXPECT_EQ(MRQ_Object_int_value(whole, -1), 3);
  EXPECT_EQ(MRQ_Object_double_value(half, -1.0), 2.5);
  EXPECT_EQ(MRQ_Object_double_value(whole, -1.0), -1.0);
  EXPECT_EQ(MRQ_Object_double_value(real, -1.0), 2.5);
  for (MRQ_Object *o : {text, real, half, whole}) MRQ_Object_delete_v(o);
}

TEST(Object, CloneSurvivesTheOriginal) {
  MRQ_Object *s = MRQ_Object_new_string("abc");
  MRQ_Object *copy = MRQ_Object_clone(s);
  EXPECT_NE(MRQ_Object_ptr(copy), MRQ_Object_ptr(s));
  MRQ_Object_delete(s);
  EXPECT_EQ(text_of(copy), "abc");
  MRQ_Object_delete(copy);
}

TEST(Object, SetReleasesSetRetHandsBack) {
  MRQ_Object *o = MRQ_Object_new_string("old");
  MRQ_Object_set(o, MRQ_Str_copy("new"), MRQ_TYPE_STRING);  // "old" freed (ASan checks)
  EXPECT_EQ(text_of(o), "new");
  // The pointer has to be saved before the swap, because afterwards the box no longer refers to it
  // and the caller must free it.
  void *before = MRQ_Object_ptr(o);
  int *seven = static_cast<int *>(malloc(sizeof(int)));
  *seven = 7;
  EXPECT_EQ(MRQ_Object_set_ret(o, seven, MRQ_TYPE_INT), before);
  EXPECT_STREQ(static_cast<char *>(before), "new");  // not freed
  free(before);
  EXPECT_EQ(text_of(o), "7");
  MRQ_Object_release(o);
  EXPECT_EQ(MRQ_Object_ptr(o), nullptr);
  EXPECT_EQ(MRQ_Object_type(o), MRQ_TYPE_NULL);
  MRQ_Object_delete(o);

  char *shared = MRQ_Str_copy("shared");
  // The box takes the pointer itself, not a copy. Deleting by reference drops only the box, which
  // leaves the string for the caller to free.
  MRQ_Object *ref = MRQ_Object_new_value(shared, MRQ_TYPE_STRING);
  MRQ_Object_delete_ref(ref);
  EXPECT_STREQ(shared, "shared");
  free(shared);
}

// The sort passes pointers to array slots, hence the extra dereference. Subtraction cannot
// overflow for the small values used here.
int by_int_value(const void *p, const void *q) {
  const MRQ_Object *a = *static_cast<MRQ_Object *const *>(p);
  const MRQ_Object *b = *static_cast<MRQ_Object *const *>(q);
  return MRQ_Object_int_value(a, 0) - MRQ_Object_int_value(b, 0);
}

TEST(ObjArray, HoldsBoxesAndClonesThem) {
  // Starts with room for one box, so the later additions also force growth. The boxes arrive as 3,
  // 1, 2, and after sorting index i must hold i + 1.
  ObjArray *a = ObjArray_news(1);
  ObjArray_add(a, MRQ_Object_new_int(3));
  ObjArray_add_type(a, MRQ_Type_int_new_str("1"), MRQ_TYPE_INT);
  MRQ_Object *two = MRQ_Object_new_int(2);
  ObjArray_add_copy(a, two);
  // The array stored its own copy of this box, so the original is deleted separately.
  MRQ_Object_delete(two);
  ASSERT_EQ(ObjArray_size(a), 3u);
  ObjArray_sort(a, by_int_value);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(MRQ_Object_int_value(ObjArray_get(a, i), 0), static_cast<int>(i + 1));

  ObjArray *copy = ObjArray_clone(a);
  EXPECT_EQ(copy->capacity, 3u);
  // Empties the source and frees its boxes first, so the clone's reads below would fail if it
  // shared them. Only the empty array is then left for ObjArray_delete.
  ObjArray_clear_all(a);
  EXPECT_EQ(ObjArray_size(a), 0u);
  ASSERT_EQ(ObjArray_size(copy), 3u);
  EXPECT_EQ(MRQ_Object_int_value(ObjArray_get(copy, 2), 0), 3);
  ObjArray_delete_all(copy);
  ObjArray_delete(a);
}

TEST(ObjArray, MixedClonePreservesTypes) {
  ObjArray *a = ObjArray_new();
  ObjArray_add(a, MRQ_Object_new_int(1));
  ObjArray_add(a, MRQ_Object_new_double(2.0));
  ObjArray *copy = ObjArray_clone(a);
  EXPECT_EQ(MRQ_Object_type(ObjArray_get(copy, 0)), MRQ_TYPE_INT);
  EXPECT_EQ(MRQ_Object_type(ObjArray_get(copy, 1)), MRQ_TYPE_DOUBLE);
  EXPECT_NE(ObjArray_get(copy, 0), ObjArray_get(a, 0));
  ObjArray_delete_all(a);
  ObjArray_delete_all(copy);
}

TEST(ObjArray, DeleteRefReleasesValuesOnly) {
  ObjArray *a = ObjArray_new();
  MRQ_Object *box = MRQ_Object_new_string("v");
  ObjArray_add(a, box);
  ObjArray_delete_ref(a);  // the value is freed (ASan checks), box and array stay
  ASSERT_EQ(ObjArray_size(a), 1u);
  EXPECT_EQ(ObjArray_get(a, 0), box);
  EXPECT_EQ(MRQ_Object_type(box), MRQ_TYPE_STRING);
  // The box still carries a pointer to the freed value, so it must go by reference; a normal
  // delete would free that value twice.
  MRQ_Object_delete_ref(box);
  ObjArray_delete(a);
}

TEST(ObjectDeathTest, FailuresComeFromTheDispatch) {
  // In this style the child process runs the test again from its start, so the setup before each
  // EXPECT_EXIT happens there too. The parent carries on after each check, which is why it still
  // owns and frees the objects at the end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MRQ_init();
  MRQ_Object *empty = MRQ_Object_new();
  EXPECT_EXIT(MRQ_Object_fprint(empty, stderr), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Type_fprint_value\\(\\): Unsupported type: NULL\n");
  MRQ_Object *arr = MRQ_Object_new_value(MRQ_StrArray_new(), MRQ_TYPE_StrArray);
  EXPECT_EXIT(MRQ_Object_clone(arr), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Type_clone\\(\\): Unsupported type: StrArray\n");
  ObjArray *a = ObjArray_new();
  ObjArray_add(a, MRQ_Object_new_value(MRQ_KeyValues_new(), MRQ_TYPE_KeyValues));
  EXPECT_EXIT(ObjArray_clone(a), testing::ExitedWithCode(1),
              "MRQ_Type_clone\\(\\): Unsupported type: KeyValues\n");
  MRQ_Object *error = MRQ_Object_new_error(3);
  // Deleting an unsupported type aborts with a signal, whereas the print and clone failures above
  // exit with code 1.
  EXPECT_EXIT(MRQ_Object_delete(error), testing::KilledBySignal(SIGABRT),
              "MRQ_Type_delete\\(\\): Unsupported type ID given: ERROR \\(43\\)\n");
  free(MRQ_Object_set_ret(error, nullptr, MRQ_TYPE_NULL));  // no release by type: reclaim by hand
  MRQ_Object_delete(error);
  ObjArray_delete_all(a);
  MRQ_Object_delete(arr);
  MRQ_Object_delete(empty);
}

}  // namespace
