// The one entry point to the dSFMT library (double-precision SIMD-oriented Fast
// Mersenne Twister), built with period exponent 19937. Include this header, never
// <dSFMT.h> directly, so that every user sees the same DSFMT_MEXP.
//
// A dsfmt_t state is used by one thread at a time.
#pragma once

#ifndef DSFMT_MEXP
#define DSFMT_MEXP 19937
#endif
#if DSFMT_MEXP != 19937
#error "dSFMT must be built with period exponent 19937"
#endif

#include <dSFMT.h>
