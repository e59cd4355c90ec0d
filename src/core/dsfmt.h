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

// The library is built with SSE2 and reads its state with aligned 16-byte
// loads: declaring the state with the SSE2 member makes every dsfmt_t (on the
// stack or inside a record) 16-byte aligned.
#if defined(__SSE2__) && !defined(HAVE_SSE2)
#define HAVE_SSE2 1
#endif

#include <dSFMT.h>

static_assert(alignof(dsfmt_t) >= 16, "dSFMT state must be 16-byte aligned");
