// The run-time type table: fixed type ids, one row per id with a name and up to
// five operations on values of that type, and the dispatch functions that look an
// operation up and call it.
//
// A value without a static type travels as an untyped pointer with one of these
// ids. The table is constant and may be read from any thread; the dispatch
// functions are as thread-safe as the operations they call. A dispatch that
// finds no operation (or an id outside 0 to 43, or an unnamed id) prints a
// "FATAL ERROR: <function>(): ..." line on MOVRA_ERR and ends the process: with
// exit code 1, or through abort() where noted.
#pragma once

#include <cstddef>
#include <cstdio>

typedef int MRQ_TypeID;

enum : int {
  MRQ_TYPE_NULL = 0,
  MRQ_TYPE_INT = 1,
  MRQ_TYPE_UINT = 2,
  MRQ_TYPE_FLOAT = 3,
  MRQ_TYPE_DOUBLE = 4,
  MRQ_TYPE_STRING = 5,
  MRQ_TYPE_CHAR = 6,
  MRQ_TYPE_Object = 7,
  MRQ_TYPE_Array = 8,
  MRQ_TYPE_IntArray = 9,
  MRQ_TYPE_DoubleArray = 10,
  MRQ_TYPE_StrArray = 11,
  MRQ_TYPE_KeyValues = 12,
  MRQ_TYPE_Node = 13,
  MRQ_TYPE_Edge = 14,
  MRQ_TYPE_Network = 15,
  MRQ_TYPE_DataFrame = 16,
  MRQ_TYPE_CSMLObject = 17,
  MRQ_TYPE_Data = 18,
  MRQ_TYPE_Graph = 39,
  MRQ_TYPE_AdjGraph = 40,
  MRQ_TYPE_CompleteGraph = 41,
  MRQ_TYPE_NONE = 42,
  MRQ_TYPE_ERROR = 43,
};

// One row of the table; a NULL slot means the type does not support the operation.
struct MRQ_TypeInfo {
  const char *type_name;                           // NULL for an unnamed id
  void *(*op_new)();                               // new, uninitialised value
  void (*op_delete)(void *value);                  // frees a value
  void *(*op_clone)(const void *value);            // independent heap copy
  void *(*op_new_str)(const char *text);           // new value from its text
  void (*op_fprint)(const void *value, FILE *fp);  // text form, no newline
};

// ---- Dispatch ----

// The row's name; fatal (exit 1) for an id outside 0..43 or an unnamed id.
const char *MRQ_Type_name(int id);
// Type id for a name compared ignoring case: int/integer 1; uint/unsigned int/
// unsigned integer 2; float 3; double 4; string/str 5; doublearray 10; else 43.
int MRQ_Type_get(const char *name);
// op_clone(value); fatal (exit 1) when the type has none. Caller owns the result.
void *MRQ_Type_clone(const void *value, int id);
// op_delete(value); abort when the type has none.
void MRQ_Type_delete(void *value, int id);
// op_fprint(value, fp); fatal (exit 1) when the type has none.
void MRQ_Type_fprint_value(const void *value, int id, FILE *fp);
// op_new_str(text); fatal (exit 1) when the type has none. Caller owns the result.
void *MRQ_Type_new_str(const char *text, int id);
// A value of type id (1 int, 4 double, 5 string, 10 DoubleArray) made from text.
// Without dst the result is a new heap value owned by the caller. With dst the
// value is written into it and dst is returned: an int, a double, an existing
// MRQ_DoubleArray refilled, or for a string a char buffer of dst_size bytes that
// receives the text and its NUL; a text that does not fit leaves dst untouched
// and gives NULL. Any other id: abort.
void *MRQ_Type_from_str(int id, const char *text, void *dst, size_t dst_size = 0);
// Deep copy for ids 1, 4, 5, 12 (MRQ_KeyValues_clone) and 10 (MRQ_DoubleArray_copy);
// abort for any other id. Caller owns the result.
void *MRQ_Type_duplicate(const void *value, int id);
// Produces no text: text forms come from MRQ_Type_fprint_value. Always NULL.
char *MRQ_Type_to_str(const void *value, int id);
// -1, 0 or 1 for *a <, ==, > *b (0 also when unordered: a NaN).
int MRQ_Type_double_cmp(const void *a, const void *b);
// Three-way comparison; only id 4 (double) is supported, others abort.
int MRQ_Type_compare(int id, const void *a, const void *b);
// 0 or 1: op 0 ==, 1 <, 2 <=, 3 >, 4 >= on MRQ_Type_compare; another op aborts.
int MRQ_Type_compare_op(int id, int op, const void *a, const void *b);

// ---- Per-type value functions (the table's operations) ----

void *MRQ_Type_int_new();
void *MRQ_Type_int_clone(const void *v);
void *MRQ_Type_int_new_str(const char *s);  // atoi
void MRQ_Type_int_fprint(const void *v, FILE *fp);
void *MRQ_Type_float_new();
void *MRQ_Type_double_new();
void *MRQ_Type_double_clone(const void *v);
void *MRQ_Type_double_new_str(const char *s);          // atof
void MRQ_Type_double_fprint(const void *v, FILE *fp);  // "%f"
void *MRQ_Type_string_new();                           // one-byte buffer
void *MRQ_Type_string_clone(const void *v);
void *MRQ_Type_string_new_str(const char *s);
void MRQ_Type_string_fprint(const void *v, FILE *fp);
void MRQ_Type_NULL_delete(void *v);  // does nothing
