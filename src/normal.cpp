// Standard, zero-mean and general normal log-densities:
//   log N(x; mu, sigma^2) = -((x - mu)/sigma)^2 / 2 - ln(2pi)/2 - ln sigma,
// one point per call, or n points per call with strided inputs.  The terms
// come from detail/normal.h; a batch shares log sigma between its points
// when sigma is broadcast, which leaves every value's bits unchanged.
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "logpdf.h"
#include "detail/normal.h"

namespace {

// The general normal over n points; log sigma once when sigma is shared.
void normal_n(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
              const double *mu, ptrdiff_t incmu, const double *sigma,
              ptrdiff_t incsigma) {
  if (n <= 0) return;
  if (incsigma == 0) {
    const double s = sigma[0];
    const double log_sigma = log(s);
    for (ptrdiff_t i = 0; i < n; ++i) {
      result[i] = logpdf::std_normal_logpdf(
                      logpdf::standardised(x[i * incx], mu[i * incmu], s)) -
                  log_sigma;
    }
    return;
  }
  for (ptrdiff_t i = 0; i < n; ++i) {
    result[i] = logpdf::normal_logpdf(x[i * incx], mu[i * incmu],
                                      sigma[i * incsigma]);
  }
}

// The general normal of one point, out of line for the points whose plain
// square is not finite.
__attribute__((cold, noinline)) double normal_logpdf_out_of_line(double x,
                                                                 double mu,
                                                                 double sigma) {
  return logpdf::normal_logpdf(x, mu, sigma);
}

}  // namespace

// The general normal's per-point call tests the plain square once: that
// test also covers an overflowed x - mu, whose quotient is infinite or NaN,
// so every point whose square is finite had a finite difference, and so the
// kernels' z and bits.
extern "C" {

void comp_std_normal_logpdf(double *result, double x) {
  *result = logpdf::std_normal_logpdf(x);
}

void comp_zero_mean_normal_logpdf(double *result, double x, double sigma) {
  *result = logpdf::zero_mean_normal_logpdf(x, sigma);
}

void comp_normal_logpdf(double *result, double x, double mu, double sigma) {
  const double z = (x - mu) / sigma;
  const double square = z * z;
  *result = square <= DBL_MAX
                ? logpdf::plain_std_normal_logpdf(square) - log(sigma)
                : normal_logpdf_out_of_line(x, mu, sigma);
}

void comp_std_normal_logpdf_n(double *result, ptrdiff_t n, const double *x,
                              ptrdiff_t incx) {
  for (ptrdiff_t i = 0; i < n; ++i) {
    result[i] = logpdf::std_normal_logpdf(x[i * incx]);
  }
}

void comp_zero_mean_normal_logpdf_n(double *result, ptrdiff_t n,
                                    const double *x, ptrdiff_t incx,
                                    const double *sigma, ptrdiff_t incsigma) {
  // x - 0 is x itself, so the general form gives the zero-mean bits.
  static constexpr double kZeroMean = 0.0;
  normal_n(result, n, x, incx, &kZeroMean, 0, sigma, incsigma);
}

void comp_normal_logpdf_n(double *result, ptrdiff_t n, const double *x,
                          ptrdiff_t incx, const double *mu, ptrdiff_t incmu,
                          const double *sigma, ptrdiff_t incsigma) {
  normal_n(result, n, x, incx, mu, incmu, sigma, incsigma);
}

}  // extern "C"
