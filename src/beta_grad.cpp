// Gradients of the beta and four-parameter beta log-densities.  Beta(a, b)
// at x in (0, 1):
//   d/dx = (a-1)/x - (b-1)/(1-x),
//   d/da = psi(a+b) - psi(a) + ln x,   d/db = psi(a+b) - psi(b) + ln(1-x);
// stretched onto (lo, hi), with u = (x-lo)/(hi-lo), v = (hi-x)/(hi-lo):
//   d/dx  = (a-1)/(x-lo) - (b-1)/(hi-x),
//   d/da  = psi(a+b) - psi(a) + ln u,  d/db = psi(a+b) - psi(b) + ln v,
//   d/dlo = -(a-1)/(x-lo) + (a+b-1)/(hi-lo),
//   d/dhi = (b-1)/(hi-x) - (a+b-1)/(hi-lo).
// The psi differences come from digamma_increments, which never forms the
// large psi values of huge shapes; ln u and ln v from the fractions
// themselves, so that a point near a bound of a wide interval keeps their
// digits.  A width beyond the double range is taken at half scale, like the
// value, and terms beyond it (shapes near its top) at a quarter of the
// scale.  The value is the value twin's; where it is not finite every
// partial is NaN.  A beta batch whose two shapes are shared (below the
// large-shape form) takes one pass, each point's partials from the
// logarithms its value formed; so does a four-parameter one whose shapes
// and bounds are all shared.
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "detail/digamma.h"
#include "detail/gradient.h"
#include "detail/large_shape_beta.h"
#include "logpdf.h"

namespace {


// psi(a+b) - psi(a) and psi(a+b) - psi(b), which every point with these
// shapes shares.
using ShapeTerms = logpdf::DigammaIncrements;
using logpdf::digamma_increments;

// The partials at x, given ln x and ln(1-x).
void beta_partials_from_logs(double x, double a, double b, const ShapeTerms &shapes,
                             double log_x, double log_complement, double *partials) {
  const double complement = 1.0 - x;
  const double lower = (a - 1.0) / x, upper = (b - 1.0) / complement;
  // A term beyond the double range (shapes near its top), whose difference
  // with the other may not be: at a quarter of the scale.
  partials[0] = fabs(lower) <= DBL_MAX && fabs(upper) <= DBL_MAX
                    ? lower - upper
                    : (0.25 * (a - 1.0) / x - 0.25 * (b - 1.0) / complement) * 4.0;
  partials[1] = shapes.a + log_x;
  partials[2] = shapes.b + log_complement;
}

void beta_partials(double x, double a, double b, const ShapeTerms &shapes,
                   double value, double *partials) {
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(partials, 3);
    return;
  }
  beta_partials_from_logs(x, a, b, shapes, log(x), log(1.0 - x), partials);
}

// The value twins' direct sums from their logarithms (the same operations,
// so the same bits but for which NaN a NaN value carries):
//   normaliser + (a-1) ln x + (b-1) ln(1-x), left to right;
//   ((normaliser + (a-1) ln(x-lo)) + (b-1) ln(hi-x)) - (a+b-1) ln(hi-lo).
double beta_direct_sum(double normaliser, double a, double b, double log_x,
                       double log_complement) {
  return normaliser + (a - 1.0) * log_x + (b - 1.0) * log_complement;
}

double gen_beta_direct_sum(double normaliser, double a, double b, double log_below,
                           double log_above, double log_width) {
  return ((normaliser + (a - 1.0) * log_below) + (b - 1.0) * log_above) -
         ((a + b) - 1.0) * log_width;
}

// The batch at shared shapes below the large-shape form, in one pass: each
// point's value from ln x and ln(1-x) as the value twin forms it, then its
// partials from the same logarithms.
void shared_shapes_batch(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
                         double a, double b, const double *seed, double *grad_x,
                         double *grad_a, double *grad_b) {
  const double normaliser = logpdf::beta_log_normaliser(a, b);
  const ShapeTerms shapes = digamma_increments(a, b);
  logpdf::PointAndSharedPair cells(grad_x, incx, grad_a, grad_b, seed);
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double point = x[i * incx];
    const double log_x = log(point), log_complement = log(1.0 - point);
    const double value = beta_direct_sum(normaliser, a, b, log_x, log_complement);
    result[i] = value;
    double partials[3];
    if (__builtin_expect(logpdf::is_finite(value), 1)) {
      beta_partials_from_logs(point, a, b, shapes, log_x, log_complement, partials);
    } else {
      // Which of two NaNs an operation keeps is the compiled code's choice:
      // a NaN value is the value twin's own.
      if (value != value) comp_beta_logpdf_n(result + i, 1, &point, 0, &a, 0, &b, 0);
      logpdf::set_nan(partials, 3);
    }
    cells.add_point(i, partials);
  }
  cells.finish();
}

// ln f for a fraction f = distance / width of the interval.
double log_fraction(double distance, double width) {
  const double fraction = distance / width;
  return fraction >= DBL_MIN ? log(fraction) : log(distance) - log(width);
}

// The partials at a point with distances below = x - lo and above = hi - x
// and width hi - lo, all three at the scale `scale` (1, or 1/2 where the
// width overflows).
void gen_beta_partials_at(double a, double b, double below, double above, double width,
                          double scale, const ShapeTerms &shapes, double *partials) {
  double lower = (a - 1.0) / below * scale;
  double upper = (b - 1.0) / above * scale;
  double whole = ((a + b) - 1.0) / width * scale;
  partials[1] = shapes.a + log_fraction(below, width);
  partials[2] = shapes.b + log_fraction(above, width);
  double unscale = 1.0;
  if (!(fabs(lower) <= DBL_MAX && fabs(upper) <= DBL_MAX && fabs(whole) <= DBL_MAX)) {
    // Terms beyond the double range (shapes near its top), whose
    // differences may not be: at a quarter of the scale.
    lower = 0.25 * (a - 1.0) / below * scale;
    upper = 0.25 * (b - 1.0) / above * scale;
    whole = ((0.25 * a + 0.25 * b) - 0.25) / width * scale;
    unscale = 4.0;
  }
  partials[0] = (lower - upper) * unscale;
  partials[3] = (whole - lower) * unscale;
  partials[4] = (upper - whole) * unscale;
}

void gen_beta_partials(double x, double a, double b, double lo, double hi,
                       const ShapeTerms &shapes, double value, double *partials) {
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(partials, 5);
    return;
  }
  // x - lo, hi - x and hi - lo, all halved when the width overflows.
  double below = x - lo, above = hi - x, width = hi - lo, scale = 1.0;
  if (fabs(width) == logpdf::kInfinity) {
    below = x * 0.5 - lo * 0.5;
    above = hi * 0.5 - x * 0.5;
    width = hi * 0.5 - lo * 0.5;
    scale = 0.5;
  }
  gen_beta_partials_at(a, b, below, above, width, scale, shapes, partials);
}

// The four-parameter batch at shared shapes (below the large-shape form)
// and shared bounds with a finite, nonzero width, in one pass: each
// point's value as the value twin forms it, ln(hi-lo) once, then its
// partials; the shapes' sums in the lanes of one vector, the bounds' in
// those of another.
void shared_parameters_gen_batch(double *result, ptrdiff_t n, const double *x,
                                 ptrdiff_t incx, double a, double b, double lo, double hi,
                                 const double *seed, double *grad_x, double *grad_a,
                                 double *grad_b, double *grad_lo, double *grad_hi) {
  const double normaliser = logpdf::beta_log_normaliser(a, b);
  const ShapeTerms shapes = digamma_increments(a, b);
  const double width = hi - lo, log_width = log(width);
  logpdf::PointAndSharedPair cells(grad_x, incx, grad_a, grad_b, seed);
  logpdf::SharedPairSum bound_cells(grad_lo, grad_hi);
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double point = x[i * incx];
    const double below = point - lo, above = hi - point;
    const double value =
        gen_beta_direct_sum(normaliser, a, b, log(below), log(above), log_width);
    result[i] = value;
    double partials[5];
    if (__builtin_expect(logpdf::is_finite(value), 1)) {
      gen_beta_partials_at(a, b, below, above, width, 1.0, shapes, partials);
    } else {
      // A NaN value is the value twin's own (see shared_shapes_batch).
      if (value != value) {
        comp_gen_beta_logpdf_n(result + i, 1, &point, 0, &a, 0, &b, 0, &lo, 0, &hi, 0);
      }
      logpdf::set_nan(partials, 5);
    }
    cells.add_point(i, partials);
    bound_cells.add_point(seed, i, logpdf::DoublePair{partials[3], partials[4]});
  }
  cells.finish();
  bound_cells.finish();
}

}  // namespace

extern "C" {

void comp_beta_logpdf_grad(double *result, double *grad, double x, double a,
                           double b) {
  comp_beta_logpdf(result, x, a, b);
  if (!logpdf::is_finite(*result)) {
    logpdf::set_nan(grad, 3);
    return;
  }
  beta_partials(x, a, b, digamma_increments(a, b), *result, grad);
}

void comp_gen_beta_logpdf_grad(double *result, double *grad, double x, double a,
                               double b, double lo, double hi) {
  comp_gen_beta_logpdf(result, x, a, b, lo, hi);
  if (!logpdf::is_finite(*result)) {
    logpdf::set_nan(grad, 5);
    return;
  }
  gen_beta_partials(x, a, b, lo, hi, digamma_increments(a, b), *result, grad);
}

void comp_beta_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                             ptrdiff_t incx, const double *a, ptrdiff_t inca,
                             const double *b, ptrdiff_t incb, const double *seed,
                             double *grad_x, double *grad_a, double *grad_b) {
  if (n <= 0) return;
  if (inca == 0 && incb == 0 && !logpdf::beta_takes_large_shape_form(*a, *b)) {
    shared_shapes_batch(result, n, x, incx, *a, *b, seed, grad_x, grad_a, grad_b);
    return;
  }
  comp_beta_logpdf_n(result, n, x, incx, a, inca, b, incb);
  logpdf::BatchGradient<3> cells{{grad_x, grad_a, grad_b}, {incx, inca, incb}, seed, {}};
  const bool shared_shapes = inca == 0 && incb == 0;
  const ShapeTerms shared = digamma_increments(*a, *b);
  double partials[3];
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double ai = a[i * inca], bi = b[i * incb];
    beta_partials(x[i * incx], ai, bi, shared_shapes ? shared : digamma_increments(ai, bi),
                  result[i], partials);
    cells.add_point(i, partials);
  }
  cells.finish();
}

void comp_gen_beta_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                                 ptrdiff_t incx, const double *a, ptrdiff_t inca,
                                 const double *b, ptrdiff_t incb,
                                 const double *lo, ptrdiff_t inclo,
                                 const double *hi, ptrdiff_t inchi,
                                 const double *seed, double *grad_x,
                                 double *grad_a, double *grad_b, double *grad_lo,
                                 double *grad_hi) {
  if (n <= 0) return;
  if (inca == 0 && incb == 0 && inclo == 0 && inchi == 0 &&
      !logpdf::beta_takes_large_shape_form(*a, *b) && *hi - *lo != 0.0 &&
      logpdf::is_finite(*hi - *lo)) {
    shared_parameters_gen_batch(result, n, x, incx, *a, *b, *lo, *hi, seed, grad_x, grad_a,
                                grad_b, grad_lo, grad_hi);
    return;
  }
  comp_gen_beta_logpdf_n(result, n, x, incx, a, inca, b, incb, lo, inclo, hi, inchi);
  logpdf::BatchGradient<5> cells{{grad_x, grad_a, grad_b, grad_lo, grad_hi},
                                 {incx, inca, incb, inclo, inchi}, seed, {}};
  const bool shared_shapes = inca == 0 && incb == 0;
  const ShapeTerms shared = digamma_increments(*a, *b);
  double partials[5];
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double ai = a[i * inca], bi = b[i * incb];
    gen_beta_partials(x[i * incx], ai, bi, lo[i * inclo], hi[i * inchi],
                      shared_shapes ? shared : digamma_increments(ai, bi), result[i],
                      partials);
    cells.add_point(i, partials);
  }
  cells.finish();
}

}  // extern "C"
