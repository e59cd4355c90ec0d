/*
 * Checks how a list of key/value entries is written into program variables through a table of
 * rows, each giving a key, a kind, a target address and an optional extra pointer. Text or argv is
 * first parsed into an MRQ_KeyValues list, then the binder walks the entries in order, finds the
 * row for each key and stores the value by the row's kind. Failures come back as numbers: an entry
 * index when binding a list, an argv position when binding a command line. Mistakes in the table
 * or in a value's type can instead end the process, which the death test covers.
 */
#include "core/option_binder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/pointer_array.h"
#include "core/strings.h"
#include "support/print_capture.h"

namespace {

int calls = 0;
// Stored as the target of the --help row. It takes no arguments, so the global counter is the only
// trace of the call.
void count_call() { ++calls; }

// The callbacks are plain function pointers and cannot capture, so they write through this global.
// It must point to a live vector before anything is bound.
std::vector<std::string> *seen_pairs;
// Reads the value as text, so it fits only entries whose value is a string; a bare key arrives
// with the text "on".
void record_pair(const char *key, void *value) {
  seen_pairs->push_back(std::string(key) + "=" + static_cast<const char *>(value));
}
void record_pair_aux(const char *key, void *value, void *aux) {
  seen_pairs->push_back(std::string(key) + "=" + static_cast<const char *>(value) + "/" +
                        static_cast<const char *>(aux));
}

// The settings of a small component, bound through one table with every kind that
// the driver and the readers use, plus a positional row.
struct Settings {
  char *input = nullptr;
  char *name = nullptr;
  // The pointer members start as NULL and are filled by the binder, after which this object owns
  // them. They have to start as NULL because the destructor releases them whether or not a row was
  // reached.
  MRQ_KeyValues *args = nullptr;
  int count = 0;
  uint32_t seed = 0;
  double rate = 0.0;
  int verbose = 0;
  int dry = 0;
  MRQ_DoubleArray *h = nullptr;
  MRQ_StrArray *unknown = nullptr;

  // The rows hold the addresses of this object's members, so the table may be used only while the
  // object is alive and in the same place.
  std::vector<MRQ_KeyValues_Option> table(bool with_catch_all = false) {
    std::vector<MRQ_KeyValues_Option> rows = {
        {MRQ_KeyValues_DEFAULT_KEY, MRQ_TYPE_STRING, &input, nullptr},
        {"--name", MRQ_TYPE_STRING, &name, nullptr},
        {"--args", MRQ_TYPE_KeyValues, &args, nullptr},
        {"-n", MRQ_TYPE_INT, &count, nullptr},
        {"seed", MRQ_TYPE_UINT, &seed, nullptr},
        {"--rate", MRQ_TYPE_DOUBLE, &rate, nullptr},
        {"--verbose", MRQ_KV_ARG_BOOL, &verbose, nullptr},
        {"--dry", MRQ_KV_ARG_FLAG_ON, &dry, nullptr},
        {"-H", MRQ_KV_ARG_DOUBLES_COMMA, &h, nullptr},
        {"--help", MRQ_KV_ARG_CALL_NOARGS, reinterpret_cast<void *>(count_call), nullptr},
    };
    // The catch-all row is optional because it changes the outcome for unknown keys: without it
    // they are refused, with it they are collected.
    if (with_catch_all)
      rows.push_back({MRQ_KeyValues_ERROR_KEY, MRQ_KV_ARG_STRING_APPEND, &unknown, nullptr});
    // A row with a NULL key ends the table. The binder gets only a pointer and no row count, so
    // this row must come last.
    rows.push_back({nullptr, 0, nullptr, nullptr});
    return rows;
  }

  // Copies the numbers out for comparison. A list that was never created reads as empty, the same
  // as one with no elements.
  std::vector<double> h_values() const {
    std::vector<double> v;
    for (size_t i = 0; h && i < MRQ_DoubleArray_size(h); ++i) v.push_back(MRQ_DoubleArray_get(h, i));
    return v;
  }

  ~Settings() {
    free(input);
    free(name);
    MRQ_KeyValues_delete(args);
    // Stays NULL unless a -H entry was stored, so it is released only when set.
    if (h) MRQ_DoubleArray_delete(h);
    MRQ_StrArray_delete_all(unknown);
  }
};

// Parses, binds and then deletes the list before the caller looks at the settings, so a stored
// string or nested list that still pointed into the parsed list would show up as a use after free.
int bind_text(Settings &s, const char *text, bool with_catch_all = false) {
  MRQ_KeyValues *kv = MRQ_KeyValues_parse(text);
  std::vector<MRQ_KeyValues_Option> table = s.table(with_catch_all);
  const int r = MRQ_KeyValues_set_values_kv(kv, table.data());
  MRQ_KeyValues_delete(kv);
  return r;
}

// Here -1 means that all entries were applied. A result of zero or more is the index of the
// refused entry, and a missing value for entry i is reported as -(i + 2), which keeps it clear of
// -1. In "--args={a=1},-n=2,-n" the bare -n is entry 2, hence -4.
TEST(OptionBinder, ReturnCodesOfSetValuesKv) {
  // Only the int row reports a bare key as a missing value; bare --rate and -H are refused by
  // plain index. Range limits are exact: 4294967295 fits the unsigned row and 4294967296 does not.
  // Infinite and NaN results are refused for doubles as well, so 1e400 fails although it is
  // written as a number.
  const struct {
    const char *text;
    int result;
  } cases[] = {
      {"", -1},
      {"-n=3,--rate=0.5", -1},
      {"-n", -2},           // bare key of an int row: missing value of entry 0
      {"--rate=1,-n", -3},  // ... of entry 1
      {"-n=3x", 0},         // strict numbers: refused, never read as 3
      {"-n=", -2},          // an empty value is the marker
      {"-n= 3", 0},
      {"-n=99999999999", 0},  // out of int range
      {"--rate=abc", 0},
      {"--rate=1e400", 0},
      {"--rate=nan", 0},
      {"--rate", 0},  // no number given
      {"--rate=-2.5e-3", -1},
      {"seed=-1", 0},
      {"seed=4294967296", 0},
      {"seed=4294967295", -1},
      {"-H=0.1", -1},
      {"-H", 0},
      {"--name=x,bogus=1", 1},  // unknown key, no catch-all
      {"--args={a=1},--verbose=yes,--dry=anything", -1},
      {"--args={a=1},-n=2,-n", -4},
  };
  for (const auto &c : cases) {
    // Fresh settings for each case, so that nothing stored by one text is seen by the next.
    Settings s;
    EXPECT_EQ(bind_text(s, c.text), c.result) << c.text;
  }
}

TEST(OptionBinder, EveryKindStoresItsValue) {
  Settings s;
  // The counter is global and keeps its value between tests, so it is reset before the expected
  // single call.
  calls = 0;
  ASSERT_EQ(bind_text(s,
                      "--name=abc,--args={a=1,b},-n=-7,seed=42,--rate=2.5,--verbose=T,--dry,--help,"
                      "_default_=file.txt"),
            -1);
  EXPECT_STREQ(s.name, "abc");
  // The bare key b inside the nested list is printed as "on", the text that stands for a key
  // without a value.
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_KeyValues_print(s.args, fp); }), "a=1,b=on");
  EXPECT_EQ(s.count, -7);
  EXPECT_EQ(s.seed, 42u);
  EXPECT_EQ(s.rate, 2.5);
  EXPECT_EQ(s.verbose, 1);
  EXPECT_EQ(s.dry, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_STREQ(s.input, "file.txt");
}

TEST(OptionBinder, EarlierEntriesStayAppliedAfterARefusal) {
  Settings s;
  // Entry 0 is stored, entry 1 is refused and its index returned, and entry 2 is never looked at.
  // There is no rollback, so a caller that gets an error holds partly updated settings.
  EXPECT_EQ(bind_text(s, "-n=5,--rate=x,--verbose"), 1);
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.rate, 0.0);
  EXPECT_EQ(s.verbose, 0);  // not reached
}

// Only "on", "t" and "1" count as true, with letter case ignored, and a bare key is true as well.
// Other texts, even "yes" and "true", store 0 and still report success, so a misspelled value is
// not noticed.
TEST(OptionBinder, BoolTexts) {
  const struct {
    const char *text;
    int value;
  } cases[] = {{"--verbose=on", 1}, {"--verbose=ON", 1}, {"--verbose=t", 1},   {"--verbose=T", 1},
               {"--verbose=1", 1},  {"--verbose", 1},    {"--verbose=yes", 0}, {"--verbose=true", 0},
               {"--verbose=2", 0},  {"--verbose=off", 0}};
  for (const auto &c : cases) {
    Settings s;
    // Starts at a value that neither outcome produces, which proves that a false text really
    // writes 0 instead of leaving the target alone.
    s.verbose = -1;
    ASSERT_EQ(bind_text(s, c.text), -1);
    EXPECT_EQ(s.verbose, c.value) << c.text;
  }
}

// Entries made by code can carry typed values instead of text. Matching int and double values are
// stored directly, and a bool row turns a nonzero int such as 5 into 1.
TEST(OptionBinder, TypedValuesOfAListBuiltByCode) {
  Settings s;
  std::vector<MRQ_KeyValues_Option> table = s.table();
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_KeyValues_put_int(kv, "-n", 11);
  MRQ_KeyValues_put_double(kv, "--rate", 0.75);
  MRQ_KeyValues_put_int(kv, "--verbose", 5);
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, table.data()), -1);
  EXPECT_EQ(s.count, 11);
  EXPECT_EQ(s.rate, 0.75);
  EXPECT_EQ(s.verbose, 1);
  // A text row refuses a value that is not text, instead of reading it as one.
  MRQ_KeyValues_put_int(kv, "--name", 3);
  // The name is the fourth entry, so its refusal returns index 3. The three entries before it are
  // simply applied again.
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, table.data()), 3);
  EXPECT_EQ(s.name, nullptr);
  MRQ_KeyValues_delete(kv);
  MRQ_KeyValues *nested = MRQ_KeyValues_parse("-H={x=1}");
  // A nested list given to a row of comma-separated doubles is refused by index, while the same
  // mistake on a plain double row ends the process.
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(nested, table.data()), 0);
  // A NULL list counts as having no entries and so succeeds.
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(nullptr, table.data()), -1);
  MRQ_KeyValues_delete(nested);
}

// Rows of this kind append to the existing list instead of replacing it. A text is added whole or
// not at all, so one malformed item keeps its neighbours out too.
TEST(OptionBinder, DoubleListsAppendOnlyWellFormedTexts) {
  Settings s;
  ASSERT_EQ(bind_text(s, "-H=0.1"), -1);
  EXPECT_EQ(s.h_values(), std::vector<double>{0.1});
  std::vector<MRQ_KeyValues_Option> table = s.table();
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_KeyValues_add_string(kv, "-H", "0.2,3");
  // An explicit empty text adds no numbers and is accepted, in contrast to the bare -H key, which
  // is refused.
  MRQ_KeyValues_add_string(kv, "-H", "");
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, table.data()), -1);
  EXPECT_EQ(s.h_values(), (std::vector<double>{0.1, 0.2, 3}));
  MRQ_KeyValues_add_string(kv, "-H", "4,,5");
  // The list now has three entries and binding starts over at entry 0. That appends 0.2 and 3 a
  // second time before entry 2, "4,,5", is refused for its empty middle item.
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, table.data()), 2);
  EXPECT_EQ(s.h_values(), (std::vector<double>{0.1, 0.2, 3, 0.2, 3}));  // 4 and 5 not appended
  MRQ_KeyValues_delete(kv);
}

// What the catch-all row stores is the key, not the value: zz=1 leaves "zz". An item in braces
// without a key of its own is kept as its whole text, "{q=1}". Known keys such as -n still go to
// their own row.
TEST(OptionBinder, CatchAllRowReceivesUnknownKeys) {
  Settings s;
  EXPECT_EQ(bind_text(s, "zz=1,-n=2,{q=1},yy", true), -1);
  ASSERT_NE(s.unknown, nullptr);
  ASSERT_EQ(MRQ_StrArray_size(s.unknown), 3u);
  EXPECT_STREQ(MRQ_StrArray_get(s.unknown, 0), "zz");
  EXPECT_STREQ(MRQ_StrArray_get(s.unknown, 1), "{q=1}");
  EXPECT_STREQ(MRQ_StrArray_get(s.unknown, 2), "yy");
  EXPECT_EQ(s.count, 2);
  // A nested list under an unknown key still reaches the catch-all as its key text.
  EXPECT_EQ(bind_text(s, "ww={a=1}", true), -1);
  // The same settings are used for both bindings, so the new key lands at index 3, behind the
  // three collected before.
  EXPECT_STREQ(MRQ_StrArray_get(s.unknown, 3), "ww");
}

struct KindCase {
  int kind;
  const char *text;  // entry value; NULL for a bare key
  int result;
  // For pointer targets "(null)" means that nothing was allocated, which differs from an empty
  // text for a list that was created but has no elements.
  std::string stored;  // target printed after binding
};

// One row of the given kind under key "k"; the target printed as text.
std::string bind_one_kind(const KindCase &c, int *result) {
  // The starting values make the outcomes distinguishable: 100 means untouched, 105 means that 5
  // was added, and 77 can only have come from the preset.
  int i = 100;
  int preset = 77;
  char *s = nullptr;
  char preset_text[] = "preset";
  // The string preset is passed as the address of a char pointer, not as the text itself, so a
  // pointer variable is needed here.
  char *preset_ptr = preset_text;
  char ch = '?';
  MRQ_IntArray *ints = nullptr;
  MRQ_DoubleArray *doubles = nullptr;
  MRQ_StrArray *strings = nullptr;
  MRQ_KeyValues *list = nullptr;
  void *target = nullptr;
  void *aux = nullptr;
  // Picks the local whose type fits the kind. The binder gets it as void * and cannot check it, so
  // a new kind with a target other than int needs its own case; otherwise it would be given the
  // address of i.
  switch (c.kind) {
    case MRQ_TYPE_CHAR:
      target = &ch;
      break;
    case MRQ_TYPE_STRING:
      target = &s;
      break;
    case MRQ_KV_ARG_STRING_PRESET:
      target = &s;
      aux = &preset_ptr;
      break;
    case MRQ_KV_ARG_INT_PRESET:
      target = &i;
      aux = &preset;
      break;
    case MRQ_KV_ARG_INTS_COLON:
    case MRQ_KV_ARG_INTS_COMMA:
    case MRQ_KV_ARG_INT_RANGE:
      target = &ints;
      break;
    case MRQ_KV_ARG_DOUBLES_COLON:
      target = &doubles;
      break;
    case MRQ_KV_ARG_STRINGS_COLON:
    case MRQ_KV_ARG_STRINGS_COMMA:
    case MRQ_KV_ARG_STRING_APPEND:
      target = &strings;
      break;
    case MRQ_KV_ARG_KEYVALUES_MERGE:
    case MRQ_TYPE_KeyValues:
      target = &list;
      break;
    default:
      target = &i;
  }
  MRQ_KeyValues_Option table[] = {{"k", c.kind, target, aux}, {nullptr, 0, nullptr, nullptr}};
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  // A bare key is represented by the marker pointer itself, added with MRQ_KeyValues_add. Putting
  // it in as ordinary text would lose the difference between "no value given" and the text "on".
  if (c.text)
    MRQ_KeyValues_add_string(kv, "k", c.text);
  else
    MRQ_KeyValues_add(kv, "k", MRQ_TYPE_STRING, const_cast<char *>(MRQ_KeyValues_DEFAULT_VALUE));
  *result = MRQ_KeyValues_set_values_kv(kv, table);
  MRQ_KeyValues_delete(kv);
  std::string out;
  // The target's address tells which local was bound, so exactly one of these lines fills the
  // result.
  if (target == &i) out = std::to_string(i);
  if (target == &ch) out = std::string(1, ch);
  if (target == &s) out = s ? s : "(null)";
  if (target == &ints) out = ints ? printed([&](FILE *fp) { MRQ_IntArray_fprint(ints, fp); }) : "(null)";
  if (target == &doubles)
    out = doubles ? printed([&](FILE *fp) { MRQ_DoubleArray_fprint(doubles, fp); }) : "(null)";
  if (target == &strings)
    out = strings ? printed([&](FILE *fp) { MRQ_StrArray_fprint_v(strings, fp); }) : "(null)";
  if (target == &list) out = list ? printed([&](FILE *fp) { MRQ_KeyValues_print(list, fp); }) : "(null)";
  // The preset text lives on the stack, so it must not reach free if the target was pointed
  // straight at it.
  if (s != preset_text) free(s);
  if (ints) MRQ_IntArray_delete(ints);
  if (doubles) MRQ_DoubleArray_delete(doubles);
  MRQ_StrArray_delete_all(strings);
  MRQ_KeyValues_delete(list);
  return out;
}

// The preset kinds take the preset only for a bare key, and a given value wins. Adding with a bare
// key leaves the int at 100. A bare key on a KeyValues row is parsed as the text "on", itself a
// key without a value, and so gives "on=on". The colon string kind keeps "a::b" with its empty
// middle string.
TEST(OptionBinder, KindsOfTheBinderTable) {
  // Ranges are written first-last:step, with both ends included. For "2-9:3" the values are 2, 5
  // and 8, as 11 would pass the end. In "2147483646-2147483647:5" the next value would exceed the
  // int range, so the count has to stop without computing it in an int. A refused text leaves the
  // list pointer NULL instead of creating an empty list.
  const KindCase cases[] = {
      {MRQ_TYPE_CHAR, "xyz", -1, "x"},
      {MRQ_TYPE_CHAR, "", -1, std::string(1, '\0')},
      {MRQ_TYPE_STRING, nullptr, -1, "on"},
      {MRQ_KV_ARG_STRING_PRESET, nullptr, -1, "preset"},
      {MRQ_KV_ARG_STRING_PRESET, "given", -1, "given"},
      {MRQ_KV_ARG_INT_PRESET, nullptr, -1, "77"},
      {MRQ_KV_ARG_INT_PRESET, "5", -1, "5"},
      {MRQ_KV_ARG_INT_ADD, "5", -1, "105"},
      {MRQ_KV_ARG_INT_ADD, nullptr, -1, "100"},
      {MRQ_KV_ARG_INT_ADD, "x", 0, "100"},
      {MRQ_KV_ARG_FLAG_OFF, "whatever", -1, "0"},
      {MRQ_KV_ARG_INTS_COLON, "1:2:-3", -1, "1, 2, -3"},
      {MRQ_KV_ARG_INTS_COLON, "1,2", 0, "(null)"},  // split at ":" only: "1,2" is not a number
      {MRQ_KV_ARG_INTS_COMMA, "4,5", -1, "4, 5"},
      {MRQ_KV_ARG_INTS_COMMA, "", -1, ""},
      {MRQ_KV_ARG_DOUBLES_COLON, "0.5:2", -1, "0.500000, 2.000000"},
      {MRQ_KV_ARG_STRINGS_COLON, "a::b", -1, "a::b"},
      {MRQ_KV_ARG_STRINGS_COMMA, "a,b", -1, "a:b"},
      {MRQ_KV_ARG_STRING_APPEND, "a,b", -1, "a,b"},
      {MRQ_KV_ARG_KEYVALUES_MERGE, "a=1,b", -1, "a=1,b=on"},
      {MRQ_TYPE_KeyValues, nullptr, -1, "on=on"},
      {MRQ_KV_ARG_INT_RANGE, "3-7", -1, "3, 4, 5, 6, 7"},
      {MRQ_KV_ARG_INT_RANGE, "2-9:3", -1, "2, 5, 8"},
      {MRQ_KV_ARG_INT_RANGE, "5", -1, "5"},
      {MRQ_KV_ARG_INT_RANGE, "7-3", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "1:2:3", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "1-5:0", 0, "(null)"},  // a step that never ends the range
      {MRQ_KV_ARG_INT_RANGE, "1-5:-1", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "1-2-3", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "a-3", 0, "(null)"},
      {MRQ_KV_ARG_INT_RANGE, "2147483646-2147483647:5", -1, "2147483646"},
      {MRQ_TYPE_NONE, "x", -1, "100"},
  };
  for (const KindCase &c : cases) {
    // Differs from the results in the table, so a call that failed to set it would be noticed.
    int result = 99;
    const std::string stored = bind_one_kind(c, &result);
    EXPECT_EQ(result, c.result) << "kind " << c.kind << " text " << (c.text ? c.text : "(bare)");
    EXPECT_EQ(stored, c.stored) << "kind " << c.kind << " text " << (c.text ? c.text : "(bare)");
  }
}

// For these kinds the target is the function to call. A repeated key calls it once per entry, in
// list order, and the row's last field is handed through unchanged as the third argument.
TEST(OptionBinder, CallKindsReceiveKeyValueAndAux) {
  std::vector<std::string> seen;
  seen_pairs = &seen;
  char aux[] = "ctx";
  MRQ_KeyValues_Option table[] = {
      {"a", MRQ_KV_ARG_CALL_KEY_VALUE, reinterpret_cast<void *>(record_pair), nullptr},
      {"b", MRQ_KV_ARG_CALL_KEY_VALUE_AUX, reinterpret_cast<void *>(record_pair_aux), aux},
      {nullptr, 0, nullptr, nullptr}};
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("a=1,b=2,a");
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, table), -1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2/ctx", "a=on"}));
  MRQ_KeyValues_delete(kv);
}

// ---- The command line ----

struct Argv {
  std::vector<std::string> args;
  std::vector<char *> ptrs;
  explicit Argv(std::initializer_list<const char *> a) : args(a.begin(), a.end()) {
    for (std::string &s : args) ptrs.push_back(s.data());
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  char **argv() { return ptrs.data(); }
};

// Lists the entries as (key, value) pairs. The marker is recognised by its address and not by its
// text, so a bare key is told apart from a typed value, and from an empty one, shown as "(-a, )".
// Values must be strings.
std::string entries_of(const MRQ_KeyValues *kv) {
  std::string out;
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i) {
    const void *v = MRQ_KeyValues_get_value(kv, i);
    out += std::string(i ? " " : "") + "(" + MRQ_KeyValues_get_key(kv, i) + ", " +
           (v == MRQ_KeyValues_DEFAULT_VALUE ? std::string("<marker>") : static_cast<const char *>(v)) + ")";
  }
  return out;
}

// The table decides whether a key takes the next argument: --dry does not, so data.txt becomes
// positional. "-1" is accepted as a value, while "-.5" is taken for a key. A value ending in a
// comma is joined with the next argument, and if none completes it the key is left with the
// marker. A lone "-" makes the following argument positional even if it looks like a key, and the
// key still waiting for its value is entered later, with the marker.
TEST(ParseArgs, SplitsTheCommandLineIntoEntries) {
  const struct {
    Argv argv;
    const char *entries;
  } cases[] = {
      {Argv{"prog", "--dry", "data.txt", "-v", "2"}, "(--dry, <marker>) (_default_, data.txt) (-v, 2)"},
      {Argv{"prog", "-v", "-1"}, "(-v, -1)"},
      {Argv{"prog", "-v", "-x"}, "(-v, <marker>) (-x, <marker>)"},
      {Argv{"prog", "-x", "-.5"}, "(-x, <marker>) (-.5, <marker>)"},
      {Argv{"prog", "-H", "0.1,", "0.2"}, "(-H, 0.1,0.2)"},
      {Argv{"prog", "-H", "1,", "-x"}, "(-H, <marker>) (-x, <marker>)"},
      {Argv{"prog", "-H", "1,", "2,"}, "(-H, <marker>)"},
      {Argv{"prog", "-a", "-", "-b"}, "(_default_, -b) (-a, <marker>)"},
      {Argv{"prog", "-a", "-", "x", "-"}, "(_default_, x) (_default_, -) (-a, <marker>)"},
      {Argv{"prog", "-a", ""}, "(-a, )"},
      {Argv{"prog", "--dry", "--dry"}, "(--dry, <marker>) (--dry, <marker>)"},
      {Argv{"prog"}, ""},
      {Argv{"prog", "in", "out"}, "(_default_, in) (_default_, out)"},
  };
  Settings s;
  std::vector<MRQ_KeyValues_Option> table = s.table();
  // The shared table has no -v row, so one with an int kind is added to make -v a key that expects
  // a value.
  table.insert(table.begin(), {"-v", MRQ_TYPE_INT, &s.count, nullptr});
  for (auto c : cases) {
    MRQ_KeyValues *kv = MRQ_KeyValues_parse_args(c.argv.argc(), c.argv.argv(), table.data());
    EXPECT_EQ(entries_of(kv), c.entries) << c.entries;
    MRQ_KeyValues_delete(kv);
  }
  Argv no_table{"prog", "--dry", "x"};
  MRQ_KeyValues *kv = MRQ_KeyValues_parse_args(no_table.argc(), no_table.argv(), nullptr);
  EXPECT_EQ(entries_of(kv), "(--dry, x)");  // without a table no key is known as a flag
  MRQ_KeyValues_delete(kv);
}

// Zero means success here, since position 0 is the program name and cannot be at fault. A refused
// key or value gives its positive argv position, and a missing value the negative position of its
// key. After "x", the key -n stands at 2, so its missing value gives -2.
TEST(SetArgs, ReturnCodesPointIntoArgv) {
  const struct {
    Argv argv;
    bool catch_all;
    int result;
  } cases[] = {
      {Argv{"prog", "in.txt", "-n", "4", "--dry"}, false, 0},
      {Argv{"prog", "-n"}, false, -1},             // missing value of -n at position 1
      {Argv{"prog", "x", "-n", "-v"}, false, -2},  // -n at 2 lacks its value (-v is a key)
      {Argv{"prog", "--rate", "fast"}, false, 1},  // refused value: the key's position
      {Argv{"prog", "-n", "2", "--bogus", "1"}, false, 3},
      {Argv{"prog", "--bogus", "1"}, true, 0},
      {Argv{"prog", "-H", "0.1,", "x"}, false, 1},
      {Argv{"prog", "-H"}, false, 1},
      {Argv{"prog", "-H", "0.1,", "0.2"}, false, 0},
  };
  for (auto c : cases) {
    Settings s;
    std::vector<MRQ_KeyValues_Option> table = s.table(c.catch_all);
    EXPECT_EQ(MRQ_KeyValues_set_args(c.argv.argc(), c.argv.argv(), table.data()), c.result) << c.argv.args[1];
  }
}

// A positional argument is stored under the default key, which does not occur in argv, so its
// position can only be found through its value. "stray" is entry 1 of the list but argument 3, and
// 3 is returned.
TEST(SetArgs, APositionalArgumentIsFoundByItsText) {
  int n = 0;
  MRQ_KeyValues_Option no_positional[] = {{"-n", MRQ_TYPE_INT, &n, nullptr}, {nullptr, 0, nullptr, nullptr}};
  Argv argv{"prog", "-n", "3", "stray"};
  EXPECT_EQ(MRQ_KeyValues_set_args(argv.argc(), argv.argv(), no_positional), 3);
  EXPECT_EQ(n, 3);
}

// Covers the whole path from argv to settings. "0.01," and "0.5" are joined into one list text,
// and input.edf stays positional because "0.5" does not end in a comma.
TEST(SetArgs, TheBoundSettingsOwnTheirCopies) {
  Settings s;
  std::vector<MRQ_KeyValues_Option> table = s.table();
  Argv argv{"prog", "--name", "abc", "--args", "a=1,b={c=2}", "-H", "0.01,", "0.5", "input.edf"};
  ASSERT_EQ(MRQ_KeyValues_set_args(argv.argc(), argv.argv(), table.data()), 0);
  EXPECT_STREQ(s.name, "abc");
  EXPECT_STREQ(s.input, "input.edf");
  EXPECT_EQ(printed([&](FILE *fp) { MRQ_KeyValues_print(s.args, fp); }), "a=1,b={c=2}");
  EXPECT_EQ(s.h_values(), (std::vector<double>{0.01, 0.5}));
}

TEST(OptionBinderDeathTest, FatalKindsAndTypes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MRQ_init();
  int i = 0;
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("k=1");
  // Kind numbers that the binder refuses to handle. The anchored pattern also requires the message
  // to name the kind and nothing to be printed before or after it.
  for (int kind : {9, 3, 7, 10, 13, 18, 36, 37, 39, 41, 0, -1, 43, 100}) {
    MRQ_KeyValues_Option table[] = {
        {"other", kind, &i, nullptr}, {"k", kind, &i, nullptr}, {nullptr, 0, nullptr, nullptr}};
    EXPECT_EXIT(MRQ_KeyValues_set_values_kv(kv, table), testing::ExitedWithCode(1),
                "^FATAL ERROR:.*option_binder\\.cpp:[0-9]+: unknown key type detected:" +
                    std::to_string(kind) + "\n$");
  }
  // Rows that no entry reaches cause nothing.
  MRQ_KeyValues_Option unreached[] = {
      {"never", 9, &i, nullptr}, {"k", MRQ_TYPE_INT, &i, nullptr}, {nullptr, 0, nullptr, nullptr}};
  EXPECT_EQ(MRQ_KeyValues_set_values_kv(kv, unreached), -1);
  EXPECT_EQ(i, 1);

  double d = 0;
  MRQ_KeyValues *nested = MRQ_KeyValues_parse("k={a=1}");
  MRQ_KeyValues_Option doubles[] = {{"k", MRQ_TYPE_DOUBLE, &d, nullptr}, {nullptr, 0, nullptr, nullptr}};
  // A wrong value type on this row is fatal and not reported by index. The message names the key
  // and the type that was found.
  EXPECT_EXIT(MRQ_KeyValues_set_values_kv(nested, doubles), testing::ExitedWithCode(1),
              "^FATAL_ERROR: Unexpected type for key \"k\": KeyValues$");
  MRQ_KeyValues *list = nullptr;
  MRQ_KeyValues *int_list = MRQ_KeyValues_new();
  MRQ_KeyValues_put_int(int_list, "k", 1);
  MRQ_KeyValues_Option lists[] = {{"k", MRQ_TYPE_KeyValues, &list, nullptr}, {nullptr, 0, nullptr, nullptr}};
  EXPECT_EXIT(MRQ_KeyValues_set_values_kv(int_list, lists), testing::ExitedWithCode(1),
              "^FATAL_ERROR: Unexpected type for key \"k\": int$");
  MRQ_Array *shared = nullptr;
  MRQ_KeyValues_Option arrays[] = {{"k", MRQ_TYPE_Array, &shared, nullptr}, {nullptr, 0, nullptr, nullptr}};
  // The array kind fails with a general message that names neither key nor type.
  EXPECT_EXIT(MRQ_KeyValues_set_values_kv(kv, arrays), testing::ExitedWithCode(1),
              "^FATAL ERROR: MRQ_KeyValues_set_value_kv\\(\\)\\.\n$");
  // The fatal calls ran in child processes, so the parent still owns these lists.
  MRQ_KeyValues_delete(kv);
  MRQ_KeyValues_delete(nested);
  MRQ_KeyValues_delete(int_list);
}

}  // namespace
