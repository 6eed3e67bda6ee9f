// The per-point multivariate normal value once the code and d are known to
// be solvable, inlined into the multivariate normal's entry points and into
// the per-point mixtures, which check the code and d once for all their
// components.
#ifndef LOGPDF_DETAIL_MULT_NORMAL_VALUE_H
#define LOGPDF_DETAIL_MULT_NORMAL_VALUE_H

#include <cblas.h>
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "normal.h"
#include "triangle_code.h"

namespace logpdf {

// The value of a point whose plain sum is not finite, z in work: the sum
// again with the overflow-safe terms, and where that is not finite either,
// the point formed again at half scale.
double mult_normal_logpdf_of_unfinished_sum(double *work, const double *x,
                                            const double *mu,
                                            const double *factor, int d,
                                            int uplo);

// -(d/2) ln 2pi - z^T z / 2 - sum_i ln f_ii from one cblas_dtrsv solve,
// F z = work, with work holding the differences x - mu (x for a null mu)
// on entry and z on return; d >= 1 and uplo a triangle code.  The normal
// terms are summed in the plain form, whose bits are the overflow-safe
// kernel's wherever the sum is finite (a square that overflowed makes it
// -inf or NaN), so a finite value costs one comparison; any other is
// formed again out of line.
__attribute__((always_inline)) inline double mult_normal_logpdf_of_differences(
    double *work, const double *x, const double *mu, const double *factor,
    int d, int uplo) {
  cblas_dtrsv(CblasRowMajor, static_cast<CBLAS_UPLO>(uplo),
              lower_form_transpose(uplo), CblasNonUnit, d, factor, d, work, 1);
  const size_t order = static_cast<size_t>(d);
  double sum = 0.0;
  for (size_t i = 0; i < order; ++i) {
    sum = sum + plain_std_normal_logpdf(work[i] * work[i]);
  }
  for (size_t i = 0; i < order; ++i) sum = sum - log(factor[i * (order + 1)]);
  if (fabs(sum) <= DBL_MAX) return sum;
  return mult_normal_logpdf_of_unfinished_sum(work, x, mu, factor, d, uplo);
}

// work = x - mu over the d coordinates, or x itself for the zero mean (mu
// unused).
template <bool zero_mean>
__attribute__((always_inline)) inline void mult_normal_point_differences(
    double *work, const double *x, const double *mu, int d) {
  for (ptrdiff_t i = 0; i < d; ++i) work[i] = zero_mean ? x[i] : x[i] - mu[i];
}

}  // namespace logpdf

#endif
