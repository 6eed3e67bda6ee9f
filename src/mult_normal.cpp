// Multivariate normal log-densities from a triangular Cholesky factor of the
// covariance:
//   -(d/2) ln 2pi - z^T z / 2 - sum_i ln f_ii,  with F z = x - mu,
// where F is L (Sigma = L L^T, code 122) or U^T (Sigma = U^T U, code 121).
// The quadratic form comes from one cblas_dtrsv solve in the caller's work
// array, the log-determinant from the factor's diagonal.
//
// The batch forms take the points in blocks, solved by
// detail/mult_normal_block.cpp; a point's value differs from the per-point
// call's only by the rounding of its solve.
//
// A point whose value is not finite is solved again at half scale, per
// point and in the batch forms: where x - mu overflows, x/2 - mu/2 is
// solved and z doubled, so the value is finite wherever the density is
// (the first solve, on infinite differences, may have raised FE_INVALID).
#include <cblas.h>
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "logpdf.h"
#include "detail/mult_normal.h"
#include "detail/mult_normal_block.h"
#include "detail/mult_normal_value.h"
#include "detail/normal.h"
#include "detail/report.h"
#include "detail/triangle_code.h"

namespace {

// The sum of the d standard normal terms of z (in work) and of minus the
// logarithms of the factor's diagonal, each term from the overflow-safe
// kernel.
double solved_sum(const double *work, const double *factor, size_t order) {
  double sum = 0.0;
  for (size_t i = 0; i < order; ++i) sum = sum + logpdf::std_normal_logpdf(work[i]);
  for (size_t i = 0; i < order; ++i) sum = sum - log(factor[i * (order + 1)]);
  return sum;
}

}  // namespace

namespace logpdf {

__attribute__((cold, noinline)) double mult_normal_logpdf_of_unfinished_sum(
    double *work, const double *x, const double *mu, const double *factor,
    int d, int uplo) {
  const double sum = solved_sum(work, factor, static_cast<size_t>(d));
  if (fabs(sum) <= DBL_MAX) return sum;
  return mult_normal_logpdf_at_half_scale(x, mu, factor, d, uplo, work);
}

}  // namespace logpdf

namespace {

// work holds the differences x - mu (x for a null mu) on entry and z on
// return; a code other than 121 or 122 is reported, and it or d < 1 gives
// NaN without a solve.  Inlined into the general and the zero-mean value
// below.
__attribute__((always_inline)) inline double logpdf_of_differences(
    double *work, const double *x, const double *mu, const double *factor,
    int d, int uplo) {
  if (!logpdf::is_triangle_code(uplo)) logpdf::report_mult_normal_bad_code();
  if (!logpdf::mult_normal_solvable(d, uplo)) return logpdf::kNaN;
  return logpdf::mult_normal_logpdf_of_differences(work, x, mu, factor, d, uplo);
}

// The batch forms: a rejected code leaves the differences in work and NaN
// in every result, d < 1 gives NaN without a solve.
void mult_normal_logpdf_n(double *result, ptrdiff_t n, const double *x,
                          ptrdiff_t ldx, const double *mu, const double *factor,
                          int d, int uplo, double *work) {
  if (n <= 0) return;
  if (!logpdf::is_triangle_code(uplo)) logpdf::report_mult_normal_bad_code();
  if (!logpdf::mult_normal_solvable(d, uplo)) {
    logpdf::mult_normal_differences(n, x, ldx, mu, d, work);
    for (ptrdiff_t p = 0; p < n; ++p) result[p] = logpdf::kNaN;
    return;
  }
  const ptrdiff_t block = logpdf::mult_normal_block_points(d);
  const size_t m = static_cast<size_t>(d);
  for (ptrdiff_t first = 0; first < n; first += block) {
    const ptrdiff_t count = n - first < block ? n - first : block;
    logpdf::mult_normal_logpdf_block(result + first, count, x + first * ldx, ldx,
                                     mu, factor, d, uplo,
                                     work + static_cast<size_t>(first) * m);
  }
}

}  // namespace

namespace logpdf {

void report_mult_normal_bad_code() {
  report(LOGPDF_HERE);  // report-site: mult-normal-bad-code
}

// Where x - mu overflows (coordinates beyond DBL_MAX/2 with opposite
// signs), or a partial sum of the solve does, the halves r/2 = x/2 - mu/2
// (x/2 for a null mu) are solved instead, F s = r/2, and z = 2 s: halving
// commutes with rounding, so z is the plain solve's with an unbounded
// exponent, finite wherever the true z is.  The sums then run on z in work
// as for any other point.  A point that is not finite for another reason
// (a NaN or infinite coordinate, a zero diagonal element, |z| beyond
// 1.9e154, where -z^2/2 leaves the double range) gets the same special
// value again.
__attribute__((cold, noinline)) double mult_normal_logpdf_at_half_scale(
    const double *x, const double *mu, const double *factor, int d, int uplo,
    double *work) {
  const size_t order = static_cast<size_t>(d);
  for (size_t i = 0; i < order; ++i) {
    work[i] = mu == nullptr ? 0.5 * x[i] : 0.5 * x[i] - 0.5 * mu[i];
  }
  cblas_dtrsv(CblasRowMajor, static_cast<CBLAS_UPLO>(uplo),
              logpdf::lower_form_transpose(uplo), CblasNonUnit, d, factor, d,
              work, 1);
  double sum = 0.0;
  for (size_t i = 0; i < order; ++i) {
    work[i] = 2.0 * work[i];
    sum = sum + logpdf::std_normal_logpdf(work[i]);
  }
  for (size_t i = 0; i < order; ++i) sum = sum - log(factor[i * (order + 1)]);
  return sum;
}

double mult_normal_zero_mean_logpdf(const double *x, const double *factor,
                                    int d, int uplo, double *work) {
  mult_normal_point_differences<true>(work, x, nullptr, d);
  return logpdf_of_differences(work, x, nullptr, factor, d, uplo);
}

double mult_normal_logpdf(const double *x, const double *mu,
                          const double *factor, int d, int uplo, double *work) {
  mult_normal_point_differences<false>(work, x, mu, d);
  return logpdf_of_differences(work, x, mu, factor, d, uplo);
}

}  // namespace logpdf

namespace {

// The per-point entry points' values stored through result, with the entry
// points' own signatures, so that each entry point is one jump to its body
// here, into which the value is inlined.
__attribute__((flatten, noinline)) void store_mult_normal_zero_mean_logpdf(
    double *result, const double *x, const double *factor, int d, int uplo,
    double *work) {
  *result = logpdf::mult_normal_zero_mean_logpdf(x, factor, d, uplo, work);
}

__attribute__((flatten, noinline)) void store_mult_normal_logpdf(
    double *result, const double *x, const double *mu, const double *factor,
    int d, int uplo, double *work) {
  *result = logpdf::mult_normal_logpdf(x, mu, factor, d, uplo, work);
}

}  // namespace

extern "C" {

void comp_mult_normal_zero_mean_logpdf(double *result, const double *x,
                                       const double *factor, int d, int uplo,
                                       double *work) {
  store_mult_normal_zero_mean_logpdf(result, x, factor, d, uplo, work);
}

void comp_mult_normal_logpdf(double *result, const double *x, const double *mu,
                             const double *factor, int d, int uplo,
                             double *work) {
  store_mult_normal_logpdf(result, x, mu, factor, d, uplo, work);
}

void comp_mult_normal_zero_mean_logpdf_n(double *result, ptrdiff_t n,
                                         const double *x, ptrdiff_t ldx,
                                         const double *factor, int d, int uplo,
                                         double *work) {
  mult_normal_logpdf_n(result, n, x, ldx, nullptr, factor, d, uplo, work);
}

void comp_mult_normal_logpdf_n(double *result, ptrdiff_t n, const double *x,
                               ptrdiff_t ldx, const double *mu,
                               const double *factor, int d, int uplo,
                               double *work) {
  mult_normal_logpdf_n(result, n, x, ldx, mu, factor, d, uplo, work);
}

}  // extern "C"
