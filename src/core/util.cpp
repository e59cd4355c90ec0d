/*
 * Formats counts and time spans, splits jobs into blocks, draws random samples and sorts ints,
 * largely by calling the timer, sampling and array helpers. The job functions share one layout
 * with the longer blocks in front, so changing one of them means changing all three. Sampling and
 * permutation use random(), so a program that seeds it with srandom() can repeat their results.
 */
#include "core/util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/numeric_arrays.h"
#include "core/sample_draws.h"
#include "core/timer.h"

using sample_draws::draw_distinct;

namespace {

char MRQ_Util_buff[256];
uint32_t MRQ_Util_badrnd32_prev = 0;

// n must not be 0, as the remainder would be undefined.
long random_below(long n) { return random() % n; }

}  // namespace

void MRQ_Util_print_size_t_comma(FILE *fp, size_t v) {
  // Seven groups hold 21 digits, enough for the largest 64-bit value, which has 20.
  int groups[7];
  int count = 0;
  // Runs at least once so that 0 still yields a group. For 1234567 the groups are 567, 234, 1,
  // lowest first, hence the backward printing.
  do {
    groups[count++] = static_cast<int>(v % 1000);
    v /= 1000;
  } while (v > 0);
  fprintf(fp, "%d", groups[count - 1]);
  for (int g = count - 2; g >= 0; --g) fprintf(fp, ",%03d", groups[g]);
}

void MRQ_Util_print_int_comma(FILE *fp, int v) {
  // Widened before negation, because the magnitude of INT_MIN does not fit in an int.
  int64_t wide = v;
  if (wide < 0) fputc('-', fp);
  MRQ_Util_print_size_t_comma(fp, static_cast<size_t>(wide < 0 ? -wide : wide));
}

double MRQ_Util_timeval_span(const struct timeval *a, const struct timeval *b) {
  return MRQ_Timer_timeval_span(a, b);
}

void MRQ_Util_print_timeval_span(FILE *fp, const struct timeval *a, const struct timeval *b) {
  double s = MRQ_Util_timeval_span(a, b);
  // Whole seconds by truncation: rounding a whole number changes nothing.
  MRQ_Timer_print_DDHHMMSS_sec(fp, std::trunc(s));
  fputc('\n', fp);
  fprintf(fp, "%f\tsec in total.\n", s);
}

void MRQ_Util_sec_to_day_hour_min_sec(double s, int *day, int *hour, int *min, int *sec) {
  // Adding 0.5 before truncation rounds: 59.6 becomes 60, giving 1 minute and 0 seconds. The
  // rounded value must fit in an int.
  int n = static_cast<int>(s + 0.5);
  *day = n / 86400;
  *hour = (n / 3600) % 24;
  *min = (n / 60) % 60;
  *sec = n % 60;
}

void MRQ_Util_print_sec_in_day_hour_min_sec(FILE *fp, double s) {
  MRQ_Timer_print_DDHHMMSS_sec(fp, s);
  fputc('\n', fp);
}

char *MRQ_Util_get_svn_rev(const char *kw) {
  snprintf(MRQ_Util_buff, sizeof MRQ_Util_buff, "%s", kw);
  char *colon = strchr(MRQ_Util_buff, ':');
  if (!colon) {
    strcpy(MRQ_Util_buff, "-");
    return MRQ_Util_buff;
  }
  // The value runs from two characters after the ":" to two before the end;
  // a keyword too short for that gives the empty text.
  size_t length = strlen(MRQ_Util_buff);
  // "$Rev: 123 $" has 11 characters, so the cut falls at index 9, the space before the last "$",
  // and the value starts at index 6.
  char *end = MRQ_Util_buff + (length >= 2 ? length - 2 : 0);
  *end = '\0';
  char *value = colon + 2;
  return value <= end ? value : end;
}

void MRQ_Util_job_split(int n, int p, int rank, int *start, int *count) {
  if (p == 0) {
    if (start) *start = -1;
    *count = -1;
    return;
  }
  // For n = 10 and p = 4, q and r are both 2: the counts are 3, 3, 2, 2 and the starts 0, 3, 6, 8.
  int q = n / p;
  int r = n % p;
  *count = rank < r ? q + 1 : q;
  if (start) *start = MRQ_Util_job_start(q, r, rank);
}

int MRQ_Util_job_rank(int q, int r, int j) {
  // Treats all blocks as long ones; a result below r is therefore exact. With q = 2 and r = 2, job
  // 5 gives rank 1, while job 7 goes on to (7 - 2) / 2 = 2. When q is 0, each valid j is below r,
  // so the division by q is not reached.
  int in_long_blocks = j / (q + 1);
  return in_long_blocks < r ? in_long_blocks : (j - r) / q;
}

int MRQ_Util_job_start(int q, int r, int k) {
  if (r == 0) return q * k;
  // Past the long blocks the start is (q + 1) * r + q * (k - r), which reduces to q * k + r.
  return k < r ? (q + 1) * k : q * k + r;
}

void MRQ_Util_random_sample(int n, int k, int *out) {
  if (n < k || k <= 0) return;
  draw_distinct(n, k, out, 0, random_below);
}

void MRQ_Util_random_sample_ushort(unsigned short n, int k, unsigned short *out) {
  if (n < k || k <= 0) return;
  draw_distinct(n, k, out, 0, random_below);
}

void MRQ_Util_random_sample_fix(int n, int k, int *out, int m) {
  if (n < k || m >= k) return;
  draw_distinct(n, k, out, m, random_below);
}

void MRQ_Util_random_sample_fix_ushort(unsigned short n, int k, unsigned short *out, int m) {
  if (n < k || m >= k) return;
  draw_distinct(n, k, out, m, random_below);
}

void MRQ_Util_random_sample_set(const int *set, int n, int k, int *out) {
  if (n < k) return;
  // out holds positions first and the loop then replaces them by entries, so out must not overlap
  // set. Positions are distinct, so a value repeated in set can be drawn more than once.
  MRQ_Util_random_sample(n, k, out);
  for (int i = 0; i < k; ++i) out[i] = set[out[i]];
}

void MRQ_Util_random_perm(int *a, int n) {
  for (int i = 0; i < n; ++i) a[i] = i;
  for (int i = n - 1; i >= 1; --i) {
    // The range includes i itself, so an entry may stay in place; leaving it out would make some
    // permutations impossible.
    int j = static_cast<int>(random() % (i + 1));
    int swapped = a[i];
    a[i] = a[j];
    a[j] = swapped;
  }
}

void MRQ_Util_int_array_sort_asc(int *a, int n) {
  // The test also keeps a negative n from turning into a huge size_t.
  if (n > 1) qsort(a, static_cast<size_t>(n), sizeof(int), MRQ_Util_int_array_sort_asc_cmp);
}

void MRQ_Util_int_array_sort_dsc(int *a, int n) {
  if (n > 1) qsort(a, static_cast<size_t>(n), sizeof(int), MRQ_Util_int_array_sort_dec_cmp);
}

int MRQ_Util_int_array_sort_asc_cmp(const void *p, const void *q) { return MRQ_IntArray_cmp(p, q); }
// Swapping the arguments reverses the order.
int MRQ_Util_int_array_sort_dec_cmp(const void *p, const void *q) { return MRQ_IntArray_cmp(q, p); }

uint32_t MRQ_Util_badrnd32() {
  MRQ_Util_badrnd32_prev = 69069u * MRQ_Util_badrnd32_prev + 1234567u;
  return MRQ_Util_badrnd32_prev;
}

void MRQ_Util_badrnd32_seed(uint32_t s) { MRQ_Util_badrnd32_prev = s; }
