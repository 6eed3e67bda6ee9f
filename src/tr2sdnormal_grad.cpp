// Gradient of the truncated normal log-density
//   log phi(z) - log Z - ln(v)/2,  Z = Phi(zhi) - Phi(zlo),  sigma = sqrt(v):
// with r_lo = phi(zlo)/Z and r_hi = phi(zhi)/Z,
//   d/dx  = -z/sigma,             d/dmu = (z + r_hi - r_lo)/sigma,
//   d/dlo = r_lo/sigma,           d/dhi = -r_hi/sigma,
//   d/dv  = (z^2 - 1 + zhi r_hi - zlo r_lo) / (2v).
// The ratios come from the value's log-scale mass: in a tail, with the
// interval mirrored into the upper tail (0 < a < b, a the nearer bound),
// r_a = exp(log(phi(a)/Z)), finite however far out a lies, and
// r_b = r_a exp(-(b - a)(b + a)/2), the width b - a from the raw bounds.
// On intervals narrower than 1/2 the differences are formed without
// cancellation: r_b - r_a = r_a expm1(-(b - a)(b + a)/2) and
// b r_b - a r_a = b (r_b - r_a) + (b - a) r_a.  On a vanishing straddling
// interval Z = (b - a) phi(m) to rounding, m the midpoint, so
// r_hi - r_lo = -m and r_lo = sigma/(hi - lo).  An infinite bound has
// ratio 0 and contributes nothing.  Beyond 2^510 (3.4e153), where z^2
// and a r_a approach the double range: a tail's nearer bound a takes
// r_a = a + 1/a - 2/a^3 ..., which is a in double, the farther one
// nothing (its width from a is beyond 2^458, so r_b = 0), and so
// b r_b - a r_a = -a^2 - 1; d/dv is formed as
//   2 ((z/2 - c/2)/sigma) ((z/2 + c/2)/sigma) + (w - 1)/(2v),
// z^2 - c^2 from the halves' difference and sum, c = a and w = -1 in such
// a tail, c = 0 and w = b r_b - a r_a elsewhere; below 2^510 the plain
// form.  Where the value is not finite every partial is NaN.
#include <math.h>
#include <stddef.h>

#include "detail/gradient.h"
#include "detail/truncated_normal_mass.h"
#include "logpdf.h"
#include "detail/normal.h"

namespace {

using logpdf::TruncatedNormalMass;
using logpdf::standardised;

// Intervals narrower than this (standardised) take the differences of the
// ratios from expm1.
constexpr double kNarrow = 0.5;

// Beyond this |z| (2^510) squares and a r_a approach the double range.
constexpr double kSquareLimit = 0x1p510;

// The ratios of an interval [a, b] (a finite, b possibly +inf) given r_a
// and the width b - a: r_b - r_a and b r_b - a r_a.
struct BoundTerms {
  double r_near, r_far, difference, weighted_difference;
};

BoundTerms bound_terms(double a, double b, double width, double r_a) {
  const double exponent = -(width * (a + b)) * 0.5;
  const double r_b = r_a * exp(exponent);
  if (width < kNarrow) {
    const double difference = r_a * expm1(exponent);
    return {r_a, r_b, difference, b * difference + width * r_a};
  }
  const double b_term = b == logpdf::kInfinity ? 0.0 : b * r_b;
  return {r_a, r_b, r_b - r_a, b_term - a * r_a};
}

// A tail's terms beyond kSquareLimit, a its nearer bound: r_a = a, r_b = 0,
// r_b - r_a = -a, and b r_b - a r_a + a^2 = -1.
BoundTerms far_tail_terms(double a) { return {a, 0.0, -a, -1.0}; }

// d/dv = (z^2 - 1 + (zhi r_hi - zlo r_lo)) / (2v), given c, the squared
// bound, and w, the weighted difference plus c^2.
double v_partial(double z, double v, double sigma, double squared_bound, double weighted) {
  if (squared_bound == 0.0 && fabs(z) <= kSquareLimit) {
    return ((z * z - 1.0) + weighted) / (2.0 * v);
  }
  const double difference = (0.5 * z - 0.5 * squared_bound) / sigma;
  const double sum = (0.5 * z + 0.5 * squared_bound) / sigma;
  return 2.0 * (difference * sum) + (weighted - 1.0) / (2.0 * v);
}

// The partials x, mu, v, lo, hi at a point with value `value`.
void truncated_normal_partials(double x, double mu, double v, double lo,
                               double hi, double value,
                               const TruncatedNormalMass &mass,
                               double *partials) {
  if (!logpdf::is_finite(value) || mass.kind == TruncatedNormalMass::kNoMass) {
    logpdf::set_nan(partials, 5);
    return;
  }
  const double sigma = sqrt(v);
  const double z = standardised(x, mu, sigma);
  // r_lo, r_hi, r_hi - r_lo and zhi r_hi - zlo r_lo (plus c^2, c the
  // squared bound: a tail's nearer bound beyond kSquareLimit, else 0).
  double r_lo, r_hi, difference, weighted_difference, squared_bound = 0.0;
  const double zlo = standardised(lo, mu, sigma);
  const double zhi = standardised(hi, mu, sigma);
  switch (mass.kind) {
    case TruncatedNormalMass::kStraddle: {
      const double width = standardised(hi, lo, sigma);
      r_lo = exp(logpdf::std_normal_logpdf(zlo) - mass.log_term);
      if (width < kNarrow) {
        const BoundTerms t = bound_terms(zlo, zhi, width, r_lo);
        r_hi = t.r_far;
        difference = t.difference;
        weighted_difference = t.weighted_difference;
      } else {
        r_hi = exp(logpdf::std_normal_logpdf(zhi) - mass.log_term);
        difference = r_hi - r_lo;
        weighted_difference = (r_hi == 0.0 ? 0.0 : zhi * r_hi) -
                              (r_lo == 0.0 ? 0.0 : zlo * r_lo);
      }
      break;
    }
    case TruncatedNormalMass::kVanishingStraddle:
      // (b - a) r_lo = 1 to rounding.
      r_lo = sigma / (hi - lo);
      r_hi = r_lo;
      difference = -(0.5 * zlo + 0.5 * zhi);
      weighted_difference = zhi * difference + 1.0;
      break;
    case TruncatedNormalMass::kUpperTail: {
      const BoundTerms t = zlo > kSquareLimit ? far_tail_terms(zlo)
                                              : bound_terms(zlo, zhi, standardised(hi, lo, sigma),
                                                            exp(mass.log_term));
      if (zlo > kSquareLimit) squared_bound = zlo;
      r_lo = t.r_near;
      r_hi = t.r_far;
      difference = t.difference;
      weighted_difference = t.weighted_difference;
      break;
    }
    default: {  // the lower tail, mirrored: a = -zhi, b = -zlo
      const BoundTerms t = -zhi > kSquareLimit
                               ? far_tail_terms(-zhi)
                               : bound_terms(-zhi, -zlo, standardised(hi, lo, sigma),
                                             exp(mass.log_term));
      if (-zhi > kSquareLimit) squared_bound = zhi;
      r_hi = t.r_near;
      r_lo = t.r_far;
      difference = -t.difference;
      weighted_difference = t.weighted_difference;
      break;
    }
  }
  partials[0] = -z / sigma;
  partials[1] = (z + difference) / sigma;
  partials[2] = v_partial(z, v, sigma, squared_bound, weighted_difference);
  partials[3] = r_lo / sigma;
  partials[4] = -r_hi / sigma;
}

}  // namespace

extern "C" {

void tr2sdnormal_logpdf_grad(double *result, double *grad, double x, double mu,
                             double v, double lo, double hi) {
  TruncatedNormalMass mass;
  *result = logpdf::truncated_normal_value(x, mu, v, lo, hi, &mass);
  truncated_normal_partials(x, mu, v, lo, hi, *result, mass, grad);
}

void tr2sdnormal_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                               ptrdiff_t incx, const double *mu,
                               ptrdiff_t incmu, const double *v, ptrdiff_t incv,
                               const double *lo, ptrdiff_t inclo,
                               const double *hi, ptrdiff_t inchi,
                               const double *seed, double *grad_x,
                               double *grad_mu, double *grad_v, double *grad_lo,
                               double *grad_hi) {
  if (n <= 0) return;
  logpdf::BatchGradient<5> cells{{grad_x, grad_mu, grad_v, grad_lo, grad_hi},
                                 {incx, incmu, incv, inclo, inchi}, seed, {}};
  double partials[5];
  if (incmu == 0 && incv == 0 && inclo == 0 && inchi == 0) {
    // One interval for every point: its mass once, the values from the
    // value twin's batch.
    tr2sdnormal_logpdf_n(result, n, x, incx, mu, 0, v, 0, lo, 0, hi, 0);
    const TruncatedNormalMass mass = logpdf::truncated_normal_mass(*mu, *v, *lo, *hi);
    for (ptrdiff_t i = 0; i < n; ++i) {
      truncated_normal_partials(x[i * incx], *mu, *v, *lo, *hi, result[i], mass,
                                partials);
      cells.add_point(i, partials);
    }
  } else {
    for (ptrdiff_t i = 0; i < n; ++i) {
      const double xi = x[i * incx], mui = mu[i * incmu], vi = v[i * incv],
                   loi = lo[i * inclo], hii = hi[i * inchi];
      TruncatedNormalMass mass;
      result[i] = logpdf::truncated_normal_value(xi, mui, vi, loi, hii, &mass);
      truncated_normal_partials(xi, mui, vi, loi, hii, result[i], mass, partials);
      cells.add_point(i, partials);
    }
  }
  cells.finish();
}

}  // extern "C"
