// Small numeric and combinatorial helpers over plain arrays: extremes, sums,
// greatest common divisor, binomial coefficients, the enumeration of
// k-element combinations in lexicographic order, and their ranking through a
// table of binomial coefficients.
//
// None of them allocates, keeps state or prints; all are thread-safe. A
// combination of k out of n is an int array c[0..k-1] with
// 0 <= c[0] < c[1] < ... < c[k-1] <= n-1.
#pragma once

#include <cstddef>

// Largest of a[0..n-1]; n >= 1.
int MRQ_Math_vmaxv(size_t n, const int *a);

// The extremes of x[0..n-1] as whole numbers: each running extreme is the
// element truncated toward zero, so {2.7, -1.5, 3.2} gives -1 and 3. NaN
// elements are ignored unless x[0] is one (then both are NaN); n = 0 leaves
// *min and *max untouched.
void MRQ_Math_minmax(const double *x, size_t n, double *min, double *max);

// Sum of x[0..n-1]; 0.0 when n <= 0.
double MRQ_Math_sum(const double *x, int n);

// Sum of x[0..n-1] modulo 2^32; 0 when n <= 0.
int MRQ_Math_isum(const int *x, int n);

// Sum of x[0], x[stride], ..., x[(n-1)*stride] modulo 2^32; 0 when n <= 0.
int MRQ_Math_isum2(const int *x, int n, int stride);

// Euclid with the truncating remainder: gcd(4, -6) is -2, gcd(-4, 6) is 2.
int MRQ_Math_gcd(int a, int b);

// Binomial coefficient n over k (0 <= k <= n) by the gcd-reduced product.
size_t MRQ_Math_choose2(int n, int k);

// Binomial coefficient n over k (0 <= k <= n) by the plain product.
size_t MRQ_Math_choose(int n, int k);

// Steps c to the next combination in lexicographic order and returns 0; with
// c[0] == -1 it starts at (0, 1, ..., k-1). Returns 1 once every combination
// was given (c is then no valid combination) and for k <= 0.
int MRQ_Math_combo(int n, int k, int *c);

// Fills the ranking table for (n, k): k rows of n entries, row r, column i at
// T[r*n + i] = binom(i + r, r + 1). The table has room for k*n entries.
void MRQ_Math_combo_index_table(int n, int k, size_t *T);

// Index of combination c in 0 .. binom(n, k) - 1, counted from the
// lexicographically last combination (index 0) to the first (binom - 1). T is a
// ranking table of row length W built for some n' >= n, k' >= k.
size_t MRQ_Math_combo_index(int n, int k, const int *c, const size_t *T, int W);

// Index of the combination map[c[0]], ..., map[c[k-1]].
size_t MRQ_Math_combo_index2(int n, int k, const int *c, const size_t *T, int W, const int *map);

// Index of the combination map_a[map_b[c[0]]], ..., map_a[map_b[c[k-1]]].
size_t MRQ_Math_combo_index3(int n, int k, const int *c, const size_t *T, int W, const int *map_a,
                             const int *map_b);

// Writes the combination of the given index into c; nothing for n < k.
void MRQ_Math_index_combo(int n, int k, size_t index, int *c, const size_t *T, int W);

// As MRQ_Math_index_combo, writing map[e] for each element e.
void MRQ_Math_index_combo2(int n, int k, size_t index, int *c, const size_t *T, int W, const int *map);
