// The "vkplasso" method: kernel-weighted lasso regressions, bandwidths chosen
// by leave-one-out cross-validation, then the final coefficients.
#pragma once

struct Args;

// Runs the whole method over MPI_COMM_WORLD. Collective: every rank calls it
// with the same broadcast arguments; results go to the files the arguments name.
void movral1_vkp_lasso(Args *a);
