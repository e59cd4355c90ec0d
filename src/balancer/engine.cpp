/*
 * Runs a farm of numbered tasks, spread over MPI worker ranks or, with one process, over the local
 * OpenMP threads. MRQ_DLB_exec settles the task list and picks the mode. Rank 0 hands out ids
 * together with the data values they need and folds the returned bytes with MRQ_DLB_reduce, while
 * worker threads turn ids into results through the slave function. Master and workers share no
 * memory, so they must agree on the thread count, the entries and the first-task rule. In both
 * modes MRQ_DLB_prepare_send_buff writes a task's values and MRQ_DLB_setup_task points the task
 * record at them.
 */
#include "balancer/engine.h"

#include <omp.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "balancer/reduce.h"
#include "core/log.h"
#include "core/out_of_memory.h"
#include "core/timer.h"

using movra::log_at;
using movra::log_line;
using movra::log_stream;

namespace {

// Does three jobs: the id in a stop message, the slot state of a thread that has finished, and the
// value of the master's next id once the tasks have run out.
constexpr int kStop = -1;
// Slot state of a running thread that holds no task yet. It must differ from kStop, or sender_slot
// would reject that thread's first request.
constexpr int kNothingSent = -2;
// Width of the id that MRQ_Buff_add_int puts at the front of a task message; the values start
// right behind it.
constexpr size_t kIdBytes = 4;
constexpr int kSingleHashSize = 10;
constexpr int kMaxHashSize = 1 << 20;

// Selects the starting protocol: with data entries a thread must ask for its first task, without
// them it derives the id itself. The entries must therefore be registered alike on the root and
// the workers.
bool has_data_entries(const MRQ_DLB *d) { return MRQ_IntArray_size(d->datasets) > 0; }

[[noreturn]] void no_slave() { MRQ_fatal("FATAL ERROR: MRQ_DLB_exec(): Slave function not set.\n"); }

// Rank 0's thread count, which every worker rank runs and the master's slot table
// and the first-task rule count with.
int broadcast_thread_count(const MRQ_DLB *d) {
  // The broadcast is collective, so the ranks of d->comm must all get here before any task message
  // flows. A worker's own OpenMP setting is overwritten by the root's value.
  int threads = omp_get_max_threads();
  MPI_Bcast(&threads, 1, MPI_INT, d->root, d->comm);
  return threads;
}

// A NULL result with size 0 is valid and means the task returns nothing. The check runs before the
// size reaches MPI_Send or a reduction.
void check_result(int id, const void *result, int size) {
  if (size < 0)
    MRQ_fatal(
        "FATAL ERROR: MRQ_DLB: the slave function returned a result of negative size %d. [task id = %d]\n",
        size, id);
  if (size > 0 && !result)
    MRQ_fatal(
        "FATAL ERROR: MRQ_DLB: the slave function returned no result bytes for size %d. [task id = %d]\n",
        size, id);
}

// The id at the start of a received task message: a task of the space, or -1 in a
// stop message of exactly 4 bytes.
int read_task_id(const MRQ_DLB *d, MRQ_Buff *b) {
  if (MRQ_Buff_size(b) < kIdBytes)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_slave(): a task message of %zu bytes holds no task id.\n",
              MRQ_Buff_size(b));
  // Leaves the read position behind the id, where MRQ_DLB_setup_task expects it. Length alone does
  // not mark a stop message: a task without data entries also takes 4 bytes, so the id decides.
  const int id = MRQ_Buff_read_int(b);
  if (id == kStop && MRQ_Buff_size(b) != kIdBytes)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_slave(): a stop message of %zu bytes.\n", MRQ_Buff_size(b));
  if (id != kStop && (id < 0 || id >= d->total))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_slave(): received task id %d outside 0 .. %d.\n", id, d->total - 1);
  return id;
}

// The slot of the worker thread a message came from; a message from anything but
// a worker thread that is still running ends the job.
int *sender_slot(const MRQ_DLB *d, int *slots, int T, int src, int tag) {
  // The range tests come first because they guard the index in the last one. With T = 4, thread 1
  // of rank 2 owns slot 2 x 4 + 1 = 9.
  if (src < 1 || src >= d->size || tag < 0 || tag >= T || slots[src * T + tag] == kStop)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_master(): unexpected message from rank %d with tag %d.\n", src, tag);
  return &slots[src * T + tag];
}

// Needs task->idx filled by MRQ_DLB_setup_task. Indexes are written counting from 1, so index 0
// appears as 1.
void write_index_line(const MRQ_DLB *d, const MRQ_DLB_Task *task, int src, int tag) {
  fprintf(d->index_fp, "%d\t%d", src, tag);
  for (size_t pos = 0; pos < MRQ_IntArray_size(d->vtypes); pos++)
    fprintf(d->index_fp, "\t%d", task->idx[pos] + 1);
  fprintf(d->index_fp, "\n");
}

[[noreturn]] void no_values(int pos) {
  MRQ_fatal("FATAL ERROR: MRQ_DLB_prepare_send_buff(): data entry %d has no values on this rank.\n", pos);
}

// Appends one value in the layout that MRQ_DLB_setup_task later walks: a double as its bare bytes,
// a fixed-size element as elem_size bytes, a variable element as an int length followed by its
// bytes. A variable element of 5 bytes thus takes 9.
void append_data_value(MRQ_DLB *d, int ordinal, int pos, int index, MRQ_Buff *b) {
  const void *list = MRQ_Array_get(d->arrays, static_cast<size_t>(pos));
  switch (MRQ_IntArray_get(d->vtypes, static_cast<size_t>(pos))) {
    case MRQ_DLB_TYPE_DoubleArray:
      log_at(d->verbose, 1, "  i = %d : MRQ_DLB_TYPE_DoubleArray\n", ordinal);
      if (!list) no_values(pos);
      MRQ_Buff_add_double(b, static_cast<const MRQ_DoubleArray *>(list)->data[index]);
      return;
    case MRQ_DLB_TYPE_VarArray: {
      log_at(d->verbose, 1, "  i = %d : MRQ_DLB_TYPE_VarArray\n", ordinal);
      if (!list) no_values(pos);
      const MRQ_VarArray *v = static_cast<const MRQ_VarArray *>(list);
      const size_t length = MRQ_VarArray_get_size(v, static_cast<size_t>(index));
      // The length prefix is an int, so a longer element could not be described to the receiver.
      if (length > static_cast<size_t>(INT_MAX))
        MRQ_fatal(
            "FATAL ERROR: MRQ_DLB_prepare_send_buff(): element %d of entry %d is too large (%zu bytes).\n",
            index, pos, length);
      log_at(d->verbose, 1, "              size = %d\n", static_cast<int>(length));
      MRQ_Buff_add_int(b, static_cast<int>(length));
      MRQ_Buff_add(b, MRQ_VarArray_get_ptr(v, static_cast<size_t>(index)), length);
      return;
    }
    case MRQ_DLB_TYPE_FIX_ARRAY: {
      log_at(d->verbose, 1, "  i = %d : MRQ_DLB_TYPE_FIX_ARRAY\n", ordinal);
      if (!list) no_values(pos);
      const MRQ_DLB_FixArray *fixed = static_cast<const MRQ_DLB_FixArray *>(list);
      const unsigned char *base = static_cast<const unsigned char *>(fixed->ptr);
      MRQ_Buff_add(b, base + static_cast<size_t>(index) * fixed->elem_size, fixed->elem_size);
      return;
    }
    default:
      MRQ_fatal("FATAL ERROR: MRQ_DLB_prepare_send_buff(): Unsupported type detected.\n");
  }
}

// Line printed after each task of a worker thread (under the lock).
void print_task_time(double seconds) {
  FILE *out = log_stream();
  fprintf(out, "Single time: ");
  MRQ_Timer_print_DDHHMMSS_sec(out, seconds);
  fprintf(out, "\nX-DLB-SINGLE-TIME:\t%f\n", seconds);
  fflush(out);
}

// A thread's work buffer, once the thread has no more tasks of the run: its last
// result has been reduced or sent.
void release_work_buffer(const MRQ_DLB *d, void *work) {
  // A result may live inside the work buffer, which is why it must not go earlier. A thread that
  // never got a task has work == NULL and nothing to release.
  if (work && d->buffer_delete_func) d->buffer_delete_func(work, d->data);
}

// Closing lines of a worker thread (under the lock).
void print_thread_summary(int thread, int count, MRQ_Timer *comm_timer) {
  FILE *out = log_stream();
  fprintf(out, "DLB:{%d} All the tasks are finished.  [total tasks = %d]\n", thread, count);
  fflush(out);
  const double total = MRQ_Timer_get(comm_timer);
  fprintf(out, "Single Communication time{%d}: ", thread);
  MRQ_Timer_print_DDHHMMSS_sec(out, total);
  fprintf(out, "\nX-DLB-SINGLE-COMM-TIME:\t%f\n", total);
  // A thread that never exchanged a message has no laps: its average is 0.
  const double average = comm_timer->laps > 0 ? MRQ_Timer_get_avg_lap(comm_timer) : 0.0;
  fprintf(out, "Single Communication Average time{%d}: ", thread);
  fflush(out);
  MRQ_Timer_print_DDHHMMSS_sec(out, average);
  fprintf(out, "\nX-DLB-SINGLE-COMM-AVG-TIME:\t%f\n", average);
  fflush(out);
}

}  // namespace

void MRQ_DLB_exec(MRQ_DLB *d) {
  log_at(d->verbose, 1, "MRQ_DLB_exec() called.\n");
  // Comes before the choice of mode, so a dry run settles its tasks too but calls no slave
  // function.
  MRQ_DLB_settle_tasks(d);
  if (d->dryrun != 0) {
    log_line("DLB: DRY RUN.\n");
  } else if (d->size == 1) {
    if (!d->slave_func) no_slave();
    MRQ_DLB_single(d);
  } else {
    // Worker numbering is built on this: row 0 of the slot table belongs to the root, senders
    // count from rank 1, and first tasks are derived from rank - 1.
    if (d->root != 0)
      MRQ_fatal(
          "FATAL ERROR: MRQ_DLB_exec(): the root must be rank 0 when several processes run. [root = %d]\n",
          d->root);
    const int T = broadcast_thread_count(d);
    if (MRQ_DLB_is_root(d)) {
      MRQ_DLB_master(d, T);
    } else {
      // Checked on the workers alone, since the master never calls the slave function.
      if (!d->slave_func) no_slave();
      MRQ_DLB_slave(d, T);
    }
  }
  log_at(d->verbose, 1, "DLB: MRQ_DLB_exec() finished.\n");
}

// Builds the id followed by the task's data values; parameter entries send nothing, as the
// receiver recomputes their indexes from the id. One double entry gives 4 + 8 = 12 bytes, a stop
// message 4. Values go out in the order of d->datasets, which must be ascending entry positions
// because MRQ_DLB_setup_task reads them in entry order.
void MRQ_DLB_prepare_send_buff(MRQ_DLB *d, int id, MRQ_Buff *b) {
  const size_t data_entries = MRQ_IntArray_size(d->datasets);
  log_at(d->verbose, 1, "MRQ_DLB_prepare_send_buff(id=%d)\n         |dlb->datasets| = %zu\n", id,
         data_entries);
  MRQ_Buff_clear(b);
  MRQ_Buff_add_int(b, id);
  if (id != kStop) {
    for (size_t i = 0; i < data_entries; i++) {
      const int pos = MRQ_IntArray_get(d->datasets, i);
      append_data_value(d, static_cast<int>(i), pos, MRQ_DLB_calc_index(d, id, pos), b);
    }
  }
  log_at(d->verbose, 1, "MRQ_DLB_prepare_send_buff(): buff size = %zu.\n", MRQ_Buff_size(b));
}

// Expects t->id set and b positioned just behind the id. The pointers stored in t->ptrs lead into
// b's own bytes, so they hold only until b is refilled or grows. For a variable-size entry the
// pointer is at the length prefix, not at the first content byte.
void MRQ_DLB_setup_task(MRQ_DLB *d, MRQ_DLB_Task *t, MRQ_Buff *b) {
  log_at(d->verbose, 1, "MRQ_DLB_setup_task() called [id = %d].\n", t->id);
  MRQ_DLB_calc_indexes(d, t->id, t->idx);
  const size_t entries = MRQ_IntArray_size(d->vtypes);
  for (size_t i = 0; i < entries; i++) {
    switch (MRQ_IntArray_get(d->stypes, i)) {
      case MRQ_DLB_TYPE_PARAM:
        t->ptrs[i] = nullptr;
        log_at(d->verbose, 1, "  i = %zu, stype == MRQ_DLB_TYPE_PARAM.\n", i);
        break;
      case MRQ_DLB_TYPE_DATA:
        t->ptrs[i] = MRQ_Buff_ptr(b);
        log_at(d->verbose, 1, "  i = %zu, stype == MRQ_DLB_TYPE_DATA.\n    read pos (before) = %zu\n", i,
               MRQ_Buff_get_pos(b));
        MRQ_DLB_proceed(d, b, static_cast<int>(i));
        log_at(d->verbose, 1, "    read pos (after) = %zu\n", MRQ_Buff_get_pos(b));
        break;
      default:
        MRQ_fatal("FATAL ERROR: MRQ_DLB_slave(): Unknown set type detected.\n");
    }
  }
  // Catches a disagreement between sender and receiver about the entries, whether the message is
  // too long or too short.
  if (MRQ_Buff_get_pos(b) != MRQ_Buff_size(b))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_setup_task(): the message of task %d holds %zu bytes, its values %zu.\n",
              t->id, MRQ_Buff_size(b), MRQ_Buff_get_pos(b));
}

// Returns size x T slots, to be freed by the caller, each holding the task its thread is working
// on. *finished is written only when there are no more tasks than worker threads, so the caller
// must set it to 0 first. Example without data entries, 3 ranks, T = 4, 5 tasks: slots 4 to 8 get
// ids 0 to 4, slots 9 to 11 get kStop, *next is -1 and *finished is 8 - 5 = 3.
int *MRQ_DLB_prepare_master_table(MRQ_DLB *d, int T, int *next, int *finished) {
  const size_t slot_count = static_cast<size_t>(d->size) * static_cast<size_t>(T);
  int *slots = static_cast<int *>(malloc(slot_count * sizeof(int)));
  if (!slots) MRQ_fatal("FATAL ERROR: MRQ_DLB_prepare_master_table(): memory allocation failure.\n");
  for (int t = 0; t < T; t++) slots[t] = kStop;  // row 0 is the root itself
  if (has_data_entries(d)) {
    // Here even surplus threads send a request and are told to stop, so *finished stays untouched,
    // also with 0 tasks.
    for (size_t s = static_cast<size_t>(T); s < slot_count; s++) slots[s] = kNothingSent;
    *next = d->total > 0 ? 0 : kStop;
    return slots;
  }
  // Without data entries thread t of rank r starts with task (r - 1) x T + t unasked.
  int given = 0;
  for (size_t s = static_cast<size_t>(T); s < slot_count; s++) slots[s] = given < d->total ? given++ : kStop;
  *next = given;
  // Threads left without a first task stop without sending a message. They must be counted as
  // finished now, or the master would wait for them forever.
  if (d->total <= given) {
    *next = kStop;
    *finished = (d->size - 1) * T - d->total;
  }
  return slots;
}

void MRQ_DLB_master(MRQ_DLB *d, int T) {
  log_at(d->verbose, 1, "MRQ_DLB_master() called.\n");
  log_at(d->verbose, 0, "DLB: MPI size = %d\nDLB: Max threads = %d\n", d->size, T);
  const int64_t worker_threads = static_cast<int64_t>(d->size - 1) * T;
  // Finished threads and first tasks are counted in int, hence the limit on a product formed in 64
  // bits.
  if (worker_threads > INT_MAX) MRQ_fatal("FATAL ERROR: MRQ_DLB_master(): too many worker threads.\n");
  int next = kStop;
  int finished = 0;
  int *slots = MRQ_DLB_prepare_master_table(d, T, &next, &finished);
  log_at(d->verbose, 0, "DLB: Started waiting and dispatching tasks.\n");

  MRQ_DLB_Task *task = MRQ_DLB_Task_new(d);
  MRQ_Buff *send = movra::allocated(MRQ_Buff_new());
  MRQ_Buff *recv = movra::allocated(MRQ_Buff_new());
  // Twice the last entry's size, capped: a last entry of a billion values must not
  // ask for a billion chains up front.
  const int64_t hash_size = 2 * static_cast<int64_t>(d->block);
  // Doubling in 64 bits keeps a large block from overflowing. A block of 300 gives 600 chains, one
  // of 600000 would give 1200000 and is cut to 1048576.
  MRQ_DLB_make_table(d, hash_size > kMaxHashSize ? kMaxHashSize : static_cast<int>(hash_size));
  log_at(d->verbose, 1, "DLB: reduction hash table size = %d\n", d->hash_size);

  while (finished < worker_threads) {
    log_at(d->verbose, 1, "DLB: Waiting a request from slaves.\n");
    MPI_Status status;
    // The probe reveals sender, tag and length before the receive, so the buffer can be sized
    // exactly. Receiving with the probed rank and tag, not with wildcards, makes sure the same
    // message is taken.
    MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, d->comm, &status);
    const int src = status.MPI_SOURCE;
    const int tag = status.MPI_TAG;
    int *slot = sender_slot(d, slots, T, src, tag);
    int bytes = 0;
    MPI_Get_count(&status, MPI_BYTE, &bytes);
    MRQ_Buff_set_size(recv, static_cast<size_t>(bytes));
    MPI_Recv(recv->data, bytes, MPI_BYTE, src, tag, d->comm, MPI_STATUS_IGNORE);

    // Reply first, so the worker computes while the master folds the result.
    const int id = *slot;
    const int sent = next;
    log_at(d->verbose, 1,
           "DLB: Request/result received [Rank=%d, Tag=%d, ID=%d].\nDLB: Sending a task [ID=%d]...\n", src,
           tag, id, sent);
    MRQ_DLB_prepare_send_buff(d, sent, send);
    *slot = sent;
    MRQ_Buff_MPI_Send(send, src, tag, d->comm);
    if (sent >= 0)
      log_at(d->verbose, 0, "DLB: Result/request received [Rank=%d, Tag=%d, ID=%d]. Dispatched [ID=%d/%d].\n",
             src, tag, id, sent, d->total);
    else
      log_at(d->verbose, 0, "DLB: Result/request recevied [Rank=%d, Tag=%d, ID=%d]. Tell finished [%d/%d].\n",
             src, tag, id, finished + 1, static_cast<int>(worker_threads));

    // A first request carries no result and has id -2, so it is skipped. Otherwise the finished
    // task's message is built again, because the reduction gets a task record with indexes and
    // value pointers. Reusing send is possible since the blocking MPI_Send has returned.
    if (id >= 0) {
      MRQ_DLB_prepare_send_buff(d, id, send);
      MRQ_Buff_set_pos(send, kIdBytes);
      task->id = id;
      MRQ_DLB_setup_task(d, task, send);
      MRQ_DLB_reduce(d, task, d->data, recv->data, bytes);
      if (d->index_fp) write_index_line(d, task, src, tag);
    }
    if (sent >= 0) {
      // With 10 tasks, sending id 9 turns next into kStop, and later requests are answered with a
      // stop message.
      next = sent + 1 == d->total ? kStop : sent + 1;
    } else {
      finished += 1;
    }
  }
  log_at(d->verbose, 0, "DLB: All the tasks are finished.\n");
  MRQ_DLB_warn_incomplete(d);
  free(slots);
  MRQ_DLB_Task_delete(task);
  MRQ_Buff_delete(send);
  MRQ_Buff_delete(recv);
}

// Each thread loops over getting an id, computing, and keeping the result until its next exchange,
// where the result doubles as the request for more work. Its thread number is the MPI tag that
// tells the master which slot to use.
void MRQ_DLB_slave(MRQ_DLB *d, int T) {
  log_at(d->verbose, 1, "MRQ_DLB_slave() called. [max_threads = %d]\n", T);
  const bool first_task_unasked = !has_data_entries(d);
  int local_counter = 0;
  // Stops the runtime from choosing a smaller team. The master waits for T threads per rank, so a
  // smaller team ends the job below.
  omp_set_dynamic(0);
#pragma omp parallel num_threads(T)
  {
    if (omp_get_num_threads() != T) {
#pragma omp critical
      MRQ_fatal("FATAL ERROR: MRQ_DLB_slave(): rank %d runs %d threads, the root counts with %d.\n", d->rank,
                omp_get_num_threads(), T);
    }
    const int t = omp_get_thread_num();
    MRQ_DLB_Task *task = MRQ_DLB_Task_new(d);
    MRQ_Timer *task_timer = movra::allocated(MRQ_Timer_new());
    MRQ_Timer *comm_timer = movra::allocated(MRQ_Timer_new());
    MRQ_Buff *buff = movra::allocated(MRQ_Buff_new());
    void *work = nullptr;
    void *result = nullptr;
    int result_size = 0;
    bool first = true;
    if (d->verbose >= 1) {
#pragma omp critical
      log_at(d->verbose, 1, "MRQ_DLB_slave(): thread id = %d\n", t);
    }
    for (;;) {
      // Started before the exchange, so the printed single time includes waiting for the task as
      // well as computing it.
      MRQ_Timer_clear_start(task_timer);
      int id;
      if (first && first_task_unasked) {
        // Must match the numbering in MRQ_DLB_prepare_master_table: with T = 4, thread 1 of rank 2
        // takes task 1 x 4 + 1 = 5. The cleared buffer satisfies the length check in
        // MRQ_DLB_setup_task, as there are no values to read.
        const int64_t mine = static_cast<int64_t>(d->rank - 1) * T + t;
        id = mine < d->total ? static_cast<int>(mine) : kStop;
        MRQ_Buff_clear(buff);
        if (d->verbose >= 1) {
#pragma omp critical
          log_at(d->verbose, 1, "DLB:{%d} task id = %d. (first task without send/recv)\n", t, id);
        }
      } else {
        if (d->verbose >= 1) {
#pragma omp critical
          log_at(d->verbose, 1, "DLB:{%d} Sending the result and receiving a task. [size = %d]\n", t,
                 result_size);
        }
        // Started outside the lock, so communication time also covers waiting for other threads'
        // exchanges.
        MRQ_Timer_start(comm_timer);
#pragma omp critical
        {
          // One lock spans send and receive, so a single thread at a time is inside MPI and no
          // other receive can slip between the probe and the receive in MRQ_Buff_MPI_Recv. The
          // first request sends NULL with size 0.
          MPI_Send(result, result_size, MPI_BYTE, d->root, t, d->comm);
          MRQ_Buff_MPI_Recv(buff, d->root, t, d->comm);
          log_at(d->verbose, 1, "DLB:{%d} Received buffer size = %zu\n", t, MRQ_Buff_size(buff));
        }
        MRQ_Timer_stop(comm_timer);
        id = read_task_id(d, buff);
        if (d->verbose >= 1) {
#pragma omp critical
          log_at(d->verbose, 1, "DLB:{%d} Task received. [task id = %d]\n", t, id);
        }
      }
      first = false;
      if (id == kStop) break;

      task->id = id;
      MRQ_DLB_setup_task(d, task, buff);
      if (d->verbose >= 1) {
#pragma omp critical
        log_at(d->verbose, 1, "DLB:{%d} Calling the slave function. [id=%d]\n", t, id);
      }
      // Created on the first task, so a thread that is stopped straight away never allocates one.
      if (!work && d->buffer_func) work = d->buffer_func(t, d->data);
      // The result is sent on the next pass of the loop, so its bytes must stay valid after the
      // slave function returns.
      result = d->slave_func(task, d->data, work, &result_size);
      check_result(id, result, result_size);
      if (d->verbose >= 1) {
#pragma omp critical
        log_at(d->verbose, 1, "DLB:{%d} The slave funtion finished.\n", t);
      }
      if (d->local_reduce_func) {
#pragma omp critical
        {
          // The count is drawn under the lock, so it numbers tasks 0, 1, 2 and so on in the order
          // they reach this point, not by task id.
          const int c = local_counter++;
          d->local_reduce_func(task, d->data, work, result_size, c);
          d->local_count += 1;
        }
      }
      task->count += 1;
      if (d->verbose >= 0) {
#pragma omp critical
        print_task_time(MRQ_Timer_get(task_timer));
      }
    }
    if (d->verbose >= 0) {
#pragma omp critical
      print_thread_summary(t, task->count, comm_timer);
    }
    release_work_buffer(d, work);
#pragma omp barrier
    MRQ_DLB_Task_delete(task);
    MRQ_Timer_delete(task_timer);
    MRQ_Timer_delete(comm_timer);
    MRQ_Buff_delete(buff);
  }
  log_at(d->verbose, 1, "DLB: MRQ_DLB_slave() finished.\n");
}

// Does the work of master and workers in one process: threads draw ids from a shared counter and
// reduce their own results, without any messages.
void MRQ_DLB_single(MRQ_DLB *d) {
  const int T = omp_get_max_threads();
  log_at(d->verbose, 1, "MRQ_DLB_single() called. [max_threads = %d]\n", T);
  int64_t next_id = d->real_start;
  int local_counter = 0;
  // A job_size of -1 runs through to the last task. Otherwise the range is clipped: start 100 and
  // job_size 50 end at 150, or at 120 when there are 120 tasks.
  const int64_t end = d->job_size != -1 && static_cast<int64_t>(d->real_start) + d->job_size < d->total
                          ? static_cast<int64_t>(d->real_start) + d->job_size
                          : d->total;
  MRQ_DLB_make_table(d, kSingleHashSize);
  log_at(d->verbose, 1, "DLB: reduction hash table size = %d\n", d->hash_size);
  omp_set_dynamic(0);
#pragma omp parallel num_threads(T)
  {
    const int t = omp_get_thread_num();
    MRQ_DLB_Task *task = MRQ_DLB_Task_new(d);
    MRQ_Buff *buff = movra::allocated(MRQ_Buff_new());
    void *work = nullptr;
    if (d->verbose >= 1) {
#pragma omp critical
      log_at(d->verbose, 1, "MRQ_DLB_single(): thread id = %d\n", t);
    }
    for (;;) {
      // The id draw and the progress line stay off the lock: the reduce and the slaves'
      // list writes share it, and a lock held across a flush (or by a thread the host
      // deschedules meanwhile) stalls every thread. One call writes the whole line, and
      // the stream's own lock keeps it whole.
      int64_t taken;
#pragma omp atomic capture
      taken = next_id++;
      // Every thread draws one id at or past the end before it leaves, so the counter overshoots
      // by up to T; 64 bits leave room for that.
      if (taken >= end) break;
      const int id = static_cast<int>(taken);
      log_at(d->verbose, 0, "DLB:{%d} Performing the slave routine. [id=%d/total=%d]\n", t, id, d->total);
      // Nothing is sent, but using the message layout gives the slave function the same kind of
      // pointers as on a worker rank.
      MRQ_DLB_prepare_send_buff(d, id, buff);
      MRQ_Buff_set_pos(buff, kIdBytes);
      task->id = id;
      MRQ_DLB_setup_task(d, task, buff);
      if (!work && d->buffer_func) work = d->buffer_func(t, d->data);
      int result_size = 0;
      void *result = d->slave_func(task, d->data, work, &result_size);
      check_result(id, result, result_size);
      if (d->local_reduce_func) {
#pragma omp critical
        {
          const int c = local_counter++;
          d->local_reduce_func(task, d->data, work, result_size, c);
        }
      }
      task->count += 1;
#pragma omp critical
      // Reductions share state in d, so threads take turns here. The result is consumed before the
      // thread's next task can overwrite its work buffer.
      MRQ_DLB_reduce(d, task, d->data, result, result_size);
    }
    release_work_buffer(d, work);
#pragma omp barrier
    MRQ_DLB_Task_delete(task);
    MRQ_Buff_delete(buff);
  }
  MRQ_DLB_warn_incomplete(d);
}
