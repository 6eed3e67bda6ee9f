// Gradients of the gamma (shape alpha, rate beta) and inverse-gamma (shape
// alpha, scale beta) log-densities, y = beta x and y = beta / x:
//   gamma      d/dx = (alpha-1)/x - beta,     d/dalpha = ln y - psi(alpha),
//              d/dbeta = alpha/beta - x;
//   inv gamma  d/dx = (y - (alpha+1))/x,      d/dalpha = ln y - psi(alpha),
//              d/dbeta = alpha/beta - 1/x.
// ln y - psi(alpha) comes from log_minus_digamma, which near the mode of a
// huge shape never forms the two large, nearly equal terms; ln y is taken
// from y itself while y is a normal double and from ln beta +- ln x beyond.
// The value is the value twin's; where it is not finite every partial is
// NaN.  A batch whose two shapes are shared (below the large-shape form)
// takes one pass: each point's value from ln x and y as the value twin
// forms them, then its partials from the same y (and ln x, where ln y
// comes from the factors), with the shape sums side by side in a vector.
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "detail/digamma.h"
#include "detail/gradient.h"
#include "detail/large_shape_gamma.h"
#include "logpdf.h"

namespace {

using logpdf::digamma_shape_term;
using logpdf::log_minus_digamma;

// Whether y is a normal positive double, by quiet comparisons, which raise
// no FP exception flag for a NaN y.
bool is_normal(double y) {
  return __builtin_isgreaterequal(y, DBL_MIN) && __builtin_islessequal(y, DBL_MAX);
}

// The two laws' forms: y from x and beta; ln y from ln beta and ln x where
// y is not a normal double; the value twin's direct sum
// (normaliser +- (alpha -+ 1) ln x) - y from ln x and y (the same
// operations, so the same bits but for which NaN a NaN value carries); and
// the partials at x from y, ln y, alpha / beta and psi's share of the shape
// derivative (digamma_shape_term).
struct Gamma {
  static double y(double x, double beta) { return beta * x; }
  static double log_y_from_factors(double log_beta, double log_x) { return log_beta + log_x; }
  static double direct_sum(double normaliser, double alpha, double log_x, double y) {
    return (normaliser + (alpha - 1.0) * log_x) - y;
  }
  static void partials_at(double x, double y, double log_y, double alpha, double beta,
                          double alpha_over_beta, double shape_term, double *partials) {
    partials[0] = (alpha - 1.0) / x - beta;
    partials[1] = log_minus_digamma(y, log_y, alpha, shape_term);
    partials[2] = alpha_over_beta - x;
  }
};

struct InvGamma {
  static double y(double x, double beta) { return beta / x; }
  static double log_y_from_factors(double log_beta, double log_x) { return log_beta - log_x; }
  static double direct_sum(double normaliser, double alpha, double log_x, double y) {
    return (normaliser - (alpha + 1.0) * log_x) - y;
  }
  static void partials_at(double x, double y, double log_y, double alpha, double,
                          double alpha_over_beta, double shape_term, double *partials) {
    partials[0] = (y - (alpha + 1.0)) / x;
    partials[1] = log_minus_digamma(y, log_y, alpha, shape_term);
    partials[2] = alpha_over_beta - 1.0 / x;
  }
};

// The partials at one point with value `value`.
template <typename Law>
void point_partials(double x, double alpha, double beta, double shape_term, double value,
                    double *partials) {
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(partials, 3);
    return;
  }
  const double y = Law::y(x, beta);
  const double log_y = is_normal(y) ? log(y) : Law::log_y_from_factors(log(beta), log(x));
  Law::partials_at(x, y, log_y, alpha, beta, alpha / beta, shape_term, partials);
}

template <typename Law>
void point_grad(double value, double *grad, double x, double alpha, double beta) {
  point_partials<Law>(x, alpha, beta, digamma_shape_term(alpha), value, grad);
}

using ValueBatch = void (*)(double *result, ptrdiff_t n, const double *x,
                           ptrdiff_t incx, const double *alpha,
                           ptrdiff_t incalpha, const double *beta,
                           ptrdiff_t incbeta);

// What every point of a batch shares when alpha and beta both are shared.
struct SharedShapes {
  double alpha, beta, normaliser, log_beta, alpha_over_beta, shape_term;
};

// Points whose logarithms a batch forms together, before their partials.
constexpr ptrdiff_t kBlockPoints = 256;

// The batch at shared shapes below the large-shape form, in one pass over
// the points, block by block: first each point's ln x, y and ln y, so that the loop of libm calls keeps little else
// live across them; then each point's value as the value twin forms it,
// from that ln x and y, its partials and its cells (alpha's and beta's
// sums in the two lanes of one compensated sum).
template <ValueBatch value_batch, typename Law>
void shared_shapes_batch(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
                         const SharedShapes shapes, const double *seed, double *grad_x,
                         double *grad_alpha, double *grad_beta) {
  logpdf::PointAndSharedPair cells(grad_x, incx, grad_alpha, grad_beta, seed);
  double log_x[kBlockPoints], y[kBlockPoints], log_y[kBlockPoints];
  for (ptrdiff_t first = 0; first < n; first += kBlockPoints) {
    const ptrdiff_t count = n - first < kBlockPoints ? n - first : kBlockPoints;
    const double *const block_x = x + first * incx;
    for (ptrdiff_t j = 0; j < count; ++j) {
      const double point = block_x[j * incx];
      log_x[j] = log(point);
      y[j] = Law::y(point, shapes.beta);
      // ln of a normal double raises no FP exception flag.
      log_y[j] = is_normal(y[j]) ? log(y[j]) : Law::log_y_from_factors(shapes.log_beta, log_x[j]);
    }
    for (ptrdiff_t j = 0; j < count; ++j) {
      const double point = block_x[j * incx];
      const double value = Law::direct_sum(shapes.normaliser, shapes.alpha, log_x[j], y[j]);
      result[first + j] = value;
      double partials[3];
      if (__builtin_expect(logpdf::is_finite(value), 1)) {
        Law::partials_at(point, y[j], log_y[j], shapes.alpha, shapes.beta,
                         shapes.alpha_over_beta, shapes.shape_term, partials);
      } else {
        // Which of two NaNs an operation keeps is the compiled code's
        // choice: a NaN value is the value twin's own.
        if (value != value) {
          value_batch(result + first + j, 1, &point, 0, &shapes.alpha, 0, &shapes.beta, 0);
        }
        logpdf::set_nan(partials, 3);
      }
      cells.add_point(first + j, partials);
    }
  }
  cells.finish();
}

// Shared shapes below the large-shape form in one pass; otherwise the
// value twin's batch, then the gradient, psi's share of the shape
// derivative once when alpha is shared.
template <ValueBatch value_batch, typename Law>
void batch_grad(double *result, ptrdiff_t n, const double *x,
                ptrdiff_t incx, const double *alpha, ptrdiff_t incalpha,
                const double *beta, ptrdiff_t incbeta, const double *seed,
                double *grad_x, double *grad_alpha, double *grad_beta) {
  if (n <= 0) return;
  if (incalpha == 0 && incbeta == 0 && !logpdf::gamma_takes_large_shape_form(*alpha, *beta)) {
    const double a = *alpha, b = *beta;
    // Where a or b is not finite, or b is 0, no value is finite and alpha /
    // beta is never read: not formed, so that it raises no FP exception flag.
    const bool quotient_read = logpdf::is_finite(a) && logpdf::is_finite(b) && b != 0.0;
    shared_shapes_batch<value_batch, Law>(result, n, x, incx,
                             {a, b, logpdf::gamma_log_normaliser(a, b), log(b),
                              quotient_read ? a / b : logpdf::kNaN, digamma_shape_term(a)},
                             seed, grad_x, grad_alpha, grad_beta);
    return;
  }
  value_batch(result, n, x, incx, alpha, incalpha, beta, incbeta);
  logpdf::BatchGradient<3> cells{{grad_x, grad_alpha, grad_beta},
                                 {incx, incalpha, incbeta}, seed, {}};
  const double shared_term = incalpha == 0 ? digamma_shape_term(*alpha) : 0.0;
  double partials[3];
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double alpha_i = alpha[i * incalpha];
    point_partials<Law>(x[i * incx], alpha_i, beta[i * incbeta],
                        incalpha == 0 ? shared_term : digamma_shape_term(alpha_i), result[i],
                        partials);
    cells.add_point(i, partials);
  }
  cells.finish();
}

}  // namespace

extern "C" {

void comp_gamma_logpdf_grad(double *result, double *grad, double x, double alpha,
                            double beta) {
  comp_gamma_logpdf(result, x, alpha, beta);
  point_grad<Gamma>(*result, grad, x, alpha, beta);
}

void comp_inv_gamma_logpdf_grad(double *result, double *grad, double x,
                                double alpha, double beta) {
  comp_inv_gamma_logpdf(result, x, alpha, beta);
  point_grad<InvGamma>(*result, grad, x, alpha, beta);
}

void comp_gamma_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                              ptrdiff_t incx, const double *alpha,
                              ptrdiff_t incalpha, const double *beta,
                              ptrdiff_t incbeta, const double *seed,
                              double *grad_x, double *grad_alpha,
                              double *grad_beta) {
  batch_grad<comp_gamma_logpdf_n, Gamma>(result, n, x, incx, alpha, incalpha,
                                                  beta, incbeta, seed, grad_x,
                                                  grad_alpha, grad_beta);
}

void comp_inv_gamma_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                                  ptrdiff_t incx, const double *alpha,
                                  ptrdiff_t incalpha, const double *beta,
                                  ptrdiff_t incbeta, const double *seed,
                                  double *grad_x, double *grad_alpha,
                                  double *grad_beta) {
  batch_grad<comp_inv_gamma_logpdf_n, InvGamma>(
      result, n, x, incx, alpha, incalpha, beta, incbeta, seed, grad_x, grad_alpha,
      grad_beta);
}

}  // extern "C"
