/*
 * Exercises a type table in which an integer ID selects the name and the operations for a value
 * held behind a void pointer. The plain tests make values from text, then print, clone, compare
 * and delete them through their IDs, so the result of one call is the input of the next and the
 * test owns what it was given. The death tests run a failing call in a child process and match
 * both its message and its way of ending. Printed output reaches the tests as a string through
 * printed().
 */
#include "core/type_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>

#include "core/key_values.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/pointer_array.h"
#include "support/print_capture.h"

namespace {

// The void pointer carries no type, so id must name the kind of object that value points to.
std::string printed_value(const void *value, int id) {
  return printed([&](FILE *fp) { MRQ_Type_fprint_value(value, id, fp); });
}

TEST(TypeTable, NamesOfEveryNamedRow) {
  // The IDs are plain numbers, so renumbering the table makes this test fail. The list jumps from
  // 18 to 39 because the IDs between have no row here; the death test below expects 19, 20 and 38
  // to be fatal.
  const struct {
    int id;
    const char *name;
  } rows[] = {{0, "NULL"},           {1, "int"},          {2, "uint"},
              {3, "float"},          {4, "double"},       {5, "string"},
              {6, "char"},           {7, "Object"},       {8, "Array"},
              {9, "IntArray"},       {10, "DoubleArray"}, {11, "StrArray"},
              {12, "KeyValues"},     {13, "Node"},        {14, "Edge"},
              {15, "Network"},       {16, "DataFrame"},   {17, "CSMLObject"},
              {18, "Data"},          {39, "Graph"},       {40, "AdjGraph"},
              {41, "CompleteGraph"}, {42, "NONE"},        {43, "ERROR"}};
  for (const auto &r : rows) EXPECT_STREQ(MRQ_Type_name(r.id), r.name) << r.id;
}

TEST(TypeTable, NameLookupIgnoresCase) {
  // Lookup by name accepts aliases such as "Integer" and "STR", but not each name in the table:
  // "char" and "KeyValues" are named rows, yet give 43, the ERROR row. Blanks are not trimmed, so
  // "int " gives 43 as well.
  const struct {
    const char *name;
    int id;
  } cases[] = {{"int", 1},   {"Integer", 1},    {"UINT", 2}, {"unsigned int", 2}, {"Unsigned Integer", 2},
               {"float", 3}, {"DOUBLE", 4},     {"STR", 5},  {"string", 5},       {"DoubleArray", 10},
               {"char", 43}, {"KeyValues", 43}, {"", 43},    {"int ", 43}};
  for (const auto &c : cases) EXPECT_EQ(MRQ_Type_get(c.name), c.id) << '"' << c.name << '"';
}

TEST(TypeTable, ValueOperationsOfTheScalarRows) {
  // Parsing stops at the first character that is not part of the number, so "42x" gives 42 and is
  // no error.
  void *i = MRQ_Type_new_str("42x", MRQ_TYPE_INT);
  EXPECT_EQ(*static_cast<int *>(i), 42);
  EXPECT_EQ(printed_value(i, MRQ_TYPE_INT), "42");
  void *d = MRQ_Type_new_str("2.5", MRQ_TYPE_DOUBLE);
  EXPECT_EQ(printed_value(d, MRQ_TYPE_DOUBLE), "2.500000");
  void *s = MRQ_Type_new_str("abc", MRQ_TYPE_STRING);
  void *s2 = MRQ_Type_clone(s, MRQ_TYPE_STRING);
  // A clone has its own storage, which is why s and s2 are both deleted below.
  EXPECT_NE(s, s2);
  EXPECT_EQ(printed_value(s2, MRQ_TYPE_STRING), "abc");
  const struct {
    void *value;
    int id;
  } values[] = {{i, MRQ_TYPE_INT}, {d, MRQ_TYPE_DOUBLE}, {s, MRQ_TYPE_STRING}};
  for (const auto &v : values) {
    void *copy = MRQ_Type_clone(v.value, v.id);
    EXPECT_NE(copy, v.value);
    // Comparing the printed text serves all three kinds with one check, where comparing the values
    // would need a cast for each type.
    EXPECT_EQ(printed_value(copy, v.id), printed_value(v.value, v.id));
    MRQ_Type_delete(copy, v.id);
  }
  MRQ_Type_delete(i, MRQ_TYPE_INT);
  MRQ_Type_delete(d, MRQ_TYPE_DOUBLE);
  MRQ_Type_delete(s, MRQ_TYPE_STRING);
  MRQ_Type_delete(s2, MRQ_TYPE_STRING);
  MRQ_Type_delete(nullptr, MRQ_TYPE_NULL);  // releases nothing
}

TEST(TypeTable, ContainerRowsPrintAndDelete) {
  MRQ_StrArray *strings = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(strings, "a");
  MRQ_StrArray_add_copy(strings, "b");
  EXPECT_EQ(printed_value(strings, MRQ_TYPE_StrArray), "a:b");
  // The same object is printed through two IDs: the StrArray row joins the strings with colons,
  // while the Array row shows just the number of elements.
  EXPECT_EQ(printed_value(strings, MRQ_TYPE_Array), "(Array elm=2)");
  // Deletion has to go through the StrArray ID. The Array row prints this object but cannot delete
  // it, as the death test below shows.
  MRQ_Type_delete(strings, MRQ_TYPE_StrArray);
  MRQ_DoubleArray *doubles = MRQ_DoubleArray_new_str("0.5:2");
  EXPECT_EQ(printed_value(doubles, MRQ_TYPE_DoubleArray), "0.500000:2.000000");
  MRQ_Type_delete(doubles, MRQ_TYPE_DoubleArray);
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("a=1,b={c=2}");
  EXPECT_EQ(printed_value(kv, MRQ_TYPE_KeyValues), "a=1,b={c=2}");
  MRQ_Type_delete(kv, MRQ_TYPE_KeyValues);
}

TEST(TypeTable, FromStrWritesIntoTheDestinationOrMakesAValue) {
  int i = 0;
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_INT, "17", &i), &i);
  EXPECT_EQ(i, 17);
  double d = 0;
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_DOUBLE, "-1.25", &d), &d);
  EXPECT_EQ(d, -1.25);
  // The '#' filling makes untouched bytes visible: "xy" takes three bytes with its terminator, so
  // the fourth must still be '#' and the rest of the buffer is not padded.
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_STRING, "xy", buffer, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(buffer[3], '#');
  // A text that does not fit the buffer is not copied at all.
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_STRING, "wxyz", buffer, sizeof buffer), nullptr);
  // "wxyz" needs five bytes with its terminator, one more than the buffer has, so the earlier text
  // stays whole.
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_STRING, "x", buffer), nullptr);  // no size given
  // With a null destination the call allocates the string itself, and the caller releases it with
  // free.
  char *s = static_cast<char *>(MRQ_Type_from_str(MRQ_TYPE_STRING, "text", nullptr));
  EXPECT_STREQ(s, "text");
  free(s);
  auto *a = static_cast<MRQ_DoubleArray *>(MRQ_Type_from_str(MRQ_TYPE_DoubleArray, "1:2.5", nullptr));
  ASSERT_EQ(MRQ_DoubleArray_size(a), 2u);
  EXPECT_EQ(MRQ_DoubleArray_get(a, 1), 2.5);
  // Parsing into an existing array replaces its contents: the size goes from 2 to 1, and the same
  // pointer comes back, so one delete at the end is enough.
  EXPECT_EQ(MRQ_Type_from_str(MRQ_TYPE_DoubleArray, "3", a), a);
  ASSERT_EQ(MRQ_DoubleArray_size(a), 1u);
  EXPECT_EQ(MRQ_DoubleArray_get(a, 0), 3.0);
  MRQ_DoubleArray_delete(a);
}

TEST(TypeTable, DuplicateCopiesTheFiveCopyableKinds) {
  int i = 5;
  int *ic = static_cast<int *>(MRQ_Type_duplicate(&i, MRQ_TYPE_INT));
  EXPECT_NE(ic, &i);
  EXPECT_EQ(*ic, 5);
  free(ic);
  MRQ_DoubleArray *a = MRQ_DoubleArray_new_str("1:2");
  auto *ac = static_cast<MRQ_DoubleArray *>(MRQ_Type_duplicate(a, MRQ_TYPE_DoubleArray));
  // The source is deleted before the copy is read, so a copy that still shared its storage would
  // show up here.
  MRQ_DoubleArray_delete(a);
  EXPECT_EQ(MRQ_DoubleArray_get(ac, 1), 2.0);
  MRQ_DoubleArray_delete(ac);
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("k={x=1}");
  auto *kc = static_cast<MRQ_KeyValues *>(MRQ_Type_duplicate(kv, MRQ_TYPE_KeyValues));
  MRQ_KeyValues_delete(kv);
  // The nested list must have been copied too, since the source is gone by now. inner belongs to
  // kc and is released with it.
  auto *inner = static_cast<MRQ_KeyValues *>(MRQ_KeyValues_get(kc, "k"));
  EXPECT_STREQ(MRQ_KeyValues_get_string(inner, "x"), "1");
  MRQ_KeyValues_delete(kc);
}

TEST(TypeTable, DoubleComparisons) {
  const double one = 1.0, two = 2.0, nan = std::nan("");
  EXPECT_EQ(MRQ_Type_double_cmp(&one, &two), -1);
  EXPECT_EQ(MRQ_Type_double_cmp(&two, &one), 1);
  EXPECT_EQ(MRQ_Type_double_cmp(&one, &one), 0);
  // NaN is neither less nor greater than 1, so the comparison gives 0, the same result as for
  // equal values.
  EXPECT_EQ(MRQ_Type_compare(MRQ_TYPE_DOUBLE, &nan, &one), 0);
  // The operators work on the comparison result, which shows with NaN: operator 0 gives 0 for 1
  // against 2, but 1 for NaN against 1, where the comparison is 0.
  const struct {
    const double *a, *b;
    int op, result;
  } cases[] = {{&one, &one, 2, 1}, {&one, &one, 3, 0}, {&one, &two, 1, 1}, {&two, &one, 4, 1},
               {&one, &two, 0, 0}, {&nan, &one, 0, 1}, {&one, &nan, 1, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(MRQ_Type_compare_op(MRQ_TYPE_DOUBLE, c.op, c.a, c.b), c.result) << c.op;
  EXPECT_EQ(MRQ_Type_to_str(&one, MRQ_TYPE_DOUBLE), nullptr);
}

// The dispatch failures, each with its exact line and way of ending.
class TypeTableDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the test program anew for each death check and runs the test up to
  // that statement, so this setup is repeated in the child before the fatal call.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MRQ_init();
  }
};

// The two endings are kept apart: a call that prints the right line but exits where it should
// abort, or the reverse, still fails the test.
const auto kExit1 = testing::ExitedWithCode(1);
const auto kAbort = testing::KilledBySignal(SIGABRT);

TEST_F(TypeTableDeathTest, UnnamedOrOutOfRangeIds) {
  // 44 and -1 lie just outside the table, which ends at 43. 19 and 38 are the edges of the unnamed
  // range within it, and 20 lies inside.
  for (int id : {20, 44, -1, 19, 38}) {
    // The newline after the number keeps a longer number with the same leading digits from
    // matching.
    const std::string line =
        "FATAL ERROR: MRQ_Type_name\\(\\): Unsupported type ID: " + std::to_string(id) + "\n";
    EXPECT_EXIT(MRQ_Type_name(id), kExit1, line);
    // The operations from here to MRQ_Type_compare report MRQ_Type_name as the failing function,
    // because they look up the name first. The null values show that the ID is judged before the
    // value is used.
    EXPECT_EXIT(MRQ_Type_clone(nullptr, id), kExit1, line);
    EXPECT_EXIT(MRQ_Type_delete(nullptr, id), kExit1, line);
    EXPECT_EXIT(MRQ_Type_fprint_value(nullptr, id, stderr), kExit1, line);
    EXPECT_EXIT(MRQ_Type_from_str(id, "1", nullptr), kExit1, line);
    EXPECT_EXIT(MRQ_Type_compare(id, nullptr, nullptr), kExit1, line);
    // MRQ_Type_new_str and MRQ_Type_duplicate report the bad ID under their own names, and the
    // second ends by abort, not by exit.
    EXPECT_EXIT(MRQ_Type_new_str("1", id), kExit1,
                "FATAL ERROR: MRQ_Type_new_str\\(\\): Unsupported type ID: " + std::to_string(id) + "\n");
    EXPECT_EXIT(
        MRQ_Type_duplicate(nullptr, id), kAbort,
        "FATAL ERROR: MRQ_Type_duplicate\\(\\): unsupported value type: " + std::to_string(id) + "\n");
  }
}

TEST_F(TypeTableDeathTest, OperationsMissingFromANamedRow) {
  // The fatal calls run in child processes, so the parent's array outlives them all and is deleted
  // once at the end.
  MRQ_StrArray *strings = MRQ_StrArray_new();
  EXPECT_EXIT(MRQ_Type_clone(strings, MRQ_TYPE_StrArray), kExit1,
              "FATAL ERROR: MRQ_Type_clone\\(\\): Unsupported type: StrArray\n");
  EXPECT_EXIT(MRQ_Type_delete(strings, MRQ_TYPE_Array), kAbort,
              "FATAL ERROR: MRQ_Type_delete\\(\\): Unsupported type ID given: Array \\(8\\)\n");
  EXPECT_EXIT(MRQ_Type_fprint_value(strings, MRQ_TYPE_IntArray, stderr), kExit1,
              "FATAL ERROR: MRQ_Type_fprint_value\\(\\): Unsupported type: IntArray\n");
  // ID 2 has a name and is found by lookup, but has no way to be made from text. MRQ_Type_new_str
  // reports just the number, MRQ_Type_from_str the name and the number.
  EXPECT_EXIT(MRQ_Type_new_str("1", MRQ_TYPE_UINT), kExit1,
              "FATAL ERROR: MRQ_Type_new_str\\(\\): Unsupported type ID: 2\n");
  EXPECT_EXIT(MRQ_Type_from_str(MRQ_TYPE_UINT, "1", nullptr), kAbort,
              "FATAL ERROR: MRQ_Type_from_str\\(\\): unsupported type id given: uint \\(2\\)\n");
  EXPECT_EXIT(MRQ_Type_duplicate(strings, MRQ_TYPE_StrArray), kAbort,
              "FATAL ERROR: MRQ_Type_duplicate\\(\\): unsupported value type: 11\n");
  const int one = 1;
  EXPECT_EXIT(MRQ_Type_compare(MRQ_TYPE_INT, &one, &one), kAbort,
              "FATAL ERROR: MRQ_Type_compare\\(\\): Unsupported type specified: int \\(1\\)\n");
  const double x = 1.0;
  // The type is a valid one here, so the failure comes from the operator alone; 0 to 4 are
  // accepted in the comparison test above.
  EXPECT_EXIT(MRQ_Type_compare_op(MRQ_TYPE_DOUBLE, 5, &x, &x), kAbort,
              "FATAL ERROR: MRQ_Type_compare_op\\(\\): Unsupported operator IDt specified: 5\n");
  // The type is checked before the operator.
  EXPECT_EXIT(MRQ_Type_compare_op(MRQ_TYPE_INT, 9, &one, &one), kAbort,
              "MRQ_Type_compare\\(\\): Unsupported type");
  MRQ_StrArray_delete(strings);
}

TEST_F(TypeTableDeathTest, RowsOfOtherSubsystemsHaveNoOperations) {
  // Its address only provides a pointer that is not null; the listed rows have no operation that
  // would read an int.
  int dummy = 0;
  for (int id : {13, 14, 15, 16, 17, 18, 39, 40, 41, 42, 43}) {
    const std::string name = MRQ_Type_name(id);
    EXPECT_EXIT(MRQ_Type_clone(&dummy, id), kExit1, "Unsupported type: " + name + "\n");
    // No newline follows the name in this pattern, since the message goes on with the ID in
    // parentheses, as in "Array (8)".
    EXPECT_EXIT(MRQ_Type_delete(&dummy, id), kAbort, "Unsupported type ID given: " + name);
    EXPECT_EXIT(MRQ_Type_fprint_value(&dummy, id, stderr), kExit1, "Unsupported type: " + name + "\n");
  }
}

}  // namespace
