/*
 * Turns raw draws from two seeded streams into interval uniforms, bounded integers, permutations
 * and distinct 16-bit samples. Integers, permutations and samples feed on the uniform stream, so
 * each value they draw shifts what later uniform calls return; normal draws use the other stream
 * alone. Seeding hands the streams the work areas allocated at construction, so an object has to
 * come from the constructor.
 */
#include "core/rng.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/blas_lapack.h"
#include "core/log.h"
#include "core/sample_draws.h"

namespace {

constexpr int kUniformWork = 45000;
constexpr int kNormalWork = 100000;
// Stream numbers: one seed starts two unrelated sequences.
constexpr uint32_t kUniformStream = 0;
constexpr uint32_t kNormalStream = 1;

// aligned_alloc expects a size that is a multiple of the alignment. Both lengths are even, so n *
// 8 is a multiple of 16 (45000 * 8 = 22500 * 16); a new length must stay even.
double *new_work_area(int n) {
  // The twister writes its blocks with 16-byte vector stores.
  double *w = static_cast<double *>(aligned_alloc(16, static_cast<size_t>(n) * sizeof(double)));
  if (w == nullptr) MRQ_fatal("FATAL ERROR: MRQ_RNG_new(): memory allocation failure.\n");
  return w;
}

// x[0 .. n-1] *= alpha.
void scale(double *x, int n, double alpha) {
  const int one = 1;
  dscal_(&n, &alpha, x, &one);
}

// The width of [lo, hi), 0 for an empty or reversed range.
double width(double lo, double hi) { return hi > lo ? hi - lo : 0.0; }

}  // namespace

MRQ_RNG *MRQ_RNG_new() {
  MRQ_RNG *rng = static_cast<MRQ_RNG *>(calloc(1, sizeof(MRQ_RNG)));
  if (rng == nullptr) MRQ_fatal("FATAL ERROR: MRQ_RNG_new(): memory allocation failure.\n");
  rng->nwork_u = kUniformWork;
  rng->work_u = new_work_area(kUniformWork);
  rng->nwork_n = kNormalWork;
  rng->work_n = new_work_area(kNormalWork);
  // Seeding comes last because it passes both work areas and their lengths to the streams.
  MRQ_RNG_set_seed(rng, 1);
  return rng;
}

void MRQ_RNG_delete(MRQ_RNG *rng) {
  // The record holds the pointers to the work areas, so it is freed last.
  free(rng->work_u);
  free(rng->work_n);
  free(rng);
}

void MRQ_RNG_set_seed(MRQ_RNG *rng, int seed) {
  rng->ix_u = seed;
  rng->ix_n = seed;
  MRQ_RandomStream_init(&rng->uniform, seed, kUniformStream, rng->work_u, rng->nwork_u);
  MRQ_RandomStream_init(&rng->normal, seed, kNormalStream, rng->work_n, rng->nwork_n);
}

void MRQ_RNG_uniform(MRQ_RNG *rng, double *out, int n, double lo, double hi) {
  if (n <= 0) return;
  MRQ_RandomStream_uniform(&rng->uniform, out, n);
  scale(out, n, width(lo, hi));
  const double one = 1.0;
  const int zero_step = 0, unit_step = 1;
  // With step 0 over its input, daxpy adds the single value lo to every element: lo 2, hi 5 and u
  // 0.5 give 1.5, then 3.5.
  daxpy_(&n, &one, &lo, &zero_step, out, &unit_step);
}

void MRQ_RNG_normal(MRQ_RNG *rng, double *out, int n, double mean, double sd) {
  MRQ_RandomStream_normal(&rng->normal, mean, sd, out, n);
}

void MRQ_RNG_integer(MRQ_RNG *rng, int *out, int n, int lo, int hi) {
  if (n <= 0) return;
  std::unique_ptr<double, decltype(&free)> u(
      static_cast<double *>(malloc(static_cast<size_t>(n) * sizeof(double))), &free);
  if (u == nullptr) MRQ_fatal("FATAL ERROR: MRQ_RNG_integer(): memory allocation failure.\n");
  MRQ_RandomStream_uniform(&rng->uniform, u.get(), n);
  // hi - lo in double: an int difference can overflow. u < 1 keeps every
  // product below the width, so lo + trunc(...) stays inside lo .. hi - 1.
  scale(u.get(), n, width(lo, hi));
  // Truncating before lo is added keeps a negative range uniform: lo -3, hi 2 and u 0.5 give 2.5,
  // then 2, then -1.
  for (int i = 0; i < n; i++) out[i] = static_cast<int>(static_cast<int64_t>(u.get()[i]) + lo);
}

void MRQ_RNG_perm(MRQ_RNG *rng, int *out, int n) {
  for (int i = 0; i < n; i++) out[i] = i;
  for (int i = n - 1; i >= 1; i--) {
    double u;
    MRQ_RandomStream_uniform(&rng->uniform, &u, 1);
    // Scaling by i + 1 lets j equal i, so a value may stay in place: i 4 and u 0.5 give 2.5, and
    // places 4 and 2 swap.
    scale(&u, 1, static_cast<double>(i + 1));
    const int j = static_cast<int>(u);
    const int swapped = out[i];
    out[i] = out[j];
    out[j] = swapped;
  }
}

namespace {

// One value of 0 .. n - 1 from the object's uniform stream.
auto below_from(MRQ_RNG *rng) {
  return [rng](long n) {
    int v;
    MRQ_RNG_integer(rng, &v, 1, 0, static_cast<int>(n));
    return static_cast<long>(v);
  };
}

}  // namespace

void MRQ_Util_random_sample_ushort_RNG(unsigned short n, int k, unsigned short *out, MRQ_RNG *rng) {
  // k <= n keeps the redrawing finite: entry i finds at most i values taken, fewer than n.
  if (n < k || k <= 0) return;
  sample_draws::draw_distinct(n, k, out, 0, below_from(rng));
}

void MRQ_Util_random_sample_fix_ushort_RNG(unsigned short n, int k, unsigned short *out, int m,
                                           MRQ_RNG *rng) {
  // The caller fills out[0 .. m - 1] beforehand; the new values avoid those too.
  if (n < k || m >= k) return;
  sample_draws::draw_distinct(n, k, out, m, below_from(rng));
}
