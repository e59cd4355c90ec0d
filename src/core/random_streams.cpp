/*
 * Turns blocks of twister output into uniform and normal numbers. Normal numbers are built from
 * the stream's own uniform numbers, so both kinds advance one sequence. MRQ_RandomStream_init must
 * run first, because it seeds the twister and marks the block as used up.
 */
#include "core/random_streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double next_uniform(MRQ_RandomStream *s) {
  double u;
  MRQ_RandomStream_uniform(s, &u, 1);
  return u;
}

// Marsaglia's polar method: a point uniform in the unit disc gives two
// independent standard normal numbers; the second is kept for the next call.
double next_standard_normal(MRQ_RandomStream *s) {
  if (s->has_spare) {
    s->has_spare = 0;
    return s->spare;
  }
  double x, y, r;
  // A point outside the disc is drawn again, and so is r = 0, for which the logarithm and the
  // division have no finite result.
  do {
    x = 2.0 * next_uniform(s) - 1.0;
    y = 2.0 * next_uniform(s) - 1.0;
    r = x * x + y * y;
  } while (r >= 1.0 || r == 0.0);
  const double f = std::sqrt(-2.0 * std::log(r) / r);
  s->spare = y * f;
  s->has_spare = 1;
  return x * f;
}

}  // namespace

void MRQ_RandomStream_init(MRQ_RandomStream *s, int seed, uint32_t stream, double *block, int block_size) {
  uint32_t key[2] = {static_cast<uint32_t>(seed), stream};
  dsfmt_init_by_array(&s->twister, key, 2);
  s->block = block;
  s->block_size = block_size;
  s->next = block_size;
  s->spare = 0.0;
  s->has_spare = 0;
}

void MRQ_RandomStream_uniform(MRQ_RandomStream *s, double *out, int n) {
  while (n > 0) {
    if (s->next == s->block_size) {
      dsfmt_fill_array_close_open(&s->twister, s->block, s->block_size);
      s->next = 0;
    }
    // With block_size 400, next 398 and n = 5, this pass copies 2 values, and the next one refills
    // the block and copies 3.
    const int take = std::min(n, s->block_size - s->next);
    memcpy(out, s->block + s->next, static_cast<size_t>(take) * sizeof(double));
    s->next += take;
    out += take;
    n -= take;
  }
}

void MRQ_RandomStream_normal(MRQ_RandomStream *s, double mean, double sd, double *out, int n) {
  for (int i = 0; i < n; i++) out[i] = mean + sd * next_standard_normal(s);
}
