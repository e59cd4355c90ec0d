// The load balancer's client side: the balancer record MRQ_DLB, the task space
// declared on it (an ordered list of value lists whose product is the set of
// tasks), the settling step that counts the tasks, the decoding of a task id into
// one index per entry, the task record every callback receives and the accessors
// through which a callback reads the values of its task.
//
// Calling order on every rank: MRQ_DLB_new; set_verbose, set_dryrun; the adders in
// the same order with the same sizes on all ranks (the data adders are collective);
// set_slave, set_data, set_buffer, set_reduce, optionally set_index_fp;
// MRQ_DLB_exec (engine.h); MRQ_DLB_total_task; MRQ_DLB_delete.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdio>

#include "balancer/buff.h"
#include "balancer/var_array.h"
#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

// Value kinds of the entries, and the set types that say where the values live.
constexpr int MRQ_DLB_TYPE_INT_RANGE = 1;
constexpr int MRQ_DLB_TYPE_IntArray = 2;
constexpr int MRQ_DLB_TYPE_DoubleArray = 3;
constexpr int MRQ_DLB_TYPE_VarArray = 4;
constexpr int MRQ_DLB_TYPE_FIX_ARRAY = 5;
// Parameter entry: every rank holds the list; nothing of it travels.
constexpr int MRQ_DLB_TYPE_PARAM = 6;
// Data entry: only the root's list counts; each task's value travels in its message.
constexpr int MRQ_DLB_TYPE_DATA = 7;

// A task space holds at most this many entries; entry positions are also the
// reduction levels 0 .. MRQ_DLB_MAX_LEVELS - 1.
constexpr int MRQ_DLB_MAX_LEVELS = 10;

struct MRQ_DLB;
struct MRQ_DLB_TableEntry;

// The task being run, as callbacks see it; one per computing thread (and one on
// the root for reductions), reused from task to task. idx[i] is the task's 0-based
// index in entry i; ptrs[i] is NULL for a parameter entry and, for a data entry,
// the address of the task's value inside the current task message. A callback must
// not keep idx or ptrs beyond its call.
struct MRQ_DLB_Task {
  MRQ_DLB *dlb;
  int id;
  int *idx;
  void **ptrs;
  int count;
};

// Runs one task on a computing thread; returns the address of its result bytes and
// stores their number in *result_size (0 = none). The bytes must stay valid until
// the same thread's next call.
typedef void *(*MRQ_DLB_slave_func)(MRQ_DLB_Task *task, void *data, void *work_buffer, int *result_size);
// Reduces one result at one level (reduce.h); returning 99 passes the result on to
// the level above, any other value ends the chain.
typedef int (*MRQ_DLB_reduce_func)(MRQ_DLB_Task *task, void *arg, void *result, int size);
// Optional hook run on the computing thread right after each slave call, inside the
// process's critical section.
typedef void (*MRQ_DLB_local_reduce_func)(MRQ_DLB_Task *task, void *data, void *work_buffer, int result_size,
                                          int local_count);
// Work-buffer factory, called by a computing thread before its first slave call
// (again while it returns NULL).
typedef void *(*MRQ_DLB_buffer_func)(int thread, void *data);
// Releases a thread's work buffer when the thread has no more tasks of the run;
// without one the buffer is the factory's to free.
typedef void (*MRQ_DLB_buffer_delete_func)(void *work_buffer, void *data);

// Value list of a range entry: the value of index i is from + i.
struct MRQ_DLB_IntRange {
  int from;
  int to;
};

// Value list of a fixed-size data entry: element i starts at ptr + i * elem_size.
struct MRQ_DLB_FixArray {
  void *ptr;
  size_t elem_size;
};

// One balancer run on one rank. The five per-entry lists (vtypes, arrays, nums,
// stypes, value_sizes) have one element per entry; datasets holds the positions of
// the data entries in ascending order. The balancer owns the record, its lists, the
// range and fixed-array records, the reduction table, the recycled entries and the
// copy buffers. The caller's IntArray, DoubleArray and VarArray lists, the block
// behind a fixed-array entry and the index stream stay the caller's and must
// outlive MRQ_DLB_exec.
struct MRQ_DLB {
  MPI_Comm comm;
  int root;
  int rank;
  int size;
  MRQ_IntArray *vtypes;
  MRQ_Array *arrays;
  MRQ_IntArray *nums;
  MRQ_IntArray *stypes;
  MRQ_IntArray *datasets;
  int total;
  MRQ_IntArray *value_sizes;
  int block;
  void *data;
  MRQ_DLB_buffer_func buffer_func;
  MRQ_DLB_buffer_delete_func buffer_delete_func;
  MRQ_DLB_slave_func slave_func;
  MRQ_DLB_reduce_func reduce_funcs[MRQ_DLB_MAX_LEVELS];
  MRQ_DLB_local_reduce_func local_reduce_func;
  int verbose;
  int dryrun;
  int local_count;
  MRQ_Array *hash;  // block of hash_size chains of MRQ_DLB_TableEntry pointers
  MRQ_Array *free_entries;
  void *copy_buffs[MRQ_DLB_MAX_LEVELS];
  int hash_size;
  int preset_sizes[MRQ_DLB_MAX_LEVELS];
  int start;
  int job_size;
  int real_start;
  FILE *index_fp;
};

// Record, configuration and queries. All local (no communication) unless said.
// MRQ_DLB_new queries rank and size of the world communicator; MPI must be running.
MRQ_DLB *MRQ_DLB_new();
void MRQ_DLB_delete(MRQ_DLB *d);
void MRQ_DLB_set_MPI_comm(MRQ_DLB *d, MPI_Comm c);
void MRQ_DLB_set_root(MRQ_DLB *d, int r);
int MRQ_DLB_is_root(const MRQ_DLB *d);
// Kept on the root only; the caller owns the stream, the balancer never flushes it.
void MRQ_DLB_set_index_fp(MRQ_DLB *d, FILE *fp);
void MRQ_DLB_set_slave(MRQ_DLB *d, MRQ_DLB_slave_func fn);
void MRQ_DLB_set_data(MRQ_DLB *d, void *data);
void MRQ_DLB_set_buffer(MRQ_DLB *d, MRQ_DLB_buffer_func fn);
void MRQ_DLB_set_buffer_delete(MRQ_DLB *d, MRQ_DLB_buffer_delete_func fn);
void MRQ_DLB_set_local_reduce(MRQ_DLB *d, MRQ_DLB_local_reduce_func fn);
// Below 0 only unconditional lines; 0 progress lines; 1 call traces; 2 accessor traces.
void MRQ_DLB_set_verbose(MRQ_DLB *d, int v);
void MRQ_DLB_set_dryrun(MRQ_DLB *d, int flag);
// One-process runs only: selects the 1-based job s of job_size tasks. With several
// processes it is an ERROR that ends the process.
void MRQ_DLB_set_start(MRQ_DLB *d, int s);
void MRQ_DLB_set_job_size(MRQ_DLB *d, int n);
int MRQ_DLB_get_MPI_size(const MRQ_DLB *d);
int MRQ_DLB_get_MPI_rank(const MRQ_DLB *d);
// -1 before settling, the task count afterwards (also after a dry run).
int MRQ_DLB_total_task(const MRQ_DLB *d);
// The product of the entry sizes, computed now; stores nothing. A negative entry
// size or a product that does not fit an int is a FATAL ERROR.
int MRQ_DLB_calc_total_task(const MRQ_DLB *d);

// Entry adders: each appends one entry. A task space holds at most
// MRQ_DLB_MAX_LEVELS entries (FATAL ERROR beyond). The parameter adders are local;
// the data adders are collective over comm (they broadcast the root's count), so
// every rank calls them at the same point; the other ranks' lists and counts are
// not used (they may pass NULL). Every rank must pass the same elem_size.
void MRQ_DLB_add_param_int_range(MRQ_DLB *d, int from, int to);
void MRQ_DLB_add_param_IntArray(MRQ_DLB *d, MRQ_IntArray *a);
void MRQ_DLB_add_param_DoubleArray(MRQ_DLB *d, MRQ_DoubleArray *a);
void MRQ_DLB_add_data_DoubleArray(MRQ_DLB *d, MRQ_DoubleArray *a);
void MRQ_DLB_add_data_VarArray(MRQ_DLB *d, MRQ_VarArray *v);
void MRQ_DLB_add_data(MRQ_DLB *d, void *ptr, int num, size_t elem_size);

// Settling (local; run by MRQ_DLB_exec on every rank): counts the tasks into total
// and prints the count line. Decoding: the last entry varies fastest.
void MRQ_DLB_settle_tasks(MRQ_DLB *d);
int MRQ_DLB_calc_index(const MRQ_DLB *d, int id, int pos);
void MRQ_DLB_calc_indexes(const MRQ_DLB *d, int id, int *idx);
// Skips the value of entry pos at b's read position; a value that would run past
// the end of the message is a FATAL ERROR.
void MRQ_DLB_proceed(const MRQ_DLB *d, MRQ_Buff *b, int pos);

// Task records: MRQ_DLB_Task_new sizes idx and ptrs to the current entries.
MRQ_DLB_Task *MRQ_DLB_Task_new(MRQ_DLB *d);
void MRQ_DLB_Task_delete(MRQ_DLB_Task *t);

// Task accessors, valid inside slave, local-reduce and reduce calls; an index
// out-parameter may be NULL. They run without a lock on the calling thread. Using
// an int or double accessor on an entry of another kind ends the job (FATAL ERROR,
// MPI_Abort); so does a data accessor on an entry of another kind.
int MRQ_DLB_get_index(const MRQ_DLB_Task *t, int pos);
int MRQ_DLB_get_int(const MRQ_DLB_Task *t, int pos);
int MRQ_DLB_get_int_index(const MRQ_DLB_Task *t, int pos, int *i);
double MRQ_DLB_get_double(const MRQ_DLB_Task *t, int pos);
double MRQ_DLB_get_double_index(const MRQ_DLB_Task *t, int pos, int *i);
// Copies the task's element of a variable-size data entry into out (the caller
// provides the room).
void MRQ_DLB_get_VarArray_elm(const MRQ_DLB_Task *t, int pos, void *out);
void MRQ_DLB_get_VarArray_elm_index(const MRQ_DLB_Task *t, int pos, void *out, int *i);
// Copies min(size, element size) bytes of the task's fixed-size element into out.
void MRQ_DLB_get_data(const MRQ_DLB_Task *t, int pos, int size, void *out);
void MRQ_DLB_get_data_index(const MRQ_DLB_Task *t, int pos, int size, void *out, int *i);
// *out = the element inside the task message (no copy, valid during the callback).
void MRQ_DLB_get_data_ptr_index(const MRQ_DLB_Task *t, int pos, int size, void **out, int *i);
int MRQ_DLB_get_task_id(const MRQ_DLB_Task *t);
int MRQ_DLB_get_task_count(const MRQ_DLB_Task *t);
int MRQ_DLB_get_task_proc_count(const MRQ_DLB_Task *t);
int MRQ_DLB_get_task_verbose(const MRQ_DLB_Task *t);
