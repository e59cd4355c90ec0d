/*
 * Checks an ordered list of string keys with typed, boxed values. Keys and boxes sit in two arrays
 * that share an index, and lookups by key scan for the first match. The tests follow a box through
 * its life: added, rewritten in place, changed to another type, cloned, and released with the
 * list. The last test feeds in boxes whose type an operation does not support and expects the
 * process to end.
 */
#include "core/key_objects.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "core/key_values.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/type_table.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

std::string text_of(const KeyObjects *ko) {
  return printed([&](FILE *fp) { KeyObjects_fprint(ko, fp); });
}

TEST(KeyObjects, AddFindAndPrintInInsertionOrder) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_add_int(ko, "a", 1);
  KeyObjects_add_double(ko, "b", 2);
  KeyObjects_add_string(ko, "c", "x");
  // The text is converted by the given type, so this entry holds the int 7, as the type check at
  // index 3 shows.
  KeyObjects_add_by_string(ko, "a", "7", MRQ_TYPE_INT);  // a repeated key is appended
  EXPECT_EQ(text_of(ko), "a=1, b=2.000000, c=x, a=7");
  EXPECT_EQ(KeyObjects_size(ko), 4u);
  EXPECT_EQ(KeyObjects_find(ko, "a"), 0);  // the first entry wins
  // Keys match only as a whole and with the same case, so neither "A" nor "ab" finds "a".
  EXPECT_EQ(KeyObjects_find(ko, "A"), -1);
  EXPECT_EQ(KeyObjects_find(ko, "ab"), -1);
  EXPECT_EQ(KeyObjects_get(ko, "zz"), nullptr);
  EXPECT_EQ(KeyObjects_get_type(ko, 3), MRQ_TYPE_INT);
  EXPECT_STREQ(KeyObjects_get_key(ko, 2), "c");
  EXPECT_EQ(KeyObjects_get_int(ko, "a", -1), 1);
  KeyObjects_clear(ko);
  EXPECT_EQ(KeyObjects_size(ko), 0u);
  EXPECT_EQ(text_of(ko), "");
  KeyObjects_delete(ko);
}

TEST(KeyObjects, SetIntAppendsThenChangesInPlace) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_set_int(ko, "n", 3);
  EXPECT_EQ(KeyObjects_size(ko), 1u);
  const MRQ_Object *box = KeyObjects_get(ko, "n");
  KeyObjects_set_int(ko, "n", 5);
  EXPECT_EQ(KeyObjects_size(ko), 1u);
  EXPECT_EQ(KeyObjects_get(ko, "n"), box);  // same box, new value
  EXPECT_EQ(KeyObjects_get_int(ko, "n", -1), 5);
  KeyObjects_set_double(ko, "n", 0.5);  // an int box becomes a double box
  EXPECT_EQ(KeyObjects_get_type(ko, 0), MRQ_TYPE_DOUBLE);
  EXPECT_EQ(text_of(ko), "n=0.500000");
  KeyObjects_delete(ko);
}

TEST(KeyObjects, SetIntTurnsAStringBoxIntoAnIntAtTheSameIndex) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_add_int(ko, "first", 0);
  KeyObjects_add_string(ko, "s", "12");
  // The two getters differ on text: lookup by key gives the default for a string box, while lookup
  // by index parses it. A double box gives the default by index too.
  EXPECT_EQ(KeyObjects_get_int(ko, "s", -1), -1);   // no conversion of text
  EXPECT_EQ(KeyObjects_get_int_at(ko, 1, -1), 12);  // text read with atoi
  KeyObjects_add_double(ko, "d", 4.5);
  EXPECT_EQ(KeyObjects_get_int_at(ko, 2, -1), -1);
  KeyObjects_set_int(ko, "s", 9);
  EXPECT_EQ(KeyObjects_size(ko), 3u);
  EXPECT_EQ(KeyObjects_find(ko, "s"), 1);
  EXPECT_EQ(KeyObjects_get_type(ko, 1), MRQ_TYPE_INT);
  EXPECT_EQ(KeyObjects_get_int(ko, "s", -1), 9);
  KeyObjects_delete(ko);  // under ASan: the old text was freed, nothing leaks
}

TEST(KeyObjects, AppendToItselfDoublesOnceAndCopiesAreIndependent) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_add_int(ko, "a", 1);
  KeyObjects_add_string(ko, "b", "x");
  // The source is also the destination, so the copy has to stop at the two entries present at the
  // start; a bound that followed the growing list would never be reached.
  KeyObjects_append_KeyObjects(ko, ko);
  EXPECT_EQ(text_of(ko), "a=1, b=x, a=1, b=x");
  KeyObjects *copy = KeyObjects_clone(ko);
  // Changes the first "a" of the original only; the clone has its own boxes and still prints 1.
  KeyObjects_set_int(ko, "a", 2);
  EXPECT_EQ(text_of(copy), "a=1, b=x, a=1, b=x");
  EXPECT_NE(KeyObjects_get(copy, "b"), KeyObjects_get(ko, "b"));
  EXPECT_EQ(KeyObjects_clone(nullptr), nullptr);
  KeyObjects_delete(ko);
  KeyObjects_delete(copy);
}

TEST(KeyObjects, FromKeyValuesDuplicatesNestedLists) {
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("a=1,b={c=2}");
  KeyObjects *ko = KeyObjects_new_KeyValues(kv);
  ASSERT_EQ(KeyObjects_size(ko), 2u);
  EXPECT_EQ(KeyObjects_get_type(ko, 0), MRQ_TYPE_STRING);
  EXPECT_STREQ(static_cast<const char *>(MRQ_Object_ptr(KeyObjects_get_value(ko, 0))), "1");
  ASSERT_EQ(KeyObjects_get_type(ko, 1), MRQ_TYPE_KeyValues);
  // Borrowed from the box inside ko, so it is valid only until ko is deleted.
  const auto *nested = static_cast<const MRQ_KeyValues *>(MRQ_Object_ptr(KeyObjects_get_value(ko, 1)));
  EXPECT_NE(nested, MRQ_KeyValues_get(kv, "b"));
  MRQ_KeyValues_delete(kv);  // the copy outlives the source
  EXPECT_STREQ(MRQ_KeyValues_get_string(nested, "c"), "2");
  KeyObjects_append_KeyValues(ko, nested);
  EXPECT_EQ(text_of(ko), "a=1, b=c=2, c=2");  // a top-level list prints without braces
  KeyObjects_delete(ko);
}

TEST(KeyObjects, CheckValidityListsEveryEntry) {
  KeyObjects *ko = KeyObjects_new();
  EXPECT_EQ(logged([&] { KeyObjects_check_validity(ko); }), "");
  KeyObjects_add_int(ko, "a", 1);
  KeyObjects_add_string(ko, "b", "x");
  // The numbers are the values of MRQ_TYPE_INT and MRQ_TYPE_STRING, so renumbering the types
  // changes this text.
  EXPECT_EQ(logged([&] { KeyObjects_check_validity(ko); }), "[0] key=a\n[0] type=1\n[1] key=b\n[1] type=5\n");
  KeyObjects_delete(ko);
}

// The threadsafe style runs the test binary again for each death check. MRQ_init points the log at
// standard error, the stream whose text EXPECT_EXIT matches.
class KeyObjectsDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MRQ_init();
  }
};

TEST_F(KeyObjectsDeathTest, UnsupportedBoxes) {
  KeyObjects *ko = KeyObjects_new();
  KeyObjects_add_type(ko, "arr", MRQ_DoubleArray_new(), MRQ_TYPE_DoubleArray);
  EXPECT_EXIT(KeyObjects_clone(ko), testing::ExitedWithCode(1), "FATAL ERROR: MRQ_Type_clone\\(\\)");
  EXPECT_EXIT(KeyObjects_add_by_string(ko, "c", "x", MRQ_TYPE_CHAR), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Type_new_str\\(\\)");
  // Each death check runs in a child process, so the failed add of "c" left nothing here and "bad"
  // gets index 1. The validity check aborts between the key line and the type line of this entry.
  KeyObjects_add(ko, "bad", MRQ_Object_new_value(nullptr, 44));
  EXPECT_EXIT(KeyObjects_check_validity(ko), testing::KilledBySignal(SIGABRT),
              "^\\[0\\] key=arr\n\\[0\\] type=10\n\\[1\\] key=bad\n"
              "FATAL ERROR: KeyObjects_check_validity\\(\\): Check Failed.\n$");
  MRQ_Object_delete_ref(static_cast<MRQ_Object *>(MRQ_Array_pop(ko->objects)));  // id 44 has no release
  // The key is popped along with its box to keep both arrays the same length before the delete
  // walks them.
  free(MRQ_Array_pop(ko->keys));
  KeyObjects_delete(ko);
}

}  // namespace
