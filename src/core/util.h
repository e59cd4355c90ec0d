// Small utilities: thousands-separator and time-span printers, the revision
// keyword, block splitting of jobs over ranks, random sampling and permutations
// on the standard library's random(), int sorting and a tiny linear
// congruential generator.
//
// All functions are local (no MPI). The printers are thread-safe as far as the
// stream is. MRQ_Util_get_svn_rev, the random-selection functions (random()'s
// state) and the MRQ_Util_badrnd32 pair (its process-wide state) are for one
// thread at a time.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// v with "," between groups of three digits, e.g. 1,234,567; no newline.
void MRQ_Util_print_size_t_comma(FILE *fp, size_t v);
// The same for an int, "-" first when negative (-2,147,483,648 for INT_MIN).
void MRQ_Util_print_int_comma(FILE *fp, int v);

// Seconds from a to b.
double MRQ_Util_timeval_span(const struct timeval *a, const struct timeval *b);
// The span from a to b, truncated to whole seconds, as
// "%d day %02d hour %02d min %02d sec\n", then "%f\tsec in total.\n".
void MRQ_Util_print_timeval_span(FILE *fp, const struct timeval *a, const struct timeval *b);
// s rounded to the nearest whole second, split into days, hours, minutes, seconds.
void MRQ_Util_sec_to_day_hour_min_sec(double s, int *day, int *hour, int *min, int *sec);
// s rounded to the nearest whole second as "%d day %02d hour %02d min %02d sec\n".
void MRQ_Util_print_sec_in_day_hour_min_sec(FILE *fp, double s);

// The value of a revision keyword: "$Rev: 123 $" gives "123"; a text without ":"
// gives "-"; a keyword too short to hold a value gives "". Only the first 255
// characters of kw are read. The result lives in a static buffer until the next
// call.
char *MRQ_Util_get_svn_rev(const char *kw);

// n jobs over p ranks in contiguous blocks, the first n mod p ranks holding one
// job more: rank's first job and job count. p = 0 gives -1 and -1. start may be
// NULL.
void MRQ_Util_job_split(int n, int p, int rank, int *start, int *count);
// The rank holding job j (j < n) of a split with q = n / p, r = n mod p.
int MRQ_Util_job_rank(int q, int r, int j);
// The first job of rank k of a split with q = n / p, r = n mod p.
int MRQ_Util_job_start(int q, int r, int k);

// k distinct values of 0 .. n - 1 into out[0 .. k - 1], drawn with random();
// nothing when n < k or k <= 0.
void MRQ_Util_random_sample(int n, int k, int *out);
void MRQ_Util_random_sample_ushort(unsigned short n, int k, unsigned short *out);
// out[0 .. m - 1] are fixed by the caller; fills out[m .. k - 1] with values of
// 0 .. n - 1 that differ from every earlier entry; nothing when n < k or m >= k.
void MRQ_Util_random_sample_fix(int n, int k, int *out, int m);
void MRQ_Util_random_sample_fix_ushort(unsigned short n, int k, unsigned short *out, int m);
// k distinct entries of the n-entry set into out; nothing when n < k.
void MRQ_Util_random_sample_set(const int *set, int n, int k, int *out);
// a becomes a random permutation of 0 .. n - 1 (Fisher-Yates); nothing for n <= 0.
void MRQ_Util_random_perm(int *a, int n);

void MRQ_Util_int_array_sort_asc(int *a, int n);
void MRQ_Util_int_array_sort_dsc(int *a, int n);
// qsort comparators for ascending and descending ints.
int MRQ_Util_int_array_sort_asc_cmp(const void *p, const void *q);
int MRQ_Util_int_array_sort_dec_cmp(const void *p, const void *q);

// Next value of state = 69069 * state + 1234567 mod 2^32 (state 0 at start).
uint32_t MRQ_Util_badrnd32();
void MRQ_Util_badrnd32_seed(uint32_t s);
