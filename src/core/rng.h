// The random-number object: a uniform and a normal stream with separate seeded
// states (uniform and normal draws never disturb each other), turned into
// uniform doubles on an interval, uniform integers on a range and random
// permutations; and two 16-bit sampling helpers that draw from it.
//
// MRQ_RNG_new starts both streams from seed 1, so an object that is never
// seeded still repeats its sequence from run to run. Local (no MPI); an object
// is for one thread at a time, since every draw advances its state.
#pragma once

#include "core/random_streams.h"

// ix_u and ix_n hold the seeds the two streams were last started from; the
// streams' states proper (twister and block position) live in uniform and
// normal, whose work areas are work_u and work_n.
struct MRQ_RNG {
  int ix_u;        // seed of the uniform stream
  double *work_u;  // work area of the uniform stream
  int nwork_u;     // its length (45000)
  int ix_n;        // seed of the normal stream
  double *work_n;  // work area of the normal stream
  int nwork_n;     // its length (100000)
  MRQ_RandomStream uniform;
  MRQ_RandomStream normal;
};

// New object seeded with 1; the caller frees it with MRQ_RNG_delete.
MRQ_RNG *MRQ_RNG_new();
// Frees the work areas and the record.
void MRQ_RNG_delete(MRQ_RNG *rng);
// ix_u = ix_n = seed; both streams start afresh from it.
void MRQ_RNG_set_seed(MRQ_RNG *rng, int seed);

// The draws write nothing for n <= 0.
// out[i] = lo + u * (hi - lo) for uniform u of [0, 1); lo for every value when hi <= lo.
void MRQ_RNG_uniform(MRQ_RNG *rng, double *out, int n, double lo, double hi);
// out[i] normal with that mean and standard deviation.
void MRQ_RNG_normal(MRQ_RNG *rng, double *out, int n, double mean, double sd);
// out[i] = lo + trunc(u * (hi - lo)): uniform on lo .. hi - 1; lo for every value
// when hi <= lo. n uniform draws whatever the range.
void MRQ_RNG_integer(MRQ_RNG *rng, int *out, int n, int lo, int hi);
// out[0 .. n-1] = a uniformly random permutation of 0 .. n - 1 (Fisher-Yates from
// the top: n - 1 single uniform draws, none for n <= 1).
void MRQ_RNG_perm(MRQ_RNG *rng, int *out, int n);

// As MRQ_Util_random_sample_ushort and MRQ_Util_random_sample_fix_ushort
// (core/util.h), each draw being MRQ_RNG_integer (rng, &v, 1, 0, n).
void MRQ_Util_random_sample_ushort_RNG(unsigned short n, int k, unsigned short *out, MRQ_RNG *rng);
void MRQ_Util_random_sample_fix_ushort_RNG(unsigned short n, int k, unsigned short *out, int m, MRQ_RNG *rng);
