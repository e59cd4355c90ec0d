// The "semlasso" method: one unweighted lasso regression per target gene over
// all samples, its coefficients written to the list files and, on rank 0,
// gathered into the B store for the coefficient-matrix files.
#pragma once

struct Args;
struct MRQ_DLB_Task;

// Runs the whole method over MPI_COMM_WORLD. Collective: every rank calls it
// with the same broadcast arguments. Adds the run's task count to
// a->total_tasks. The list file, when one is asked for, stays open.
void movral1_sem_lasso(Args *a);

// The balancer callbacks below receive as data the run record that movral1_sem_lasso
// hands the balancer (the settings and the run's own state), not the Args.

// Balancer slave: the regression of the task's target in the thread's Buffer.
// Returns the Buffer's result block {pos_y, coefficients in column order},
// (px + 1) doubles when the B store is to be filled, else size 0. Runs on a
// computing thread; takes the process's critical section for its list lines.
void *movral1_sem_lasso_slave(MRQ_DLB_Task *t, void *data, void *buffer, int *size);

// Level-0 reduce on the root: stores one target's coefficients by parent
// position in its B store row (0.0 at the target's own position). Returns 0.
// Runs one result at a time, as the balancer guarantees.
int movral1_sem_lasso_reduce(MRQ_DLB_Task *t, void *data, void *result, int size);
