/*
 * Checks an ordered list of keys with typed values, held in parallel arrays of keys, types and
 * values. Text is parsed into entries, read through typed getters, changed by setters, and merged
 * or cloned into lists that own their data. A key without a value points at a shared constant,
 * called the marker here, which is told apart by its address and must never be freed or written.
 * Two views support the checks: text_of gives the printed form, and describe shows the stored
 * structure. The death tests cover value types that release, copy, parse or print do not support.
 */
#include "core/key_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/pointer_array.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "support/print_capture.h"

namespace {

// Cannot tell the marker from a stored text "on", since both print alike; describe can.
std::string text_of(const MRQ_KeyValues *kv) {
  return printed([&](FILE *fp) { MRQ_KeyValues_print(kv, fp); });
}

// Structure of a list: [key]=text, [key]=<marker> for the shared marker, and
// [key]={...} for a nested list, joined by spaces.
std::string describe(const MRQ_KeyValues *kv) {
  std::string out;
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i) {
    if (i) out += ' ';
    out += '[' + std::string(MRQ_KeyValues_get_key(kv, i)) + "]=";
    const void *v = MRQ_KeyValues_get_value(kv, i);
    switch (MRQ_KeyValues_get_type(kv, i)) {
      case MRQ_TYPE_STRING:
        // Compares addresses, not characters: "a=on" stores its own text and shows as on, while
        // "a" shows as <marker>.
        out += v == MRQ_KeyValues_DEFAULT_VALUE ? "<marker>" : static_cast<const char *>(v);
        break;
      case MRQ_TYPE_KeyValues:
        out += '{' + describe(static_cast<const MRQ_KeyValues *>(v)) + '}';
        break;
      default:
        out += "<type " + std::to_string(MRQ_KeyValues_get_type(kv, i)) + '>';
    }
  }
  return out;
}

TEST(KeyValuesParse, TextFormToEntries) {
  // A comma separates entries and "=" splits off the value only outside braces. The last such "="
  // counts, so "x=y=z" has the key "x=y". In "{a=1}" the "=" is inside, so the whole text is a
  // key. An entry with an empty key is dropped. A value is a nested list only if its braces
  // enclose all of it, so "{b=1}x" stays text.
  const struct {
    const char *text, *entries, *print;
  } cases[] = {
      {"a=1,b={c=2,d=3},e", "[a]=1 [b]={[c]=2 [d]=3} [e]=<marker>", "a=1,b={c=2,d=3},e=on"},
      {"x=y=z", "[x=y]=z", "x=y=z"},
      {"=v", "", ""},
      {"a=", "[a]=<marker>", "a=on"},
      {"a,,b", "[a]=<marker> [b]=<marker>", "a=on,b=on"},
      {"a=1,", "[a]=1", "a=1"},
      {"{a=1}", "[{a=1}]=<marker>", "{a=1}=on"},
      {"a={}", "[a]={}", "a={}"},
      {"a={b=1}x", "[a]={b=1}x", "a={b=1}x"},
      {"a,b=2,c={d=1}", "[a]=<marker> [b]=2 [c]={[d]=1}", "a=on,b=2,c={d=1}"},
      {"k={}", "[k]={}", "k={}"},
      {"o={p={q=1,r},s=2},t", "[o]={[p]={[q]=1 [r]=<marker>} [s]=2} [t]=<marker>",
       "o={p={q=1,r=on},s=2},t=on"},
      {"a}=1,b=2", "[a}=1,b=2]=<marker>", "a}=1,b=2=on"},  // a stray "}" leaves the depth below 0
      {" a = 1 ", "[ a ]= 1 ", " a = 1 "},
      {"", "", ""},
      {",", "", ""},
      {"a=on", "[a]=on", "a=on"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    MRQ_KeyValues *kv = MRQ_KeyValues_parse(c.text);
    EXPECT_EQ(describe(kv), c.entries);
    EXPECT_EQ(text_of(kv), c.print);
    MRQ_KeyValues_delete(kv);
  }
}

TEST(KeyValuesParse, NullAndLengthLimits) {
  // Null input gives an empty list, not a null pointer, and the caller still has to delete it.
  MRQ_KeyValues *none = MRQ_KeyValues_parse(nullptr);
  EXPECT_EQ(MRQ_KeyValues_size(none), 0u);
  MRQ_KeyValues_delete(none);
  MRQ_KeyValues *null_sl = MRQ_KeyValues_parse_sl(nullptr, 5);
  EXPECT_EQ(MRQ_KeyValues_size(null_sl), 0u);
  MRQ_KeyValues_delete(null_sl);
  // Five characters leave "a=1,b", so b has lost its value and gets the marker. A limit past the
  // end, as in the next case, stops at the terminator.
  MRQ_KeyValues *cut = MRQ_KeyValues_parse_sl("a=1,b=2", 5);
  EXPECT_EQ(describe(cut), "[a]=1 [b]=<marker>");
  MRQ_KeyValues_delete(cut);
  MRQ_KeyValues *whole = MRQ_KeyValues_parse_sl("a=1", 100);
  EXPECT_EQ(describe(whole), "[a]=1");
  MRQ_KeyValues_delete(whole);
}

TEST(KeyValuesRead, FirstEntryWinsAndTypedGettersNeverConvert) {
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("a=1,a=2,Delim=x,n=5");
  EXPECT_EQ(MRQ_KeyValues_find_key(kv, "a"), 0);
  EXPECT_EQ(MRQ_KeyValues_find_key(kv, "zz"), -1);
  EXPECT_EQ(MRQ_KeyValues_find_key(nullptr, "a"), -1);
  EXPECT_STREQ(static_cast<char *>(MRQ_KeyValues_get(kv, "a")), "1");
  // Removes only the first "a", which brings the second one into view.
  MRQ_KeyValues_remove(kv, "a");
  EXPECT_STREQ(static_cast<char *>(MRQ_KeyValues_get(kv, "a")), "2");
  EXPECT_EQ(MRQ_KeyValues_get(kv, "delim"), nullptr);
  EXPECT_STREQ(static_cast<char *>(MRQ_KeyValues_get_case(kv, "delim")), "x");
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, "n", 7), 7);  // a text 5 is not an int
  EXPECT_STREQ(MRQ_KeyValues_get_string(kv, "n"), "5");
  MRQ_KeyValues_put_int(kv, "i", 9);
  MRQ_KeyValues_put_double(kv, "d", 1.5);
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, "i", 0), 9);
  EXPECT_EQ(MRQ_KeyValues_get_int_def(kv, "d", -4), -4);
  EXPECT_EQ(MRQ_KeyValues_get_double(kv, "d", 0), 1.5);
  EXPECT_EQ(MRQ_KeyValues_get_double(kv, "i", -1), -1);
  EXPECT_EQ(MRQ_KeyValues_get_string(kv, "i"), nullptr);
  EXPECT_EQ(MRQ_KeyValues_get_string(nullptr, "i"), nullptr);
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, nullptr, 3), 3);
  EXPECT_NE(MRQ_KeyValues_get_with_type(kv, "i", MRQ_TYPE_INT), nullptr);
  EXPECT_EQ(MRQ_KeyValues_get_with_type(kv, "i", MRQ_TYPE_DOUBLE), nullptr);
  // Only the first entry with a key is looked at.
  MRQ_KeyValues_put_int(kv, "a", 4);
  // The first "a" is now the text "2". The int 4 stands behind it and is not reached, so the
  // default comes back.
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, "a", -1), -1);
  MRQ_KeyValues_remove(kv, "absent");
  MRQ_KeyValues_remove(nullptr, "a");
  MRQ_KeyValues_delete(kv);
}

TEST(KeyValuesWrite, SettersReplaceTheFirstEntry) {
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("s=text,x=1");
  MRQ_KeyValues_set_int(kv, "s", 3);  // releases the text, same index
  EXPECT_EQ(MRQ_KeyValues_find_key(kv, "s"), 0);
  EXPECT_EQ(MRQ_KeyValues_get_type(kv, 0), MRQ_TYPE_INT);
  // Kept to show that a second set_int writes into the same heap int instead of allocating a new
  // one.
  int *stored = static_cast<int *>(MRQ_KeyValues_get_value(kv, 0));
  MRQ_KeyValues_set_int(kv, "s", 4);  // overwritten in place
  EXPECT_EQ(MRQ_KeyValues_get_value(kv, 0), stored);
  EXPECT_EQ(*stored, 4);
  MRQ_KeyValues_set_double(kv, "new", 0.25);
  EXPECT_EQ(MRQ_KeyValues_get_double(kv, "new", 0), 0.25);
  // The list takes over the heap copy and puts it at the index of the old "x". For a key that is
  // absent, as with "w" below, write appends.
  MRQ_KeyValues_write(kv, "x", MRQ_TYPE_STRING, MRQ_Str_copy("y"));
  EXPECT_EQ(describe(kv), "[s]=<type 1> [x]=y [new]=<type 4>");
  MRQ_KeyValues_write(kv, "w", MRQ_TYPE_STRING, MRQ_Str_copy("v"));
  EXPECT_EQ(MRQ_KeyValues_size(kv), 4u);
  char *old = static_cast<char *>(MRQ_KeyValues_get_value(kv, 3));
  MRQ_KeyValues_set_at(kv, 3, MRQ_TYPE_STRING, MRQ_Str_copy("u"));
  free(old);  // set_at leaves the old value with the caller
  // The literal is copied, as the list later frees its string values.
  MRQ_KeyValues_add_string(kv, "copy", "c");
  MRQ_KeyValues_put_as_string(kv, "num", MRQ_TYPE_DOUBLE, "2.5");
  MRQ_KeyValues_put_DoubleArray(kv, "arr", MRQ_DoubleArray_new_str("1:2"));
  EXPECT_EQ(text_of(kv), "s=4,x=y,new=0.250000,w=u,copy=c,num=2.500000,arr=1.000000:2.000000");
  MRQ_KeyValues_clear(kv);
  EXPECT_EQ(MRQ_KeyValues_size(kv), 0u);
  MRQ_KeyValues_add_string(kv, "again", "1");
  EXPECT_EQ(text_of(kv), "again=1");
  MRQ_KeyValues_delete(kv);
}

TEST(KeyValuesWrite, MarkersAreNeverFreedNorWrittenThrough) {
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_KeyValues_add(kv, "on", MRQ_TYPE_INT, const_cast<int *>(MRQ_KeyValues_DEFAULT_VALUE_ON));
  MRQ_KeyValues_add(kv, "off", MRQ_TYPE_INT, const_cast<int *>(MRQ_KeyValues_DEFAULT_VALUE_OFF));
  MRQ_KeyValues_add(kv, "k", MRQ_TYPE_STRING, const_cast<char *>(MRQ_KeyValues_DEFAULT_KEY));
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, "on", -1), 1);
  // The value in place is the shared OFF constant. Writing 5 through it would change OFF for every
  // list that points at it, so the entry has to get an int of its own.
  MRQ_KeyValues_set_int(kv, "off", 5);
  EXPECT_EQ(MRQ_KeyValues_DEFAULT_VALUE_OFF_V, 0);
  EXPECT_EQ(MRQ_KeyValues_get_int(kv, "off", -1), 5);
  MRQ_KeyValues_remove(kv, "on");
  EXPECT_EQ(*MRQ_KeyValues_DEFAULT_VALUE_ON, 1);
  MRQ_KeyValues_delete(kv);  // frees only the heap keys and the heap int
  EXPECT_STREQ(MRQ_KeyValues_DEFAULT_KEY, "_default_");
  EXPECT_STREQ(MRQ_KeyValues_ERROR_KEY, "_error_");
  EXPECT_STREQ(MRQ_KeyValues_DEFAULT_VALUE, "on");
}

TEST(KeyValuesCopy, ClonesAndMergesAreDeep) {
  MRQ_KeyValues *src = MRQ_KeyValues_parse("a,b={c=1}");
  MRQ_KeyValues_put_int(src, "i", 2);
  MRQ_KeyValues *copy = MRQ_KeyValues_clone(src);
  // The marker becomes an ordinary heap copy of "on".
  EXPECT_NE(MRQ_KeyValues_get_value(copy, 0), MRQ_KeyValues_DEFAULT_VALUE);
  EXPECT_STREQ(static_cast<char *>(MRQ_KeyValues_get_value(copy, 0)), "on");
  // The source goes first, so a value still shared with the copy would show up as a use after free
  // in the print below.
  MRQ_KeyValues_delete(src);
  EXPECT_EQ(text_of(copy), "a=on,b={c=1},i=2");
  EXPECT_EQ(MRQ_KeyValues_clone(nullptr), nullptr);

  // Onto itself: only the entries present at the start are appended.
  MRQ_KeyValues_add_KeyValues(copy, copy);
  EXPECT_EQ(text_of(copy), "a=on,b={c=1},i=2,a=on,b={c=1},i=2");
  MRQ_KeyValues_delete(copy);

  MRQ_KeyValues *pair = MRQ_KeyValues_parse("a=1,a=2");
  MRQ_KeyValues *merged = MRQ_KeyValues_new();
  // Writes each entry over the first one with the same key: a=1 is added, then a=2 replaces it.
  MRQ_KeyValues_add_KeyValues_nr(merged, pair);
  EXPECT_EQ(describe(merged), "[a]=2");
  // The first "a" is written with its own value, so the duplicate has to exist before the old text
  // is released. Then the second entry's 2 replaces it, leaving two equal entries.
  MRQ_KeyValues_add_KeyValues_nr(pair, pair);
  EXPECT_EQ(describe(pair), "[a]=2 [a]=2");
  MRQ_KeyValues_delete(pair);
  MRQ_KeyValues_delete(merged);
}

class KeyValuesDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MRQ_init();
  }
};

TEST_F(KeyValuesDeathTest, UnsupportedValueTypes) {
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_KeyValues_add(kv, "arr", MRQ_TYPE_Array, MRQ_Array_new());
  EXPECT_EXIT(MRQ_KeyValues_delete(kv), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_KeyValues_release_at\\(\\): Unsupported type specified: Array\n");
  // The second argument is a type id. Type 99 has no name, so the lookup of the name for the
  // message is what ends the process.
  EXPECT_EXIT(MRQ_KeyValues_release_at(nullptr, 99), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_Type_name\\(\\): Unsupported type ID: 99\n");
  EXPECT_EXIT(MRQ_KeyValues_clone(kv), testing::KilledBySignal(SIGABRT),
              "FATAL ERROR: MRQ_Type_duplicate\\(\\): unsupported value type: 8\n");
  EXPECT_EXIT(MRQ_KeyValues_put_as_string(kv, "c", MRQ_TYPE_CHAR, "x"), testing::KilledBySignal(SIGABRT),
              "unsupported type id given: char \\(6\\)\n");
  MRQ_KeyValues *half = MRQ_KeyValues_parse("ok=1");
  MRQ_KeyValues_add(half, "ints", MRQ_TYPE_IntArray, MRQ_IntArray_new());
  // The entries before the unsupported one are already written when the print fails. The exit(0)
  // gives a print that returns a different status, so it cannot pass for the expected failure.
  EXPECT_EXIT(
      {
        MRQ_KeyValues_print(half, stderr);
        exit(0);
      },
      testing::ExitedWithCode(1),
      "^ok=1,ints=FATAL ERROR: MRQ_Type_fprint_value\\(\\): Unsupported type: IntArray\n");
  // A delete would end the process on the Array value, so value, type and key are taken out one by
  // one, leaving three empty arrays. The other list needs no such help: an IntArray can be
  // released, only not printed.
  free(MRQ_Array_pop(kv->values));  // reclaim the Array value by hand
  MRQ_IntArray_pop(kv->types);
  free(MRQ_StrArray_get(kv->keys, 0));
  MRQ_StrArray_clear(kv->keys);
  MRQ_KeyValues_delete(kv);
  MRQ_KeyValues_delete(half);
}

}  // namespace
