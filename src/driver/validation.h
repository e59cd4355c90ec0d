// The validation mode: checks a list file of blocks per (target, modulator)
// against a reference file written with the same gene lists and final samples.
#pragma once

struct Args;

// Compares the list file a->v2 with the reference a->v1 (within 0.001), prints
// every difference, the total and the verdict, then finalises MPI and ends the
// process with status 0 whatever the comparison found (1 when its log could
// not be written, as at the end of a run). Without a final sample
// list, or when a file cannot be opened on some rank, every rank ends with
// status 1. Collective: every rank runs it after the input broadcast, reading
// both files itself and printing to its own log.
[[noreturn]] void validate_results(Args *a);
