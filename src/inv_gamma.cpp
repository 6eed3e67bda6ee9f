// Inverse-gamma log-density with shape alpha and scale beta:
//   alpha ln beta - lgamma(alpha) - (alpha+1) ln x - beta / x,
// summed as ((ln beta * alpha - lgamma(alpha)) - (alpha+1) ln x) - beta / x.
// For large shapes near the mode, where those terms cancel, it is formed as
//   (alpha ln y - y - lgamma(alpha)) - ln x,  y = beta / x,
// with the first part from the deviance and Stirling's error term (with
// y's rounding error, (beta - y x) / x from an fma, taken into alpha - y),
// and from y/2 where y overflows beside a shape near the top of the range.
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "detail/large_shape_gamma.h"
#include "detail/shape_law_batch.h"
#include "logpdf.h"

namespace {

// The direct sum, given its first term ln beta * alpha - lgamma(alpha).
double direct_sum(double x, double alpha, double beta, double normaliser) {
  return (normaliser - (alpha + 1.0) * log(x)) - beta / x;
}

// Shapes from kLargeShape on, out of line so that the entry point stays
// small for the others: near the mode the kernel, with y's rounding error;
// where y overflows beside a shape near the top of the double range, the
// kernel from y/2; elsewhere the direct sum.
__attribute__((noinline)) double large_shape_logpdf(double x, double alpha,
                                                    double beta) {
  const double y = beta / x;
  if (logpdf::large_shape_near_mode(alpha, y)) {
    return logpdf::log_gamma_kernel(alpha, y, fma(-y, x, beta) / x) - log(x);
  }
  if (y == logpdf::kInfinity) {
    const double half_beta = 0.5 * beta, half_y = half_beta / x;
    if (logpdf::large_shape_near_mode(0.5 * alpha, half_y)) {
      return logpdf::log_gamma_kernel_from_half(
                 alpha, half_y, fma(-half_y, x, half_beta) / x) -
             log(x);
    }
  }
  return direct_sum(x, alpha, beta, logpdf::gamma_log_normaliser(alpha, beta));
}

double inv_gamma_logpdf(double x, double alpha, double beta) {
  if (alpha >= logpdf::kLargeShape) return large_shape_logpdf(x, alpha, beta);
  return direct_sum(x, alpha, beta, logpdf::gamma_log_normaliser(alpha, beta));
}

}  // namespace

extern "C" {

void comp_inv_gamma_logpdf(double *result, double x, double alpha,
                           double beta) {
  *result = inv_gamma_logpdf(x, alpha, beta);
}

void comp_inv_gamma_logpdf_n(double *result, ptrdiff_t n, const double *x,
                             ptrdiff_t incx, const double *alpha,
                             ptrdiff_t incalpha, const double *beta,
                             ptrdiff_t incbeta) {
  using logpdf::Strided;
  logpdf::shape_law_batch<logpdf::gamma_takes_large_shape_form,
                          logpdf::gamma_log_normaliser, direct_sum, inv_gamma_logpdf>(
      result, n, Strided{alpha, incalpha}, Strided{beta, incbeta},
      Strided{x, incx});
}

}  // extern "C"
