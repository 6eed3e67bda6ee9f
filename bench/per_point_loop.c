/*
 * One per-point entry point called n times over a ring of ordinary inputs:
 *   per_point_loop CASE N
 * prints the case's name and the time per call in nanoseconds.  CASE is a
 * name from the table below.  bench/per_point_versions runs it against two
 * builds of the library, timed and under callgrind, to compare versions.
 */
#include <logpdf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRing = 1024, kD = 4, kK = 3 };

static double x[kRing], shape_a[kRing], shape_b[kRing], below[kRing],
    above[kRing], scale[kRing];
/* A lower factor and a scale factor, 4 x 4, and K copies of the first. */
static const double kFactor[kD * kD] = {1.5, 0,   0,   0,   0.3,  1.2, 0,   0,
                                        -0.2, 0.1, 0.9, 0,   0.4, -0.3, 0.2, 1.1};
static const double kScale[kD * kD] = {1, 0,   0, 0, 0.2, 1, 0,   0,
                                       0.1, 0.3, 1, 0, 0,   0, 0.2, 1};
static const double kWeights[kK] = {0.1, 0.2, 0.7}; /* sums to exactly 1 */
static const double kMeans[kK] = {-1, 0, 1}, kSigmas[kK] = {0.5, 1, 2};
static const double kZeroMeans[kK * kD] = {0};
static double factors[kK * kD * kD], components[kK], work[kD * kD], point[kD];

static double uniform(void) { return (rand() + 0.5) / (RAND_MAX + 1.0); }

static void set_point(int i) {
  point[0] = x[i];
  point[1] = shape_a[i];
  point[2] = shape_b[i];
  point[3] = below[i];
}

static double call(int which, int i) {
  double r = 0;
  switch (which) {
    case 0: comp_std_normal_logpdf(&r, x[i] * 4 - 2); break;
    case 1: comp_zero_mean_normal_logpdf(&r, x[i], scale[i]); break;
    case 2: comp_normal_logpdf(&r, x[i], below[i], scale[i]); break;
    case 3: tr2sdnormal_logpdf(&r, x[i], 0.1, scale[i], below[i], above[i]); break;
    case 4: comp_beta_logpdf(&r, x[i], shape_a[i], shape_b[i]); break;
    case 5: comp_gen_beta_logpdf(&r, x[i], shape_a[i], shape_b[i], below[i], above[i]); break;
    case 6: comp_gamma_logpdf(&r, x[i] * 3, shape_a[i], shape_b[i]); break;
    case 7: comp_inv_gamma_logpdf(&r, x[i] * 3, shape_a[i], shape_b[i]); break;
    case 8: set_point(i); comp_mult_normal_zero_mean_logpdf(&r, point, kFactor, kD, LOGPDF_LOWER, work); break;
    case 9: set_point(i); comp_mult_normal_logpdf(&r, point, kZeroMeans, kFactor, kD, LOGPDF_LOWER, work); break;
    case 10: {
      const double simplex[4] = {x[i] * 0.3, 0.2, 0.3, 0.5 - x[i] * 0.3};
      const double alpha[4] = {shape_a[i], shape_b[i], scale[i], 1.5};
      comp_dirichlet_logpdf(&r, simplex, alpha, 4);
      break;
    }
    case 11: comp_wishart_logpdf(&r, kFactor, kScale, 4 + shape_a[i], kD, LOGPDF_LOWER, LOGPDF_LOWER, work); break;
    case 12: comp_inv_wishart_logpdf(&r, kFactor, kScale, 4 + shape_a[i], kD, LOGPDF_LOWER, LOGPDF_LOWER, work); break;
    case 13: comp_mixt_zero_mean_normal_logpdf(&r, x[i], kK, kWeights, kSigmas, components); break;
    case 14: comp_mixt_normal_logpdf(&r, x[i], kK, kWeights, kMeans, kSigmas, components); break;
    case 15: set_point(i); comp_mixt_zero_mean_mult_normal_logpdf(&r, point, kK, kWeights, factors, kD, LOGPDF_LOWER, components, work); break;
    case 16: set_point(i); comp_mixt_mult_normal_logpdf(&r, point, kK, kWeights, kZeroMeans, factors, kD, LOGPDF_LOWER, components, work); break;
  }
  return r;
}

static const char *const kCases[] = {
    "std_normal", "zero_mean_normal", "normal", "tr2sdnormal", "beta", "gen_beta",
    "gamma", "inv_gamma", "mult_normal_zero_mean", "mult_normal", "dirichlet",
    "wishart", "inv_wishart", "mixt_zero_mean_normal", "mixt_normal",
    "mixt_zero_mean_mult_normal", "mixt_mult_normal"};

int main(int argc, char **argv) {
  const int cases = (int)(sizeof kCases / sizeof kCases[0]);
  int which = -1;
  if (argc == 3) {
    for (int c = 0; c < cases; ++c) {
      if (strcmp(argv[1], kCases[c]) == 0) which = c;
    }
  }
  if (which < 0) {
    fprintf(stderr, "usage: per_point_loop CASE N, CASE one of:");
    for (int c = 0; c < cases; ++c) fprintf(stderr, " %s", kCases[c]);
    fprintf(stderr, "\n");
    return 2;
  }
  const long n = atol(argv[2]);
  for (int i = 0; i < kRing; ++i) {
    x[i] = uniform();
    shape_a[i] = 0.5 + 5 * uniform();
    shape_b[i] = 0.5 + 5 * uniform();
    below[i] = -1 - uniform();
    above[i] = 1 + uniform();
    scale[i] = 0.2 + uniform();
  }
  for (int j = 0; j < kK; ++j) memcpy(factors + j * kD * kD, kFactor, sizeof kFactor);
  struct timespec start, end;
  double sum = 0;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long k = 0; k < n; ++k) sum += call(which, (int)(k % kRing));
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = (end.tv_sec - start.tv_sec) + 1e-9 * (end.tv_nsec - start.tv_nsec);
  printf("%s %.2f\n", kCases[which], n > 0 ? seconds / n * 1e9 : 0.0);
  return sum == sum ? 0 : 1; /* keeps the sum, and so the calls, alive */
}
