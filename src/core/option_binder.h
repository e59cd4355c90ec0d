// The option binder: applies a key=value list to an option table, and turns a
// command line into such a list.
//
// An option table is an array of MRQ_KeyValues_Option rows ended by a row whose
// key is NULL; a row names a key, a kind (what to do with the entry) and the
// target variable. Keys compare byte for byte, dashes included. The key "_error_"
// makes a row the catch-all for unknown keys (it receives the unknown key as its
// text); "_default_" makes it receive positional command-line arguments.
//
// Numbers are read strictly: the whole text must be a number in range (no blanks,
// no trailing characters; doubles finite); anything else is refused.
//
// Ownership: targets receive their own heap copies (texts, arrays, lists), except
// kinds 8 and 11, which share the list's value, and kind 22's bare-key preset.
// Previous target values are overwritten, not released. Binding runs on one
// thread before any worker starts; nothing here is thread-safe.
#pragma once

#include <cstdint>

#include "core/key_values.h"
#include "core/type_table.h"

// Binder-only kinds; ids 1 to 12 (store a value of that type) and 42 (ignore the
// entry) come from the type table.
enum : int {
  MRQ_KV_ARG_KEYVALUES_MERGE = 19,
  MRQ_KV_ARG_INT_PRESET = 20,
  MRQ_KV_ARG_INT_ADD = 21,
  MRQ_KV_ARG_STRING_PRESET = 22,
  MRQ_KV_ARG_STRING_APPEND = 23,
  MRQ_KV_ARG_BOOL = 24,
  MRQ_KV_ARG_FLAG_ON = 25,
  MRQ_KV_ARG_FLAG_OFF = 26,
  MRQ_KV_ARG_INTS_COLON = 27,
  MRQ_KV_ARG_INTS_COMMA = 28,
  MRQ_KV_ARG_DOUBLES_COLON = 29,
  MRQ_KV_ARG_DOUBLES_COMMA = 30,
  MRQ_KV_ARG_STRINGS_COLON = 31,
  MRQ_KV_ARG_STRINGS_COMMA = 32,
  MRQ_KV_ARG_CALL_NOARGS = 33,
  MRQ_KV_ARG_CALL_KEY_VALUE = 34,
  MRQ_KV_ARG_CALL_KEY_VALUE_AUX = 35,
  MRQ_KV_ARG_INT_RANGE = 38,
};

// One row of an option table; a row written as {key, kind, target} has no aux.
struct MRQ_KeyValues_Option {
  const char *key;  // NULL in the end row
  int32_t kind;
  void *target;         // the variable receiving the value; for kinds 33 to 35 the function
  void *aux = nullptr;  // kind 20: int* preset; kind 22: char** preset; kind 35: context
};

// The target of a kind-33 row: the function the row calls.
inline void *MRQ_KeyValues_function_target(void (*function)()) { return reinterpret_cast<void *>(function); }

// What the kinds do with an entry (text = a value of type 5; a bare key = the
// value MRQ_KeyValues_DEFAULT_VALUE; "refused" = the entry's index is returned):
//  1 int*: strict int from text (bare key: missing value) or an int value.
//  2 uint32_t*: strict unsigned 32-bit int from text, or a uint value.
//  4 double*: strict double from text, or a double value; other types fatal.
//  5 char**: heap copy of the text (bare key: "on").   6 char*: first character.
//  8 MRQ_Array**, 11 MRQ_StrArray**: the list's own value of that type; else fatal.
//  12 MRQ_KeyValues**: text parsed as a list, or a deep copy of a nested list.
//  19 MRQ_KeyValues**: entries of the parsed text or nested list appended.
//  20 int*: as 1, a bare key stores *aux.   21 int*: adds the int (bare key adds 0).
//  22 char**: as 5, a bare key stores *(char **)aux (not copied).
//  23 MRQ_StrArray**: appends a heap copy of the text.
//  24 int*: 1 for "on", "t", "1" (any case) or a non-zero int, else 0; other types ignored.
//  25, 26 int*: store 1, 0.
//  27, 28 MRQ_IntArray**, 29, 30 MRQ_DoubleArray**: the numbers of the text split
//    at ":" (27, 29) or "," (28, 30) appended; an empty text appends none.
//  31, 32 MRQ_StrArray**: the pieces of the text split at ":" or ",".
//  33 void (*)(); 34 void (*)(const char *key, void *value); 35 with aux added.
//  38 MRQ_IntArray**: a new array a, a + step, ... <= b from the text a[-b][:step]
//    (step > 0, default 1; b defaults to a; b < a refused).
//  42: ignored.   Any other kind: fatal.
// Kinds reading text (5, 6, 19's text form, 22, 23, 27 to 32, 38) refuse a value
// that is not text. A kind with a target array or list creates it when NULL.

// Applies the entries of kv to the table in list order: -1 when all were applied
// (also for a NULL or empty list); i when entry i was refused (no row has its
// key and there is no catch-all, or its value does not fit the row); -(i + 2)
// when entry i is a bare key for a kind-1 row. Earlier entries have changed their
// targets; later ones are not looked at. kv is not changed.
int MRQ_KeyValues_set_values_kv(MRQ_KeyValues *kv, MRQ_KeyValues_Option *table);

// New list (caller owns) of text entries from argv[1] .. argv[argc - 1]: keys are
// arguments starting with "-" not followed by a digit; a key's value is the next
// argument, continued over arguments ending in ","; a key without value, or a key
// whose table row has kind 25 or 26, gets the marker; other arguments, and all
// after a lone "-", are positional ("_default_"). table may be NULL.
MRQ_KeyValues *MRQ_KeyValues_parse_args(int argc, char **argv, const MRQ_KeyValues_Option *table);

// Parses argv and binds it to table: 0 when everything was applied; otherwise p
// for a refused entry whose text is argv[p] (its key, or its value for a
// positional one) and -p for a missing value; the entry's index when no argument
// matches it.
int MRQ_KeyValues_set_args(int argc, char **argv, MRQ_KeyValues_Option *table);
