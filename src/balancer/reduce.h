// Level-by-level reduction of task results. Entry positions are the reduction
// levels: a result first meets the function of the last entry, and a level that
// returns 99 passes its value on to the level before it. Besides the client's own
// functions there are preset reductions over doubles that keep a running state per
// group of tasks sharing their leading indexes and pass a value up once the group
// is complete.
//
// Everything here runs on one thread at a time where results are gathered: the
// root's dispatching thread with several processes, or, in a one-process run, the
// computing thread holding the process's critical section. Nothing here locks.
#pragma once

#include <cstddef>

#include "balancer/buff.h"
#include "balancer/task_space.h"
#include "core/numeric_arrays.h"

// One group being reduced: its leading indexes (length = its level), the preset's
// running state in native layout (empty for a new group) and the values received.
struct MRQ_DLB_TableEntry {
  MRQ_IntArray *key;
  MRQ_Buff *buff;
  int count;
};

// Installs fn at level (0 .. MRQ_DLB_MAX_LEVELS - 1, FATAL ERROR otherwise). A
// preset is recognised by identity and gets its result size and, where it passes
// up more bytes than it reads, a 16-byte copy buffer; any other function is the
// client's and is called with the client data. Local.
void MRQ_DLB_set_reduce(MRQ_DLB *d, int level, MRQ_DLB_reduce_func fn);

// Runs the chain from the deepest level up on one result of size bytes (which may
// be rewritten in place); the task has been decoded beforehand. Returns 0.
int MRQ_DLB_reduce(MRQ_DLB *d, MRQ_DLB_Task *task, void *data, void *result, int size);

// The default of every level: returns 0, ending the chain.
int MRQ_DLB_reduce_empty(MRQ_DLB_Task *task, void *arg, void *result, int size);

// Finds the entry of the group key[0 .. level-1], or makes one (recycled when
// possible) at the end of its chain; also gives its chain and its place there.
MRQ_DLB_TableEntry *MRQ_DLB_search_table(MRQ_DLB *d, const int *key, int level, size_t *bucket,
                                         int *chain_pos);

// Presets (arg is the address of the int level). The PARAM presets read the task's
// value of entry level, which must be a double list; MAXLOC takes its index.
int MRQ_DLB_REDUCE_DOUBLE_SUM(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MEAN(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MAX(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MAXLOC(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MAXPARAM(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MINPARAM(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL(MRQ_DLB_Task *task, void *arg, void *result, int size);
int MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL(MRQ_DLB_Task *task, void *arg, void *result, int size);

// The reduction table's life, used by the engine and MRQ_DLB_delete: make_table
// (re)makes hash_size empty chains and an empty recycled list; warn_incomplete
// reports, with a WARNING per level, the groups still open when a run ends;
// free_table frees the chains, every entry and the recycled list.
void MRQ_DLB_make_table(MRQ_DLB *d, int hash_size);
void MRQ_DLB_warn_incomplete(const MRQ_DLB *d);
void MRQ_DLB_free_table(MRQ_DLB *d);
