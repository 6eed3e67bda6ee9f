// Gradients of the standard, zero-mean and general normal log-densities.
// With z = (x - mu)/sigma and q = z (1/sigma):
//   d/dx = -q,  d/dmu = q,  d/dsigma = z q - 1/sigma  (= (z^2 - 1)/sigma),
// z q formed so that it stays finite where z^2 alone would overflow.  The
// value is the value twins' (from the same kernels); where it is not
// finite every partial is NaN.
#include <math.h>
#include <stddef.h>

#include "detail/gradient.h"
#include "logpdf.h"
#include "detail/normal.h"

namespace {

// The partials with respect to x, mu and sigma at a point with z =
// (x - mu)/sigma, inverse = 1/sigma and value `value`.
void normal_partials(double z, double inverse, double value, double *partials) {
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(partials, 3);
    return;
  }
  const double q = z * inverse;
  partials[0] = -q;
  partials[1] = q;
  partials[2] = z * q - inverse;
}

// The value at a point (the bits of the normal's value twins) and its
// partials.
double normal_value_and_partials(double x, double mu, double sigma, double *partials) {
  const double value = logpdf::normal_logpdf(x, mu, sigma);
  normal_partials(logpdf::standardised(x, mu, sigma), 1.0 / sigma, value, partials);
  return value;
}

// The batch over points sharing sigma = s, its log and reciprocal formed
// once, which leaves every value's and cell's bits those of the per-point
// call; Cells is BatchGradient<3>, or PointAndSharedPair where mu is
// shared too and its gradient asked for (its sum and sigma's side by side
// in a vector; a zero mean has none).
template <typename Cells>
void shared_sigma_n_grad(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
                         const double *mu, ptrdiff_t incmu, double s, Cells &cells) {
  const double log_sigma = log(s);
  const double inverse = 1.0 / s;
  double partials[3];
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double z = logpdf::standardised(x[i * incx], mu[i * incmu], s);
    result[i] = logpdf::std_normal_logpdf(z) - log_sigma;
    normal_partials(z, inverse, result[i], partials);
    cells.add_point(i, partials);
  }
  cells.finish();
}

// The batch values and gradient of the normal; grads in the order x, mu,
// sigma (mu's null when it is the zero mean).
void normal_n_grad(double *result, ptrdiff_t n, const double *x,
                   ptrdiff_t incx, const double *mu, ptrdiff_t incmu,
                   const double *sigma, ptrdiff_t incsigma, const double *seed,
                   double *grad_x, double *grad_mu, double *grad_sigma) {
  if (n <= 0) return;
  if (incsigma == 0 && incmu == 0 && grad_mu != nullptr) {
    logpdf::PointAndSharedPair cells(grad_x, incx, grad_mu, grad_sigma, seed);
    shared_sigma_n_grad(result, n, x, incx, mu, incmu, *sigma, cells);
    return;
  }
  logpdf::BatchGradient<3> cells{{grad_x, grad_mu, grad_sigma},
                                 {incx, incmu, incsigma}, seed, {}};
  if (incsigma == 0) {
    shared_sigma_n_grad(result, n, x, incx, mu, incmu, *sigma, cells);
  } else {
    double partials[3];
    for (ptrdiff_t i = 0; i < n; ++i) {
      result[i] = normal_value_and_partials(x[i * incx], mu[i * incmu], sigma[i * incsigma],
                                            partials);
      cells.add_point(i, partials);
    }
    cells.finish();
  }
}

constexpr double kZeroMean = 0.0;

}  // namespace

extern "C" {

void comp_std_normal_logpdf_grad(double *result, double *grad, double x) {
  *result = logpdf::std_normal_logpdf(x);
  *grad = logpdf::is_finite(*result) ? -x : logpdf::kNaN;
}

void comp_zero_mean_normal_logpdf_grad(double *result, double *grad, double x,
                                       double sigma) {
  // x - 0 is x, so the general form gives the zero-mean value's bits.
  double partials[3];
  *result = normal_value_and_partials(x, kZeroMean, sigma, partials);
  grad[0] = partials[0];
  grad[1] = partials[2];
}

void comp_normal_logpdf_grad(double *result, double *grad, double x, double mu,
                             double sigma) {
  *result = normal_value_and_partials(x, mu, sigma, grad);
}

void comp_std_normal_logpdf_n_grad(double *result, ptrdiff_t n,
                                   const double *x, ptrdiff_t incx,
                                   const double *seed, double *grad_x) {
  if (n <= 0) return;
  comp_std_normal_logpdf_n(result, n, x, incx);
  logpdf::BatchGradient<1> cells{{grad_x}, {incx}, seed, {}};
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double partial = logpdf::is_finite(result[i]) ? -x[i * incx] : logpdf::kNaN;
    cells.add_point(i, &partial);
  }
  cells.finish();
}

void comp_zero_mean_normal_logpdf_n_grad(double *result, ptrdiff_t n,
                                         const double *x, ptrdiff_t incx,
                                         const double *sigma,
                                         ptrdiff_t incsigma, const double *seed,
                                         double *grad_x, double *grad_sigma) {
  normal_n_grad(result, n, x, incx, &kZeroMean, 0, sigma, incsigma, seed, grad_x,
                nullptr, grad_sigma);
}

void comp_normal_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                               ptrdiff_t incx, const double *mu,
                               ptrdiff_t incmu, const double *sigma,
                               ptrdiff_t incsigma, const double *seed,
                               double *grad_x, double *grad_mu,
                               double *grad_sigma) {
  normal_n_grad(result, n, x, incx, mu, incmu, sigma, incsigma, seed, grad_x,
                grad_mu, grad_sigma);
}

}  // extern "C"
