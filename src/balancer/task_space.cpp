/*
 * Builds a task space as an ordered list of value lists, counts the tasks as the product of the
 * list sizes, and turns a task id back into one index per entry. The adders fill parallel
 * per-entry lists whose shared position is the entry number; settling then fixes the total, the
 * job offset and the block size from them. Decoding needs those counts, and the accessors combine
 * a task's indexes with the local lists for parameter entries, or with pointers into the task
 * message for data entries. Impossible requests end the run through MRQ_fatal instead of returning
 * an error.
 */
#include "balancer/task_space.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "balancer/reduce.h"
#include "core/log.h"

using movra::log_at;
using movra::log_line;

namespace {

// The length of vtypes serves as the number of entries, so an entry counts as present once its
// kind has been appended.
size_t entry_count(const MRQ_DLB *d) { return MRQ_IntArray_size(d->vtypes); }

int kind_of(const MRQ_DLB *d, int pos) { return MRQ_IntArray_get(d->vtypes, pos); }

void append_int(MRQ_IntArray *a, int v) {
  if (!MRQ_IntArray_add(a, v)) MRQ_fatal("FATAL ERROR: MRQ_DLB: memory allocation failure.\n");
}

void append_ptr(MRQ_Array *a, void *p) {
  if (!MRQ_Array_add(a, p)) MRQ_fatal("FATAL ERROR: MRQ_DLB: memory allocation failure.\n");
}

// Counts are stored in int lists and broadcast as MPI_INT, so a longer list is refused here
// instead of being narrowed to a wrong count.
int count_as_int(size_t n, const char *adder) {
  if (n > static_cast<size_t>(INT_MAX))
    MRQ_fatal("FATAL ERROR: %s: a list of %zu values is more than a task space can count.\n", adder, n);
  return static_cast<int>(n);
}

// Appends one entry to the five per-entry lists (and its position to datasets for a
// data entry). A task space holds at most MRQ_DLB_MAX_LEVELS entries.
void append_entry(MRQ_DLB *d, int kind, void *list, int count, int stype, int value_size) {
  // The position is read before anything is appended, because appending to vtypes raises
  // entry_count. It is the index the new element gets in each per-entry list.
  const size_t pos = entry_count(d);
  if (pos >= static_cast<size_t>(MRQ_DLB_MAX_LEVELS))
    MRQ_fatal("FATAL ERROR: MRQ_DLB: a task space holds at most %d entries.\n", MRQ_DLB_MAX_LEVELS);
  // Positions are appended in rising order as entries are added, which keeps datasets sorted.
  if (stype == MRQ_DLB_TYPE_DATA) append_int(d->datasets, static_cast<int>(pos));
  append_int(d->vtypes, kind);
  append_ptr(d->arrays, list);
  append_int(d->nums, count);
  append_int(d->stypes, stype);
  append_int(d->value_sizes, value_size);
}

// The count of a data entry as the root sees it, given to every rank.
int broadcast_root_count(const MRQ_DLB *d, int root_count) {
  // Collective: each rank of comm has to arrive here, or the others wait. The argument is
  // overwritten on the other ranks, so what they passed in has no effect.
  MPI_Bcast(&root_count, 1, MPI_INT, d->root, d->comm);
  return root_count;
}

// A NULL list prints as an empty pair of braces, which lets the root register a data entry without
// a list.
void print_double_list(const char *adder, MRQ_DoubleArray *a) {
  FILE *out = movra::log_stream();
  fprintf(out, "%s: {", adder);
  if (a) MRQ_DoubleArray_fprint(a, out);
  fprintf(out, "}\n");
  fflush(out);
}

// Being noreturn, it lets an accessor's failing branch leave its value unset without a path that
// reads it.
[[noreturn]] void wrong_type(const char *accessor, int pos) {
  MRQ_fatal("FATAL ERROR: %s: Incorrect type requested for position = %d\n", accessor, pos);
}

bool valid_position(const MRQ_DLB *d, int pos) {
  return pos >= 0 && static_cast<size_t>(pos) < entry_count(d);
}

// The data value of entry pos, or NULL when pos names no data entry of that kind.
const void *data_value(const MRQ_DLB_Task *t, int pos, int kind) {
  // The position is checked first because kind_of and ptrs are indexed with it. A parameter entry
  // also ends in NULL here, since its ptrs element is NULL.
  if (!valid_position(t->dlb, pos) || kind_of(t->dlb, pos) != kind) return nullptr;
  return t->ptrs[pos];
}

[[noreturn]] void message_too_short(const MRQ_Buff *b, int pos, size_t need) {
  MRQ_fatal(
      "FATAL ERROR: MRQ_DLB_proceed(): the task message ends inside the value of entry %d. [size = %zu, read "
      "pos = %zu, value bytes = %zu]\n",
      pos, b->size, b->pos, need);
}

// Advances b's read position by n bytes of entry pos, which must lie in the message.
void skip_within(MRQ_Buff *b, int pos, size_t n) {
  // The first test keeps the unsigned subtraction from wrapping, and comparing with the bytes left
  // avoids the overflow that pos + n could have. With size 20 and pos 16, n = 4 passes and n = 8
  // is fatal.
  if (b->pos > b->size || b->size - b->pos < n) message_too_short(b, pos, n);
  MRQ_Buff_proceed(b, n);
}

}  // namespace

MRQ_DLB *MRQ_DLB_new() {
  // Zeroed memory matters: unset callbacks, copy buffers and the table pointers start as NULL, so
  // a record can be deleted before any of them is set.
  MRQ_DLB *d = static_cast<MRQ_DLB *>(calloc(1, sizeof(MRQ_DLB)));
  if (!d) MRQ_fatal("FATAL ERROR: MRQ_DLB_new(): memory allocation failure.\n");
  d->comm = MPI_COMM_WORLD;
  d->root = 0;
  MPI_Comm_rank(d->comm, &d->rank);
  MPI_Comm_size(d->comm, &d->size);
  d->vtypes = MRQ_IntArray_new();
  d->arrays = MRQ_Array_new();
  d->nums = MRQ_IntArray_new();
  d->stypes = MRQ_IntArray_new();
  d->datasets = MRQ_IntArray_new();
  d->value_sizes = MRQ_IntArray_new();
  if (!d->vtypes || !d->arrays || !d->nums || !d->stypes || !d->datasets || !d->value_sizes)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_new(): memory allocation failure.\n");
  // -1 marks total and block as not settled yet; for start and job_size it means that no job slice
  // was asked for.
  d->total = -1;
  d->block = -1;
  // Each level gets a function that ends the chain, so the chain can call a level the client never
  // set without testing for NULL.
  for (int level = 0; level < MRQ_DLB_MAX_LEVELS; level++) d->reduce_funcs[level] = MRQ_DLB_reduce_empty;
  d->start = -1;
  d->job_size = -1;
  d->real_start = 0;
  return d;
}

void MRQ_DLB_delete(MRQ_DLB *d) {
  if (!d) return;
  // This loop runs before the lists are deleted because it reads the kinds and pointers from them.
  // Only range and fixed-array records were allocated by the adders; lists of the other kinds
  // belong to the caller. A fixed-array entry added with a NULL block has no record, and free
  // accepts that.
  for (size_t pos = 0; pos < entry_count(d); pos++) {
    const int kind = kind_of(d, static_cast<int>(pos));
    if (kind == MRQ_DLB_TYPE_INT_RANGE || kind == MRQ_DLB_TYPE_FIX_ARRAY) free(MRQ_Array_get(d->arrays, pos));
  }
  MRQ_IntArray_delete(d->vtypes);
  MRQ_Array_delete(d->arrays);
  MRQ_IntArray_delete(d->nums);
  MRQ_IntArray_delete(d->stypes);
  MRQ_IntArray_delete(d->datasets);
  MRQ_IntArray_delete(d->value_sizes);
  // The table hangs off the record, so it has to go before the record itself is freed.
  MRQ_DLB_free_table(d);
  for (void *copy : d->copy_buffs) free(copy);
  free(d);
}

// Rank and size are read again because the root test, the data adders and set_start depend on
// them. Call it before any of those; results already derived from the old communicator are not
// revisited.
void MRQ_DLB_set_MPI_comm(MRQ_DLB *d, MPI_Comm c) {
  d->comm = c;
  MPI_Comm_rank(c, &d->rank);
  MPI_Comm_size(c, &d->size);
}

void MRQ_DLB_set_root(MRQ_DLB *d, int r) { d->root = r; }
int MRQ_DLB_is_root(const MRQ_DLB *d) { return d->rank == d->root ? 1 : 0; }

void MRQ_DLB_set_index_fp(MRQ_DLB *d, FILE *fp) {
  // The root test uses the rank and root in force at this moment, so communicator and root must be
  // set first. On other ranks the call leaves index_fp as it was.
  if (MRQ_DLB_is_root(d)) d->index_fp = fp;
}

void MRQ_DLB_set_slave(MRQ_DLB *d, MRQ_DLB_slave_func fn) { d->slave_func = fn; }
void MRQ_DLB_set_data(MRQ_DLB *d, void *data) { d->data = data; }
void MRQ_DLB_set_buffer(MRQ_DLB *d, MRQ_DLB_buffer_func fn) { d->buffer_func = fn; }
void MRQ_DLB_set_buffer_delete(MRQ_DLB *d, MRQ_DLB_buffer_delete_func fn) { d->buffer_delete_func = fn; }
void MRQ_DLB_set_local_reduce(MRQ_DLB *d, MRQ_DLB_local_reduce_func fn) { d->local_reduce_func = fn; }
void MRQ_DLB_set_verbose(MRQ_DLB *d, int v) { d->verbose = v; }
void MRQ_DLB_set_dryrun(MRQ_DLB *d, int flag) { d->dryrun = flag; }

void MRQ_DLB_set_start(MRQ_DLB *d, int s) {
  if (d->size != 1) MRQ_fatal("ERROR: DLB: MRQ_DLB_set_start() not suppoted with MPI.\n");
  d->start = s;
}

void MRQ_DLB_set_job_size(MRQ_DLB *d, int n) { d->job_size = n; }
int MRQ_DLB_get_MPI_size(const MRQ_DLB *d) { return d->size; }
int MRQ_DLB_get_MPI_rank(const MRQ_DLB *d) { return d->rank; }
int MRQ_DLB_total_task(const MRQ_DLB *d) { return d->total; }

// The product over no entries is 1, so an empty task space holds one task. Sizes 2, 3 and 4 give
// 24, and an entry of size 0 makes the total 0 wherever it stands.
int MRQ_DLB_calc_total_task(const MRQ_DLB *d) {
  // Every factor fits an int, so capping the running product just above INT_MAX
  // keeps it within 64 bits while a later empty entry can still make it 0.
  const int64_t cap = static_cast<int64_t>(INT_MAX) + 1;
  int64_t product = 1;
  for (size_t pos = 0; pos < entry_count(d); pos++) {
    const int count = MRQ_IntArray_get(d->nums, pos);
    if (count < 0)
      MRQ_fatal("FATAL ERROR: MRQ_DLB_calc_total_task(): entry %zu has a negative number of values (%d).\n",
                pos, count);
    product *= count;
    // With sizes 65536, 65536 and 0 the product reaches 2^32, is cut to 2^31, and then becomes 0,
    // a valid total. Testing for overflow inside the loop would refuse that space.
    if (product > cap) product = cap;
  }
  if (product > INT_MAX)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_calc_total_task(): the task space holds more than %d tasks.\n", INT_MAX);
  return static_cast<int>(product);
}

// Both ends are included: 3 .. 7 holds 5 values, 5 .. 4 holds none, and 5 .. 3 gives -1.
void MRQ_DLB_add_param_int_range(MRQ_DLB *d, int from, int to) {
  MRQ_DLB_IntRange *range = static_cast<MRQ_DLB_IntRange *>(malloc(sizeof(MRQ_DLB_IntRange)));
  if (!range) MRQ_fatal("FATAL ERROR: MRQ_DLB: memory allocation failure.\n");
  range->from = from;
  range->to = to;
  // to < from gives a count <= 0; a negative one is refused when the space is settled.
  int64_t count = static_cast<int64_t>(to) - from + 1;
  if (count > INT_MAX)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_add_param_int_range(): the range %d .. %d holds more than %d values.\n",
              from, to, INT_MAX);
  // The widest reversed range falls below INT_MIN, so the count is clamped to stay negative after
  // the narrowing instead of wrapping to a positive one.
  if (count < INT_MIN) count = INT_MIN;
  const int stored = static_cast<int>(count);
  append_entry(d, MRQ_DLB_TYPE_INT_RANGE, range, stored, MRQ_DLB_TYPE_PARAM, 4);
  log_at(d->verbose, 1, "MRQ_DLB_add_param_int_range(): %d .. %d (num=%d)\n", from, to, stored);
}

void MRQ_DLB_add_param_IntArray(MRQ_DLB *d, MRQ_IntArray *a) {
  const int count = count_as_int(MRQ_IntArray_size(a), "MRQ_DLB_add_param_IntArray()");
  append_entry(d, MRQ_DLB_TYPE_IntArray, a, count, MRQ_DLB_TYPE_PARAM, 4);
}

// The list is kept by pointer while its size is fixed in the entry now, so elements added to it
// later do not become tasks.
void MRQ_DLB_add_param_DoubleArray(MRQ_DLB *d, MRQ_DoubleArray *a) {
  const int count = count_as_int(MRQ_DoubleArray_size(a), "MRQ_DLB_add_param_DoubleArray()");
  append_entry(d, MRQ_DLB_TYPE_DoubleArray, a, count, MRQ_DLB_TYPE_PARAM, 8);
  if (d->verbose >= 1) print_double_list("MRQ_DLB_add_param_DoubleArray()", a);
}

void MRQ_DLB_add_data_DoubleArray(MRQ_DLB *d, MRQ_DoubleArray *a) {
  const bool root = MRQ_DLB_is_root(d);
  // Ranks other than the root contribute 0 and never look at their list, which may therefore be
  // NULL.
  const int mine = root && a ? count_as_int(MRQ_DoubleArray_size(a), "MRQ_DLB_add_data_DoubleArray()") : 0;
  const int count = broadcast_root_count(d, mine);
  append_entry(d, MRQ_DLB_TYPE_DoubleArray, a, count, MRQ_DLB_TYPE_DATA, 8);
  if (d->verbose < 1) return;
  if (root)
    print_double_list("MRQ_DLB_add_data_DoubleArray()", a);
  else
    log_at(d->verbose, 1, "MRQ_DLB_add_data_DoubleArray(): num = %d.\n", count);
}

void MRQ_DLB_add_data_VarArray(MRQ_DLB *d, MRQ_VarArray *v) {
  const int mine =
      MRQ_DLB_is_root(d) && v ? count_as_int(MRQ_VarArray_size(v), "MRQ_DLB_add_data_VarArray()") : 0;
  const int count = broadcast_root_count(d, mine);
  // The value size is -1 because elements differ in length; each one carries its own length in the
  // message.
  append_entry(d, MRQ_DLB_TYPE_VarArray, v, count, MRQ_DLB_TYPE_DATA, -1);
  log_at(d->verbose, 1, "MRQ_DLB_add_data_VarArray(): num = %d\n", count);
}

void MRQ_DLB_add_data(MRQ_DLB *d, void *ptr, int num, size_t elem_size) {
  // The element size is stored in an int list, on which skipping and copying a value rely.
  if (elem_size > static_cast<size_t>(INT_MAX))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_add_data(): elements of %zu bytes are too large for a task message.\n",
              elem_size);
  MRQ_DLB_FixArray *fixed = nullptr;
  if (ptr) {
    fixed = static_cast<MRQ_DLB_FixArray *>(malloc(sizeof(MRQ_DLB_FixArray)));
    if (!fixed) MRQ_fatal("FATAL ERROR: MRQ_DLB: memory allocation failure.\n");
    fixed->ptr = ptr;
    fixed->elem_size = elem_size;
  }
  // Here num goes out unchecked by this adder; a negative count from the root is refused when the
  // total is calculated.
  const int count = broadcast_root_count(d, num);
  append_entry(d, MRQ_DLB_TYPE_FIX_ARRAY, fixed, count, MRQ_DLB_TYPE_DATA, static_cast<int>(elem_size));
  log_at(d->verbose, 1, "MRQ_DLB_add_data(): num = %d\n", count);
}

// Runs once the entries are complete: the total and block are taken from the counts as they stand,
// and decoding uses the same counts.
void MRQ_DLB_settle_tasks(MRQ_DLB *d) {
  d->total = MRQ_DLB_calc_total_task(d);
  if (d->verbose >= 0) {
    FILE *out = movra::log_stream();
    fprintf(out, "DLB: ");
    for (size_t pos = 0; pos < entry_count(d); pos++)
      fprintf(out, pos == 0 ? "%d" : " x %d", MRQ_IntArray_get(d->nums, pos));
    fprintf(out, " = %d tasks registered.\n", d->total);
    fflush(out);
  }
  if (d->start != -1) {
    if (d->job_size == -1) d->job_size = 1;
    if (d->start < 1 || d->job_size < 1)
      MRQ_fatal(
          "FATAL ERROR: MRQ_DLB_settle_tasks(): job %d of size %d does not name a slice of the tasks.\n",
          d->start, d->job_size);
    // Jobs are 1-based and task ids 0-based. Job 3 of size 4 starts at id 8, and 10 tasks make 10
    // / 4 + 1 = 3 jobs. The multiplication is done in 64 bits so that a large offset is caught
    // instead of overflowing.
    const int64_t real_start = static_cast<int64_t>(d->job_size) * (d->start - 1);
    if (real_start > INT_MAX)
      MRQ_fatal("FATAL ERROR: MRQ_DLB_settle_tasks(): job %d of size %d starts beyond the task ids.\n",
                d->start, d->job_size);
    d->real_start = static_cast<int>(real_start);
    log_line("DLB: Start task ID offset specified: %d\n", d->start);
    log_line("DLB:   Job size = %d\n", d->job_size);
    log_line("DLB:   Total jobs = %d\n", d->total / d->job_size + (d->total % d->job_size != 0 ? 1 : 0));
    log_line("DLB:   Real start ID = %d\n", d->real_start);
  } else {
    // Without a start a job size has no meaning, so one set by the client is dropped.
    d->job_size = -1;
  }
  // The last entry varies fastest, so a block is a run of consecutive ids that differ only in
  // their last index. For 2 x 3 x 4 it is 4: ids 4 to 7 all have leading indexes 0 and 1.
  d->block = entry_count(d) == 0 ? 1 : MRQ_IntArray_get(d->nums, entry_count(d) - 1);
  if (d->block != 1) log_at(d->verbose, 0, "  (block size = %d)\n", d->block);
}

// Dividing by the sizes of all later entries removes their share of the id. For 2 x 3 x 4, id 17
// and pos 1: 17 / 4 = 4, and 4 % 3 = 1. The sizes used must not be 0, as they are divisors.
int MRQ_DLB_calc_index(const MRQ_DLB *d, int id, int pos) {
  for (int i = static_cast<int>(entry_count(d)) - 1; i > pos; i--) id /= MRQ_IntArray_get(d->nums, i);
  return id % MRQ_IntArray_get(d->nums, pos);
}

// Peels indexes off from the last entry to the first in one pass. For 2 x 3 x 4, id 17 gives 17 %
// 4 = 1, then 4 % 3 = 1, then 1 % 2 = 1. idx needs room for one int per entry.
void MRQ_DLB_calc_indexes(const MRQ_DLB *d, int id, int *idx) {
  const int *nums = d->nums->data;
  for (int i = static_cast<int>(entry_count(d)) - 1; i >= 0; i--) {
    idx[i] = id % nums[i];
    id /= nums[i];
  }
}

void MRQ_DLB_proceed(const MRQ_DLB *d, MRQ_Buff *b, int pos) {
  const int kind = kind_of(d, pos);
  switch (kind) {
    case 0:
    case MRQ_DLB_TYPE_INT_RANGE:
    case MRQ_DLB_TYPE_IntArray:
      skip_within(b, pos, 4);
      return;
    case MRQ_DLB_TYPE_DoubleArray:
      skip_within(b, pos, 8);
      return;
    case MRQ_DLB_TYPE_VarArray: {
      // The length must lie inside the message before it is read, and the skip has already moved
      // past it, hence the read at pos - 4. A value of length 10 advances the position by 14 bytes
      // in all.
      skip_within(b, pos, 4);
      int32_t length;
      memcpy(&length, b->data + b->pos - 4, sizeof length);
      // A negative length would turn into a huge size_t in the cast below, so it gets its own
      // error.
      if (length < 0)
        MRQ_fatal("FATAL ERROR: MRQ_DLB_proceed(): negative element size %d in the value of entry %d.\n",
                  length, pos);
      skip_within(b, pos, static_cast<size_t>(length));
      return;
    }
    case MRQ_DLB_TYPE_FIX_ARRAY:
      skip_within(b, pos, static_cast<size_t>(MRQ_IntArray_get(d->value_sizes, pos)));
      return;
    default:
      MRQ_fatal("FATAL ERROR: MRQ_DLB_get_type_size(): Unknown value type specified. [code=%d]\n", kind);
  }
}

MRQ_DLB_Task *MRQ_DLB_Task_new(MRQ_DLB *d) {
  const size_t n = entry_count(d);
  MRQ_DLB_Task *t = static_cast<MRQ_DLB_Task *>(calloc(1, sizeof(MRQ_DLB_Task)));
  if (!t) MRQ_fatal("FATAL ERROR: MRQ_DLB_Task_new(): memory allocation failure.\n");
  t->dlb = d;
  t->id = -1;
  // One spare element keeps the request above zero bytes for a space without entries, where calloc
  // may return NULL and look like a failure. The arrays do not grow, so a record must be made
  // after the last adder.
  t->idx = static_cast<int *>(calloc(n + 1, sizeof(int)));
  t->ptrs = static_cast<void **>(calloc(n + 1, sizeof(void *)));
  if (!t->idx || !t->ptrs) MRQ_fatal("FATAL ERROR: MRQ_DLB_Task_new(): memory allocation failure.\n");
  t->count = 0;
  return t;
}

void MRQ_DLB_Task_delete(MRQ_DLB_Task *t) {
  if (!t) return;
  free(t->idx);
  free(t->ptrs);
  free(t);
}

// pos indexes idx directly, so it must name an existing entry; the kind of the entry does not
// matter.
int MRQ_DLB_get_index(const MRQ_DLB_Task *t, int pos) { return t->idx[pos]; }

int MRQ_DLB_get_int(const MRQ_DLB_Task *t, int pos) { return MRQ_DLB_get_int_index(t, pos, nullptr); }

int MRQ_DLB_get_int_index(const MRQ_DLB_Task *t, int pos, int *i) {
  const MRQ_DLB *d = t->dlb;
  log_at(d->verbose, 2, "MRQ_DLB_get_int() called. [pos=%d]\n", pos);
  // A non-NULL pointer marks a value that came with the message, so the int accessors serve
  // parameter entries alone. The position is tested first because it indexes ptrs.
  if (!valid_position(d, pos) || t->ptrs[pos] != nullptr) wrong_type("MRQ_DLB_get_int()", pos);
  const int index = t->idx[pos];
  int value;
  switch (kind_of(d, pos)) {
    case MRQ_DLB_TYPE_IntArray:
      value = MRQ_IntArray_get(static_cast<const MRQ_IntArray *>(MRQ_Array_get(d->arrays, pos)), index);
      log_at(d->verbose, 1, "MRQ_DLB_get_int(): type=IntArray (param), idx=%d.\n", index);
      break;
    case MRQ_DLB_TYPE_INT_RANGE:
      // A range stores no values: for 3 .. 7, index 2 gives 5.
      value = static_cast<const MRQ_DLB_IntRange *>(MRQ_Array_get(d->arrays, pos))->from + index;
      log_at(d->verbose, 1, "MRQ_DLB_get_int(): type=INT_RANGE (param), idx=%d.\n", index);
      break;
    default:
      wrong_type("MRQ_DLB_get_int()", pos);
  }
  if (i) *i = index;
  return value;
}

double MRQ_DLB_get_double(const MRQ_DLB_Task *t, int pos) {
  return MRQ_DLB_get_double_index(t, pos, nullptr);
}

double MRQ_DLB_get_double_index(const MRQ_DLB_Task *t, int pos, int *i) {
  const MRQ_DLB *d = t->dlb;
  log_at(d->verbose, 2, "MRQ_DLB_get_double() called.\n");
  if (!valid_position(d, pos) || kind_of(d, pos) != MRQ_DLB_TYPE_DoubleArray)
    wrong_type("MRQ_DLB_get_double()", pos);
  const int index = t->idx[pos];
  double value;
  // The pointer decides the source: NULL means a parameter, read from this rank's own list,
  // otherwise the value lies in the task message.
  if (t->ptrs[pos] == nullptr) {
    value = MRQ_DoubleArray_get(static_cast<const MRQ_DoubleArray *>(MRQ_Array_get(d->arrays, pos)), index);
    log_at(d->verbose, 1, "MRQ_DLB_get_double(): type=DoubleArray (param), idx=%d.\n", index);
  } else {
    // Copied bytewise because a value inside a packed message need not be aligned for a double.
    memcpy(&value, t->ptrs[pos], sizeof value);
    log_at(d->verbose, 1, "MRQ_DLB_get_double(): type=DoubleArray (data), idx=%d.\n", index);
  }
  if (i) *i = index;
  return value;
}

void MRQ_DLB_get_VarArray_elm(const MRQ_DLB_Task *t, int pos, void *out) {
  MRQ_DLB_get_VarArray_elm_index(t, pos, out, nullptr);
}

void MRQ_DLB_get_VarArray_elm_index(const MRQ_DLB_Task *t, int pos, void *out, int *i) {
  const unsigned char *value = static_cast<const unsigned char *>(data_value(t, pos, MRQ_DLB_TYPE_VarArray));
  if (!value) wrong_type("MRQ_DLB_get_VarArray_elm()", pos);
  int32_t length;
  memcpy(&length, value, sizeof length);
  // Only the bytes after the 4-byte length are copied. An element of length 0 leaves out
  // untouched, and the caller is not told the length.
  if (length > 0) memcpy(out, value + sizeof length, static_cast<size_t>(length));
  log_at(t->dlb->verbose, 1, "MRQ_DLB_get_VarArray_elm(): type=VarArray (data), idx=%d, num=%d.\n",
         t->idx[pos], length);
  if (i) *i = t->idx[pos];
}

void MRQ_DLB_get_data(const MRQ_DLB_Task *t, int pos, int size, void *out) {
  MRQ_DLB_get_data_index(t, pos, size, out, nullptr);
}

void MRQ_DLB_get_data_index(const MRQ_DLB_Task *t, int pos, int size, void *out, int *i) {
  const void *value = data_value(t, pos, MRQ_DLB_TYPE_FIX_ARRAY);
  if (!value) wrong_type("MRQ_DLB_get_data()", pos);
  const int elem_size = MRQ_IntArray_get(t->dlb->value_sizes, pos);
  // The smaller size wins, so neither the element nor out is overrun: size 16 with 4-byte elements
  // copies 4, and size 2 copies 2. A negative size copies nothing, and bytes of out beyond the
  // copy keep their content.
  const int n = size < 0 ? 0 : (size < elem_size ? size : elem_size);
  if (n > 0) memcpy(out, value, static_cast<size_t>(n));
  log_at(t->dlb->verbose, 1, "MRQ_DLB_get_data(): type=FIX_ARRAY (data), idx=%d.\n", t->idx[pos]);
  if (i) *i = t->idx[pos];
}

void MRQ_DLB_get_data_ptr_index(const MRQ_DLB_Task *t, int pos, int size, void **out, int *i) {
  (void)size;
  // The result points into the task message itself, so writing through it changes the message, and
  // it may be unaligned for the client's type.
  const void *value = data_value(t, pos, MRQ_DLB_TYPE_FIX_ARRAY);
  if (!value) wrong_type("MRQ_DLB_get_data_ptr()", pos);
  *out = const_cast<void *>(value);
  log_at(t->dlb->verbose, 1, "MRQ_DLB_get_data_ptr(): type=FIX_ARRAY (data), idx=%d.\n", t->idx[pos]);
  if (i) *i = t->idx[pos];
}

int MRQ_DLB_get_task_id(const MRQ_DLB_Task *t) { return t->id; }
int MRQ_DLB_get_task_count(const MRQ_DLB_Task *t) { return t->count; }
// Read from the balancer, so task records sharing one balancer see the same number, whereas the
// task count above belongs to the single record.
int MRQ_DLB_get_task_proc_count(const MRQ_DLB_Task *t) { return t->dlb->local_count; }
int MRQ_DLB_get_task_verbose(const MRQ_DLB_Task *t) { return t->dlb->verbose; }
