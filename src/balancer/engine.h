// Runs a declared task space. With one MPI process the OpenMP threads of the
// process take task ids from a shared counter and fold their results themselves;
// with several, rank 0 is a master on one thread that hands out task ids, receives
// results and runs every reduction, while every OpenMP thread of every other rank
// is a worker whose result message doubles as its request for the next task.
//
// Wire messages (MPI_BYTE on the balancer's communicator, native byte order):
// a task message (root -> worker thread, tag = thread number) is the int32 task id,
// then the task's value of every data entry in entry order (8 bytes for a double,
// an int32 length and its bytes for a variable-size element, elem_size bytes for a
// fixed-size element); id -1 is a 4-byte stop message. A result message (worker
// thread -> root, tag = thread number) is exactly the bytes the slave returned for
// the thread's previous task; with data entries a thread's first message is empty.
//
// Threads and locks: the process's one unnamed OpenMP critical section guards, on
// worker ranks, every MPI call (from the send of a result through the receive of
// the next task) and the balancer's lines; in one-process runs the reduce chain
// (the task counter is atomic there, and the per-task progress line is written
// outside the lock in one call). The slave and work-buffer callbacks run outside it.
#pragma once

#include "balancer/buff.h"
#include "balancer/task_space.h"

// Collective over the balancer's communicator: settles the space, then runs the
// dry run, the one-process run, the master or the worker, and returns when this
// rank's share is done (no barrier at the end). With several processes rank 0's
// thread count T is broadcast and every worker rank runs exactly T threads.
void MRQ_DLB_exec(MRQ_DLB *d);

// Builds the task message of id (a stop message for -1) in b. Local.
void MRQ_DLB_prepare_send_buff(MRQ_DLB *d, int id, MRQ_Buff *b);

// Decodes t's id into t's idx and points t's ptrs at the data values of the message
// in b, starting at b's read position (just after the id). The values must fill the
// rest of the message exactly; anything else is a FATAL ERROR. Local; the pointers
// stay valid until b is next cleared or refilled.
void MRQ_DLB_setup_task(MRQ_DLB *d, MRQ_DLB_Task *t, MRQ_Buff *b);

// The root's slot table: (size) rows of T ints; slot r * T + t holds the task last
// sent to thread t of rank r (-1 stopped or never given work, -2 nothing sent yet).
// Hands out the first tasks; the caller frees the table with free().
int *MRQ_DLB_prepare_master_table(MRQ_DLB *d, int T, int *next, int *finished);

// The three engines, called by MRQ_DLB_exec after settling: the root's dispatch
// loop, the worker ranks' parallel region and the one-process parallel region.
// T is the thread count every computing rank runs.
void MRQ_DLB_master(MRQ_DLB *d, int T);
void MRQ_DLB_slave(MRQ_DLB *d, int T);
void MRQ_DLB_single(MRQ_DLB *d);
