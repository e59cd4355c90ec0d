// The "semlasso" method: one lasso regression per target gene on all samples.
#pragma once

struct Args;

// Runs the whole method over MPI_COMM_WORLD. Collective: every rank calls it
// with the same broadcast arguments; results go to the files the arguments name.
void movral1_sem_lasso(Args *a);
