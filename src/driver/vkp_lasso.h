// The "vkplasso" method: kernel-weighted lasso regressions of each target on
// the parents, the samples weighted by a Gaussian kernel over one modulator
// gene centred on one sample. A cross-validation run picks per (target,
// modulator) the bandwidth of least leave-one-out error into the selected-h
// table on rank 0; a final run with that table writes the coefficients.
#pragma once

struct Args;
struct MRQ_DLB_Task;

// Runs both balancer runs over MPI_COMM_WORLD. Collective: every rank calls it
// with the same broadcast arguments. Adds both runs' task counts to
// a->total_tasks; allocates a->selected_h on rank 0; closes the list file.
void movral1_vkp_lasso(Args *a);

// The balancer callbacks below receive as data the run record that movral1_vkp_lasso
// hands the balancer (the settings and the run's own state), not the Args.

// Cross-validation slave: the squared prediction error of the task's left-out
// sample, or with fix_cv_mui the sum over the samples divided by n, as one
// double in the Buffer's result block (*size = 8). Runs on a computing thread.
void *movral1_vkp_lasso_slave_cv(MRQ_DLB_Task *t, void *data, void *buffer, int *size);

// Level-1 reduce of the cross-validation run on the root: stores the chosen
// bandwidth (the double at result) in the selected-h table. Returns 0.
int movral1_vkp_lasso_reduce_cv(MRQ_DLB_Task *t, void *data, void *result, int size);

// Final slave: the regressions of the task's (target, modulators, samples)
// with the selected bandwidths; writes their list records inside the process's
// critical section. Returns the Buffer's result block {pos_y, pos_z,
// coefficients in column order}, (px + 2) doubles with B_prefix, else size 0.
void *movral1_vkp_lasso_slave_final(MRQ_DLB_Task *t, void *data, void *buffer, int *size);

// Level-1 reduce of the final run on the root (installed with B_prefix):
// stores one sample's coefficients by parent position in the target's B store
// row. Returns 0.
int movral1_vkp_lasso_reduce_final(MRQ_DLB_Task *t, void *data, void *result, int size);
