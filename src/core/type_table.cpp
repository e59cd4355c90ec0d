/*
 * Keeps a constant table, built at compile time, with one row per type id, and the functions that
 * pick an operation from it and call it on an untyped pointer. Table dispatch checks the id
 * through row or is_named before it uses a slot, and an empty slot ends the process.
 * MRQ_Type_from_str, MRQ_Type_duplicate and MRQ_Type_compare choose by id in code instead. Int and
 * double values come from heap_value, which matches the plain free in their rows.
 */
#include "core/type_table.h"

#include <strings.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/key_values.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/out_of_memory.h"
#include "core/pointer_array.h"
#include "core/strings.h"

namespace {

// Prints the line and ends the process through abort(), for the dispatch failures
// whose end is an abort rather than exit code 1. The line is flushed first so that
// it is not lost with a buffered log file.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fatal_abort(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  MRQ_vprint_fatal(fmt, args);
  va_end(args);
  abort();
}

void *new_object() { return MRQ_Object_new(); }
void print_double_array(const void *a, FILE *fp) { MRQ_DoubleArray_fprint_v(const_cast<void *>(a), fp); }

// One past the highest id, MRQ_TYPE_ERROR (43). A higher new id needs a larger count, as is_named
// turns away ids from this value up.
constexpr int kTypeCount = 44;

constexpr MRQ_TypeInfo named(const char *name) { return {name, nullptr, nullptr, nullptr, nullptr, nullptr}; }

constexpr std::array<MRQ_TypeInfo, kTypeCount> make_table() {
  // Value-initialisation leaves type_name NULL in rows not set below, which is how is_named tells
  // a gap from a type.
  std::array<MRQ_TypeInfo, kTypeCount> t{};  // ids 19 to 38 stay unnamed
  // The delete that does nothing lets a value of id 0 go through MRQ_Type_delete, which aborts on
  // an empty slot.
  t[MRQ_TYPE_NULL] = {"NULL", nullptr, MRQ_Type_NULL_delete, nullptr, nullptr, nullptr};
  t[MRQ_TYPE_INT] = {
      "int", MRQ_Type_int_new, free, MRQ_Type_int_clone, MRQ_Type_int_new_str, MRQ_Type_int_fprint};
  t[MRQ_TYPE_UINT] = {"uint", nullptr, free, nullptr, nullptr, nullptr};
  t[MRQ_TYPE_FLOAT] = {"float", nullptr, free, nullptr, nullptr, nullptr};
  t[MRQ_TYPE_DOUBLE] = {"double",
                        MRQ_Type_double_new,
                        free,
                        MRQ_Type_double_clone,
                        MRQ_Type_double_new_str,
                        MRQ_Type_double_fprint};
  t[MRQ_TYPE_STRING] = {"string",
                        MRQ_Type_string_new,
                        free,
                        MRQ_Type_string_clone,
                        MRQ_Type_string_new_str,
                        MRQ_Type_string_fprint};
  t[MRQ_TYPE_CHAR] = {"char", nullptr, free, nullptr, nullptr, nullptr};
  t[MRQ_TYPE_Object] = {"Object", new_object, MRQ_Object_delete_v, nullptr, nullptr, nullptr};
  // Printing is the one operation in this row: MRQ_Type_delete aborts on it, so the owner must
  // free such a value by other means.
  t[MRQ_TYPE_Array] = {"Array", nullptr, nullptr, nullptr, nullptr, MRQ_Array_fprint_v};
  t[MRQ_TYPE_IntArray] = named("IntArray");
  t[MRQ_TYPE_DoubleArray] = {"DoubleArray", nullptr, MRQ_DoubleArray_delete_v,
                             nullptr,       nullptr, print_double_array};
  t[MRQ_TYPE_StrArray] = {"StrArray", nullptr, MRQ_StrArray_delete_v,
                          nullptr,    nullptr, MRQ_StrArray_fprint_v};
  t[MRQ_TYPE_KeyValues] = {"KeyValues", nullptr, MRQ_KeyValues_delete_v,
                           nullptr,     nullptr, MRQ_KeyValues_print_v};
  // Types of other subsystems: named here, their operations not in the table.
  t[MRQ_TYPE_Node] = named("Node");
  t[MRQ_TYPE_Edge] = named("Edge");
  t[MRQ_TYPE_Network] = named("Network");
  t[MRQ_TYPE_DataFrame] = named("DataFrame");
  t[MRQ_TYPE_CSMLObject] = named("CSMLObject");
  t[MRQ_TYPE_Data] = named("Data");
  t[MRQ_TYPE_Graph] = named("Graph");
  t[MRQ_TYPE_AdjGraph] = named("AdjGraph");
  t[MRQ_TYPE_CompleteGraph] = named("CompleteGraph");
  t[MRQ_TYPE_NONE] = named("NONE");
  t[MRQ_TYPE_ERROR] = named("ERROR");
  return t;
}

constexpr std::array<MRQ_TypeInfo, kTypeCount> MRQ_Type_db = make_table();

bool is_named(int id) { return id >= 0 && id < kTypeCount && MRQ_Type_db[id].type_name; }

// The row of a valid, named id; any other id ends with the MRQ_Type_name line.
const MRQ_TypeInfo &row(int id) {
  // Called for its check alone. An id that fails it ends with exit code 1, even in callers that
  // abort when an operation is missing.
  MRQ_Type_name(id);
  return MRQ_Type_db[id];
}

// T follows from the argument, so the literal decides the size: heap_value(0) makes an int,
// heap_value(0.0) a double. The block comes from malloc and must be released with free.
template <typename T>
void *heap_value(T v) {
  T *p = movra::allocated(static_cast<T *>(malloc(sizeof(T))));
  *p = v;
  return p;
}

}  // namespace

const char *MRQ_Type_name(int id) {
  if (!is_named(id)) MRQ_fatal("FATAL ERROR: MRQ_Type_name(): Unsupported type ID: %d\n", id);
  return MRQ_Type_db[id].type_name;
}

int MRQ_Type_get(const char *name) {
  struct Alias {
    const char *name;
    int id;
  };
  static constexpr Alias kAliases[] = {
      {"int", MRQ_TYPE_INT},
      {"integer", MRQ_TYPE_INT},
      {"uint", MRQ_TYPE_UINT},
      {"unsigned int", MRQ_TYPE_UINT},
      {"unsigned integer", MRQ_TYPE_UINT},
      {"float", MRQ_TYPE_FLOAT},
      {"double", MRQ_TYPE_DOUBLE},
      {"string", MRQ_TYPE_STRING},
      {"str", MRQ_TYPE_STRING},
      {"doublearray", MRQ_TYPE_DoubleArray},
  };
  // Only these spellings are found, not the table's names: "char" and "KeyValues" have rows but
  // give MRQ_TYPE_ERROR here. That id is itself a named row, so it passes is_named and fails
  // later, at an empty slot.
  for (const Alias &a : kAliases)
    if (strcasecmp(name, a.name) == 0) return a.id;
  return MRQ_TYPE_ERROR;
}

void *MRQ_Type_clone(const void *value, int id) {
  const MRQ_TypeInfo &r = row(id);
  if (!r.op_clone) MRQ_fatal("FATAL ERROR: MRQ_Type_clone(): Unsupported type: %s\n", r.type_name);
  return r.op_clone(value);
}

void MRQ_Type_delete(void *value, int id) {
  const MRQ_TypeInfo &r = row(id);
  if (!r.op_delete)
    fatal_abort("FATAL ERROR: MRQ_Type_delete(): Unsupported type ID given: %s (%d)\n", r.type_name, id);
  r.op_delete(value);
}

void MRQ_Type_fprint_value(const void *value, int id, FILE *fp) {
  const MRQ_TypeInfo &r = row(id);
  if (!r.op_fprint) MRQ_fatal("FATAL ERROR: MRQ_Type_fprint_value(): Unsupported type: %s\n", r.type_name);
  r.op_fprint(value, fp);
}

void *MRQ_Type_new_str(const char *text, int id) {
  if (!is_named(id) || !MRQ_Type_db[id].op_new_str)
    MRQ_fatal("FATAL ERROR: MRQ_Type_new_str(): Unsupported type ID: %d\n", id);
  return MRQ_Type_db[id].op_new_str(text);
}

void *MRQ_Type_from_str(int id, const char *text, void *dst, size_t dst_size) {
  switch (id) {
    case MRQ_TYPE_INT:
      // atoi gives 0 for text that does not start with a number, so "abc" and "0" have the same
      // result; atof below behaves alike.
      if (!dst) return heap_value(atoi(text));
      *static_cast<int *>(dst) = atoi(text);
      return dst;
    case MRQ_TYPE_DOUBLE:
      if (!dst) return heap_value(atof(text));
      *static_cast<double *>(dst) = atof(text);
      return dst;
    case MRQ_TYPE_STRING: {
      if (!dst) return MRQ_Str_copy(text);
      const size_t need = strlen(text) + 1;
      // need counts the NUL: "abc" takes 4 bytes, so a dst_size of 3 gives NULL. The default
      // dst_size of 0 refuses every text, so a caller passing dst for a string must pass its size
      // too.
      if (need > dst_size) return nullptr;
      memcpy(dst, text, need);
      return dst;
    }
    case MRQ_TYPE_DoubleArray:
      if (!dst) return MRQ_DoubleArray_new_str(text);
      MRQ_DoubleArray_set_str(static_cast<MRQ_DoubleArray *>(dst), text);
      return dst;
    default:
      fatal_abort("FATAL ERROR: MRQ_Type_from_str(): unsupported type id given: %s (%d)\n", MRQ_Type_name(id),
                  id);
  }
}

// The table is not consulted: KeyValues and DoubleArray have an empty op_clone slot, so
// MRQ_Type_clone ends the process for them while this function copies them.
void *MRQ_Type_duplicate(const void *value, int id) {
  switch (id) {
    case MRQ_TYPE_INT:
      return heap_value(*static_cast<const int *>(value));
    case MRQ_TYPE_DOUBLE:
      return heap_value(*static_cast<const double *>(value));
    case MRQ_TYPE_STRING:
      return MRQ_Str_copy(static_cast<const char *>(value));
    case MRQ_TYPE_KeyValues:
      return MRQ_KeyValues_clone(static_cast<const MRQ_KeyValues *>(value));
    case MRQ_TYPE_DoubleArray:
      return MRQ_DoubleArray_copy(static_cast<const MRQ_DoubleArray *>(value));
    default:
      fatal_abort("FATAL ERROR: MRQ_Type_duplicate(): unsupported value type: %d\n", id);
  }
}

char *MRQ_Type_to_str(const void *, int) { return nullptr; }

int MRQ_Type_double_cmp(const void *a, const void *b) {
  const double x = *static_cast<const double *>(a);
  const double y = *static_cast<const double *>(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

int MRQ_Type_compare(int id, const void *a, const void *b) {
  const MRQ_TypeInfo &r = row(id);
  if (id != MRQ_TYPE_DOUBLE)
    fatal_abort("FATAL ERROR: MRQ_Type_compare(): Unsupported type specified: %s (%d)\n", r.type_name, id);
  return MRQ_Type_double_cmp(a, b);
}

int MRQ_Type_compare_op(int id, int op, const void *a, const void *b) {
  // The type is checked before op is looked at. For 1.0 and 2.0, c is -1, so ops 1 and 2 give 1
  // and the others 0. With a NaN c is 0, so ops 0, 2 and 4 give 1.
  const int c = MRQ_Type_compare(id, a, b);
  switch (op) {
    case 0:
      return c == 0;
    case 1:
      return c < 0;
    case 2:
      return c <= 0;
    case 3:
      return c > 0;
    case 4:
      return c >= 0;
    default:
      fatal_abort("FATAL ERROR: MRQ_Type_compare_op(): Unsupported operator IDt specified: %d\n", op);
  }
}

void *MRQ_Type_int_new() { return heap_value(0); }
void *MRQ_Type_int_clone(const void *v) { return heap_value(*static_cast<const int *>(v)); }
void *MRQ_Type_int_new_str(const char *s) { return heap_value(atoi(s)); }
void MRQ_Type_int_fprint(const void *v, FILE *fp) { fprintf(fp, "%d", *static_cast<const int *>(v)); }
void *MRQ_Type_float_new() { return heap_value(0.0f); }
void *MRQ_Type_double_new() { return heap_value(0.0); }
void *MRQ_Type_double_clone(const void *v) { return heap_value(*static_cast<const double *>(v)); }
void *MRQ_Type_double_new_str(const char *s) { return heap_value(atof(s)); }
// Six decimals are printed, so 0.0000001 comes out as 0.000000, and reading the text back with
// MRQ_Type_double_new_str need not restore the value.
void MRQ_Type_double_fprint(const void *v, FILE *fp) { fprintf(fp, "%f", *static_cast<const double *>(v)); }
// The single zero byte is the NUL of an empty string; it leaves no room for text, so a longer
// value needs a new buffer.
void *MRQ_Type_string_new() { return calloc(1, 1); }
// A NULL value gives NULL, as in MRQ_Str_copy; the int and double clones read through the pointer
// and need a real value.
void *MRQ_Type_string_clone(const void *v) { return MRQ_Str_copy(static_cast<const char *>(v)); }
void *MRQ_Type_string_new_str(const char *s) { return MRQ_Str_copy(s); }
void MRQ_Type_string_fprint(const void *v, FILE *fp) { fprintf(fp, "%s", static_cast<const char *>(v)); }
void MRQ_Type_NULL_delete(void *) {}
