// Seeded pseudo-random streams on the 19937-bit dSFMT twister: uniform numbers
// in [0, 1), and normal numbers by Marsaglia's polar method over the stream's
// own uniforms. The random-number object (core/rng.h) holds one stream of each
// kind; any code that needs a private, reproducible stream may hold its own.
//
// A stream draws its twister output in blocks into a work area that the owner
// provides. Local (no MPI); a stream is for one thread at a time.
#pragma once

#include <cstdint>

#include "core/dsfmt.h"

struct MRQ_RandomStream {
  dsfmt_t twister;
  double *block;   // the work area, filled by the twister block by block
  int block_size;  // doubles in block: even, at least dsfmt_get_min_array_size()
  int next;        // next unused value of block; block_size when it is used up
  double spare;    // the second value of the last polar pair
  int has_spare;   // 1 while spare is waiting to be handed out
};

// Starts s afresh from (seed, stream): two streams of one seed but of different
// stream numbers are unrelated sequences. block must hold block_size doubles and
// be aligned to 16 bytes; it stays the caller's.
void MRQ_RandomStream_init(MRQ_RandomStream *s, int seed, uint32_t stream, double *block, int block_size);

// out[0 .. n-1] = the next n uniform numbers of [0, 1); nothing for n <= 0.
void MRQ_RandomStream_uniform(MRQ_RandomStream *s, double *out, int n);

// out[0 .. n-1] = the next n numbers of the normal distribution of that mean
// and standard deviation (mean + sd * z for standard normal z); nothing for n <= 0.
void MRQ_RandomStream_normal(MRQ_RandomStream *s, double mean, double sd, double *out, int n);
