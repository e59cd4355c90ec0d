/*
 * Turns command-line arguments into a key/value list and writes the entries into program variables
 * as a table of rows directs. MRQ_KeyValues_set_args runs the whole path: MRQ_KeyValues_parse_args
 * builds the list, MRQ_KeyValues_set_values_kv takes its entries in order, bind_entry picks a row,
 * and apply chooses the binder by the row's kind. A binder reports an Outcome, and the first one
 * that is not kApplied stops the run, with earlier entries already written. The failing entry's
 * index is then traced back to a position in argv. Wrong types for some kinds, and unknown kinds,
 * end the process instead.
 */
#include "core/option_binder.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/out_of_memory.h"
#include "core/pointer_array.h"
#include "core/str_buff.h"
#include "core/strings.h"

namespace {

// kMissing is kept apart from kRefused so that callers can tell a key without its value from a key
// with a bad one; the two are returned with different signs.
enum class Outcome { kApplied, kRefused, kMissing };

// One entry as a row sees it.
struct Entry {
  const char *key;
  void *value;
  int type;

  // text() may be used only when this is true; value has another pointee type otherwise.
  bool is_text() const { return type == MRQ_TYPE_STRING; }
  // Compares addresses, not characters: a key is bare only when its value is the shared marker
  // pointer itself, as add_bare stores it.
  bool is_bare() const { return value == MRQ_KeyValues_DEFAULT_VALUE; }
  const char *text() const { return static_cast<const char *>(value); }
};

// ---- Strict number parsing: the whole text, no blanks, in range ----

bool starts_number(const char *s) { return *s != '\0' && !isspace(static_cast<unsigned char>(*s)); }

bool parse_long(const char *s, long long *out) {
  if (!starts_number(s)) return false;
  char *end = nullptr;
  // A successful conversion does not reset errno, so an older error would otherwise look like an
  // overflow here.
  errno = 0;
  const long long v = strtoll(s, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

bool parse_int(const char *s, int *out) {
  // Parsing in the wider type makes the range test possible: "3000000000" fits long long, exceeds
  // INT_MAX and is refused. *out is written only on success, so a target passed directly keeps its
  // value on failure.
  long long v = 0;
  if (!parse_long(s, &v) || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parse_uint32(const char *s, uint32_t *out) {
  // The signed parse lets "-1" be seen as negative and refused; an unsigned conversion would wrap
  // it to a huge number.
  long long v = 0;
  if (!parse_long(s, &v) || v < 0 || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool parse_double(const char *s, double *out) {
  if (!starts_number(s)) return false;
  char *end = nullptr;
  errno = 0;
  const double v = strtod(s, &end);
  // strtod accepts "inf" and "nan" without setting errno, hence the separate finiteness test;
  // "1e400" already fails through errno.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// ---- Kinds ----

[[noreturn]] void unknown_kind(int kind, int line) {
  fprintf(stderr, "FATAL ERROR:%s:%d: unknown key type detected:%d\n", __FILE__, line, kind);
  fflush(stderr);
  exit(1);
}

[[noreturn]] void unexpected_type(const Entry &e) {
  MRQ_fatal("FATAL_ERROR: Unexpected type for key \"%s\": %s", e.key, MRQ_Type_name(e.type));
}

// Nothing checks the cast: the row's target must point to a variable of exactly the type that the
// row's kind implies.
template <typename T>
T &target_as(const MRQ_KeyValues_Option &row) {
  return *static_cast<T *>(row.target);
}

// Kinds 1 and 20: bare_preset is NULL for kind 1 (a bare key is a missing value).
Outcome bind_int(const MRQ_KeyValues_Option &row, const Entry &e, const int *bare_preset) {
  int &target = target_as<int>(row);
  if (e.type == MRQ_TYPE_INT) {
    target = *static_cast<const int *>(e.value);
    return Outcome::kApplied;
  }
  if (!e.is_text()) return Outcome::kRefused;
  // Must come before the parse, because a bare key also has type STRING and its marker would be
  // parsed as if the user had typed it.
  if (e.is_bare()) {
    if (!bare_preset) return Outcome::kMissing;
    target = *bare_preset;
    return Outcome::kApplied;
  }
  return parse_int(e.text(), &target) ? Outcome::kApplied : Outcome::kRefused;
}

Outcome bind_int_add(const MRQ_KeyValues_Option &row, const Entry &e) {
  // Stays 0 for a bare key, which therefore leaves the target unchanged. Each entry adds to what
  // is there: a target of 5 with entries "3" and "4" ends at 12.
  int add = 0;
  if (e.type == MRQ_TYPE_INT)
    add = *static_cast<const int *>(e.value);
  else if (!e.is_text() || (!e.is_bare() && !parse_int(e.text(), &add)))
    return Outcome::kRefused;
  target_as<int>(row) += add;
  return Outcome::kApplied;
}

Outcome bind_uint(const MRQ_KeyValues_Option &row, const Entry &e) {
  uint32_t &target = target_as<uint32_t>(row);
  if (e.type == MRQ_TYPE_UINT) {
    target = *static_cast<const uint32_t *>(e.value);
    return Outcome::kApplied;
  }
  if (!e.is_text()) return Outcome::kRefused;
  return parse_uint32(e.text(), &target) ? Outcome::kApplied : Outcome::kRefused;
}

Outcome bind_double(const MRQ_KeyValues_Option &row, const Entry &e) {
  double &target = target_as<double>(row);
  if (e.type == MRQ_TYPE_DOUBLE) {
    target = *static_cast<const double *>(e.value);
    return Outcome::kApplied;
  }
  // A wrong type ends the process here, whereas the int kinds refuse the entry and let the caller
  // report it.
  if (!e.is_text()) unexpected_type(e);
  return parse_double(e.text(), &target) ? Outcome::kApplied : Outcome::kRefused;
}

// Never refuses. Text is true only for "on" or "t" in any case, or exactly "1"; "true", "yes" and
// "2" all give 0, while an INT entry holding 2 gives 1.
Outcome bind_bool(const MRQ_KeyValues_Option &row, const Entry &e) {
  int &target = target_as<int>(row);
  if (e.type == MRQ_TYPE_INT) {
    target = *static_cast<const int *>(e.value) != 0;
  } else if (e.is_text()) {
    const char *t = e.text();
    target = strcasecmp(t, "on") == 0 || strcasecmp(t, "t") == 0 || strcmp(t, "1") == 0;
  }
  return Outcome::kApplied;  // any other type is ignored
}

// The target gets a list of its own, cloned or newly parsed, so it does not depend on the entry
// list, which MRQ_KeyValues_set_args deletes before it returns.
Outcome bind_key_values(const MRQ_KeyValues_Option &row, const Entry &e) {
  MRQ_KeyValues *&target = target_as<MRQ_KeyValues *>(row);
  if (e.type == MRQ_TYPE_KeyValues)
    target = MRQ_KeyValues_clone(static_cast<const MRQ_KeyValues *>(e.value));
  else if (e.is_text())
    target = MRQ_KeyValues_parse(e.text());
  else
    unexpected_type(e);
  return Outcome::kApplied;
}

Outcome bind_key_values_merge(const MRQ_KeyValues_Option &row, const Entry &e) {
  // The type is checked before a missing target list is created, so a refused entry leaves a NULL
  // target NULL.
  if (e.type != MRQ_TYPE_KeyValues && !e.is_text()) return Outcome::kRefused;
  MRQ_KeyValues *&target = target_as<MRQ_KeyValues *>(row);
  if (!target) target = MRQ_KeyValues_new();
  if (e.type == MRQ_TYPE_KeyValues) {
    MRQ_KeyValues_add_KeyValues(target, static_cast<const MRQ_KeyValues *>(e.value));
  } else {
    MRQ_KeyValues *parsed = MRQ_KeyValues_parse(e.text());
    MRQ_KeyValues_add_KeyValues(target, parsed);
    MRQ_KeyValues_delete(parsed);
  }
  return Outcome::kApplied;
}

// Kinds 8 and 11: the target shares the list's value.
Outcome bind_shared(const MRQ_KeyValues_Option &row, const Entry &e, int type) {
  if (e.type != type) MRQ_fatal("FATAL ERROR: MRQ_KeyValues_set_value_kv().\n");
  target_as<void *>(row) = e.value;
  return Outcome::kApplied;
}

Outcome bind_string(const MRQ_KeyValues_Option &row, const Entry &e) {
  if (!e.is_text()) return Outcome::kRefused;
  target_as<char *>(row) = MRQ_Str_copy(e.text());
  return Outcome::kApplied;
}

// With a bare key the target receives the preset pointer itself, read from the char * variable at
// aux; otherwise it receives a fresh copy. Code that frees the target has to know which of the two
// it holds.
Outcome bind_string_preset(const MRQ_KeyValues_Option &row, const Entry &e) {
  if (!e.is_bare()) return bind_string(row, e);
  target_as<char *>(row) = *static_cast<char **>(row.aux);
  return Outcome::kApplied;
}

Outcome bind_char(const MRQ_KeyValues_Option &row, const Entry &e) {
  if (!e.is_text()) return Outcome::kRefused;
  // Text after the first character is ignored: "tab" gives 't', and empty text gives the zero
  // character.
  target_as<char>(row) = e.text()[0];
  return Outcome::kApplied;
}

// Creates the array on first use and reuses it afterwards, so a key given several times collects
// its strings in one array.
MRQ_StrArray *&string_array_target(const MRQ_KeyValues_Option &row) {
  MRQ_StrArray *&target = target_as<MRQ_StrArray *>(row);
  if (!target) target = movra::allocated(MRQ_StrArray_news(1));
  return target;
}

Outcome bind_string_append(const MRQ_KeyValues_Option &row, const Entry &e) {
  if (!e.is_text()) return Outcome::kRefused;
  movra::allocated(MRQ_StrArray_add_copy(string_array_target(row), e.text()));
  return Outcome::kApplied;
}

Outcome bind_strings(const MRQ_KeyValues_Option &row, const Entry &e, char sep) {
  if (!e.is_text()) return Outcome::kRefused;
  MRQ_StrArray *target = string_array_target(row);
  MRQ_StrArray *pieces = MRQ_Str_split(e.text(), sep);
  MRQ_Array_add_array(target, pieces);  // the pieces are adopted
  // Frees the container alone, since the strings now belong to target; parse_pieces keeps none of
  // its pieces and uses MRQ_StrArray_delete_all instead.
  MRQ_StrArray_delete(pieces);
  return Outcome::kApplied;
}

// Every piece of text split at sep, parsed strictly; false when one is malformed.
template <typename T>
bool parse_pieces(const char *text, char sep, bool (*parse)(const char *, T *), std::vector<T> *out) {
  MRQ_StrArray *pieces = MRQ_Str_split(text, sep);
  bool ok = true;
  for (size_t i = 0; ok && i < MRQ_StrArray_size(pieces); ++i) {
    T v{};
    ok = parse(MRQ_StrArray_get(pieces, i), &v);
    // Runs for the malformed piece too, so after a false result *out must not be used: "1,x,3"
    // leaves {1, 0}.
    out->push_back(v);
  }
  MRQ_StrArray_delete_all(pieces);
  return ok;
}

// Kinds 27 to 30. A malformed piece refuses the entry and leaves the target as it was.
template <typename Array, typename T>
Outcome bind_numbers(const MRQ_KeyValues_Option &row, const Entry &e, char sep,
                     bool (*parse)(const char *, T *), Array *(*make)(), Array *(*add)(Array *, T)) {
  // Values are gathered here first, so the target is created or extended only once the whole text
  // has parsed.
  std::vector<T> values;
  if (!e.is_text() || !parse_pieces(e.text(), sep, parse, &values)) return Outcome::kRefused;
  Array *&target = target_as<Array *>(row);
  if (!target) target = make();
  for (T v : values) movra::allocated(add(target, v));
  return Outcome::kApplied;
}

// Kind 38: a[-b][:step] with a <= b and step > 0.
Outcome bind_int_range(const MRQ_KeyValues_Option &row, const Entry &e) {
  if (!e.is_text()) return Outcome::kRefused;
  MRQ_StrArray *parts = MRQ_Str_split(e.text(), ':');
  const size_t nparts = MRQ_StrArray_size(parts);
  int step = 1;
  bool ok = (nparts == 1 || nparts == 2) && (nparts == 1 || parse_int(MRQ_StrArray_get(parts, 1), &step));
  std::vector<int> ends;
  ok = ok && parse_pieces(MRQ_StrArray_get(parts, 0), '-', parse_int, &ends) &&
       (ends.size() == 1 || ends.size() == 2);
  MRQ_StrArray_delete_all(parts);
  if (!ok || step <= 0) return Outcome::kRefused;
  // With a single number front and back are the same element, so "5" gives the one value 5.
  const int a = ends.front();
  const int b = ends.back();
  if (b < a) return Outcome::kRefused;
  MRQ_IntArray *values = movra::allocated(MRQ_IntArray_new());
  // The counter is wider than int so that it can step past b: with b at 2147483647 and step 1 it
  // reaches 2147483648 and the loop ends, where an int would overflow.
  for (long long v = a; v <= b; v += step) movra::allocated(MRQ_IntArray_add(values, static_cast<int>(v)));
  target_as<MRQ_IntArray *>(row) = values;
  return Outcome::kApplied;
}

// Here target holds a function's address, and the kind alone decides the signature it is called
// with, so the two must agree in the table. The function is not told the value's type and cannot
// refuse the entry.
Outcome bind_call(const MRQ_KeyValues_Option &row, const Entry &e) {
  switch (row.kind) {
    case MRQ_KV_ARG_CALL_NOARGS:
      reinterpret_cast<void (*)()>(row.target)();
      break;
    case MRQ_KV_ARG_CALL_KEY_VALUE:
      reinterpret_cast<void (*)(const char *, void *)>(row.target)(e.key, e.value);
      break;
    default:
      reinterpret_cast<void (*)(const char *, void *, void *)>(row.target)(e.key, e.value, row.aux);
  }
  return Outcome::kApplied;
}

MRQ_IntArray *new_int_array() { return movra::allocated(MRQ_IntArray_new()); }
MRQ_DoubleArray *new_double_array() { return movra::allocated(MRQ_DoubleArray_new()); }

Outcome apply(const MRQ_KeyValues_Option &row, const Entry &e) {
  switch (row.kind) {
    case MRQ_TYPE_INT:
      return bind_int(row, e, nullptr);
    case MRQ_TYPE_UINT:
      return bind_uint(row, e);
    case MRQ_TYPE_DOUBLE:
      return bind_double(row, e);
    case MRQ_TYPE_STRING:
      return bind_string(row, e);
    case MRQ_TYPE_CHAR:
      return bind_char(row, e);
    case MRQ_TYPE_Array:
    case MRQ_TYPE_StrArray:
      return bind_shared(row, e, row.kind);
    case MRQ_TYPE_KeyValues:
      return bind_key_values(row, e);
    case MRQ_KV_ARG_KEYVALUES_MERGE:
      return bind_key_values_merge(row, e);
    case MRQ_KV_ARG_INT_PRESET:
      // aux must point to the preset int; if it is NULL, a bare key counts as missing, just as for
      // the plain int kind.
      return bind_int(row, e, static_cast<const int *>(row.aux));
    case MRQ_KV_ARG_INT_ADD:
      return bind_int_add(row, e);
    case MRQ_KV_ARG_STRING_PRESET:
      return bind_string_preset(row, e);
    case MRQ_KV_ARG_STRING_APPEND:
      return bind_string_append(row, e);
    case MRQ_KV_ARG_BOOL:
      return bind_bool(row, e);
    case MRQ_KV_ARG_FLAG_ON:
    case MRQ_KV_ARG_FLAG_OFF:
      // The entry's value is not looked at; the key's presence alone stores 1 or 0.
      target_as<int>(row) = row.kind == MRQ_KV_ARG_FLAG_ON;
      return Outcome::kApplied;
    case MRQ_KV_ARG_INTS_COLON:
    case MRQ_KV_ARG_INTS_COMMA:
      return bind_numbers(row, e, row.kind == MRQ_KV_ARG_INTS_COLON ? ':' : ',', parse_int, new_int_array,
                          MRQ_IntArray_add);
    case MRQ_KV_ARG_DOUBLES_COLON:
    case MRQ_KV_ARG_DOUBLES_COMMA:
      return bind_numbers(row, e, row.kind == MRQ_KV_ARG_DOUBLES_COLON ? ':' : ',', parse_double,
                          new_double_array, MRQ_DoubleArray_add);
    case MRQ_KV_ARG_STRINGS_COLON:
    case MRQ_KV_ARG_STRINGS_COMMA:
      return bind_strings(row, e, row.kind == MRQ_KV_ARG_STRINGS_COLON ? ':' : ',');
    case MRQ_KV_ARG_CALL_NOARGS:
    case MRQ_KV_ARG_CALL_KEY_VALUE:
    case MRQ_KV_ARG_CALL_KEY_VALUE_AUX:
      return bind_call(row, e);
    case MRQ_KV_ARG_INT_RANGE:
      return bind_int_range(row, e);
    // Accepts the key and ignores its value, so a known key can be let through without binding it.
    case MRQ_TYPE_NONE:
      return Outcome::kApplied;
    default:
      unknown_kind(row.kind, __LINE__);
  }
}

// The row for an entry: the first row with its key, else the last catch-all row
// (which receives the key as its text), else none.
Outcome bind_entry(const MRQ_KeyValues_Option *table, Entry e) {
  const MRQ_KeyValues_Option *catch_all = nullptr;
  for (const MRQ_KeyValues_Option *row = table; row->key; ++row) {
    // The outcome of an exact match is final: a value this row refuses is not offered to the
    // catch-all row.
    if (strcmp(row->key, e.key) == 0) return apply(*row, e);
    if (strcmp(row->key, MRQ_KeyValues_ERROR_KEY) == 0) catch_all = row;
  }
  if (!catch_all) return Outcome::kRefused;
  return apply(*catch_all, {e.key, const_cast<char *>(e.key), MRQ_TYPE_STRING});
}

// The parser has to know flags because they take no value: in "-v file" the text "file" becomes a
// positional argument if -v is a flag, and the value of -v if not. Without a table no key is a
// flag.
bool is_flag(const MRQ_KeyValues_Option *table, const char *key) {
  if (!table) return false;
  for (const MRQ_KeyValues_Option *row = table; row->key; ++row)
    if ((row->kind == MRQ_KV_ARG_FLAG_ON || row->kind == MRQ_KV_ARG_FLAG_OFF) && strcmp(row->key, key) == 0)
      return true;
  return false;
}

// The digit test lets a negative number such as -5 be a value instead of starting a new key.
bool is_key_argument(const char *a) {
  return a[0] == '-' && !MRQ_Str_is_num(static_cast<unsigned char>(a[1]));
}

void add_bare(MRQ_KeyValues *kv, const char *key) {
  MRQ_KeyValues_add(kv, key, MRQ_TYPE_STRING, const_cast<char *>(MRQ_KeyValues_DEFAULT_VALUE));
}

}  // namespace

// Returns -1 when every entry was applied or there is no list, i when entry i was refused, and -(i
// + 2) when its value is missing. The offset of 2 keeps entry 0 clear of the success code: a
// missing value gives -2 for entry 0 and -5 for entry 3.
int MRQ_KeyValues_set_values_kv(MRQ_KeyValues *kv, MRQ_KeyValues_Option *table) {
  if (!kv) return -1;
  for (size_t i = 0; i < MRQ_KeyValues_size(kv); ++i) {
    const Entry e{MRQ_KeyValues_get_key(kv, i), MRQ_KeyValues_get_value(kv, i),
                  MRQ_KeyValues_get_type(kv, i)};
    const Outcome outcome = bind_entry(table, e);
    if (outcome == Outcome::kRefused) return static_cast<int>(i);
    if (outcome == Outcome::kMissing) return -(static_cast<int>(i) + 2);
  }
  return -1;
}

// The arguments "-n 5 -list a, b x", with no flags among them, give -n = "5", -list = "a,b" and a
// positional "x". pending is the key still waiting for its value, and gathered holds the pieces of
// that value read so far.
MRQ_KeyValues *MRQ_KeyValues_parse_args(int argc, char **argv, const MRQ_KeyValues_Option *table) {
  MRQ_KeyValues *kv = MRQ_KeyValues_new();
  MRQ_StrBuff *gathered = movra::allocated(MRQ_StrBuff_new());
  const char *pending = nullptr;
  bool positional_only = false;
  for (int k = 1; k < argc; ++k) {
    const char *a = argv[k];
    if (positional_only) {
      MRQ_KeyValues_add_string(kv, MRQ_KeyValues_DEFAULT_KEY, a);
    } else if (strcmp(a, "-") == 0) {
      // The lone "-" is not stored itself. A key still pending at this point stays so and is added
      // bare after all the positional arguments.
      positional_only = true;
    } else if (is_key_argument(a)) {
      if (pending) add_bare(kv, pending);  // text gathered for it is dropped
      MRQ_StrBuff_clear(gathered);
      pending = nullptr;
      if (is_flag(table, a))
        add_bare(kv, a);
      else
        pending = a;
    } else if (!pending) {
      MRQ_KeyValues_add_string(kv, MRQ_KeyValues_DEFAULT_KEY, a);
    } else {
      movra::allocated(MRQ_StrBuff_add_str(gathered, a));
      const size_t len = strlen(a);
      // The length test keeps an empty argument from indexing before its start; an empty argument
      // completes the value. After a trailing comma pending stays set, so if a key or the end of
      // the arguments follows, the key becomes bare.
      if (len > 0 && a[len - 1] == ',') continue;  // the value goes on in the next argument
      MRQ_KeyValues_add(kv, pending, MRQ_TYPE_STRING, MRQ_StrBuff_gen(gathered));
      MRQ_StrBuff_clear(gathered);
      pending = nullptr;
    }
  }
  if (pending) add_bare(kv, pending);
  MRQ_StrBuff_delete(gathered);
  return kv;
}

// Returns 0 on success, otherwise normally the argv position of the offending argument, negated
// when a value is missing. For "prog -n x" with an int row for -n, entry 0 is refused, its key is
// found at argv[1], and the result is 1.
int MRQ_KeyValues_set_args(int argc, char **argv, MRQ_KeyValues_Option *table) {
  MRQ_KeyValues *kv = MRQ_KeyValues_parse_args(argc, argv, table);
  const int r = MRQ_KeyValues_set_values_kv(kv, table);
  int result = 0;
  if (r != -1) {
    // Undoes the encoding of MRQ_KeyValues_set_values_kv: -5 becomes entry 3.
    const int i = r >= 0 ? r : -(r + 2);
    const char *key = MRQ_KeyValues_get_key(kv, i);
    // Positional arguments share the default key, which does not appear in argv as typed, so they
    // are searched for by their value.
    const char *text = strcmp(key, MRQ_KeyValues_DEFAULT_KEY) == 0
                           ? static_cast<const char *>(MRQ_KeyValues_get_value(kv, i))
                           : key;
    result = i;
    for (int p = 1; p < argc; ++p) {
      // The first equal argument wins, so for a repeated key the position is that of its first
      // occurrence.
      if (strcmp(argv[p], text) == 0) {
        result = r >= 0 ? p : -p;
        break;
      }
    }
  }
  // Has to follow the search, because text was obtained from this list.
  MRQ_KeyValues_delete(kv);
  return result;
}
