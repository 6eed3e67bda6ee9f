// Normal log-density with mean mu and variance v, truncated to [lo, hi]:
//   log phi(z) - log(Phi(zhi) - Phi(zlo)) - ln(v)/2,
// with z = (x - mu)/sigma, zlo = (lo - mu)/sigma, zhi = (hi - mu)/sigma and
// sigma = sqrt(v).
//
// When the bounds straddle the mean (zlo <= 0 <= zhi) the mass is
// (erf(zhi/sqrt2) + 1)/2 - (erf(zlo/sqrt2) + 1)/2.  When both lie in one
// tail that difference of two numbers near 1 (or near 0) loses its digits,
// so with the bounds mirrored into the upper tail, 0 < a < b, and Q the
// upper-tail probability the mass is written
//   Q(a) - Q(b) = Q(a) (1 - exp(-D)),  D = log Q(a) - log Q(b),
// and the value as (log phi(z) - log Q(a)) - log(1 - exp(-D)).  log Q comes
// from erfc while Q is far from underflow, and from the Mills ratio
// R = Q/phi further out, where log phi(z) - log Q(a) is formed as
// -(z - a)(z + a)/2 - log R(a) so that the two large squares never cancel.
// D is the difference of the two log Q for wide intervals, and for narrow
// ones the integral over [a, b] of the hazard phi/Q = 1/R, by Gauss-Legendre
// quadrature, so that it keeps its digits however close b is to a.
//
// x outside [lo, hi] still gets the formula's finite value; lo == hi stores
// +inf, lo > hi and v <= 0 store NaN.
#include <math.h>

#include "constants.h"
#include "logpdf.h"
#include "normal_kernel.h"

namespace {

using logpdf::kInfinity;
using logpdf::kSqrt2;
using logpdf::std_normal_logpdf;

// Below this t, Q(t) = erfc(t/sqrt2)/2 is far from underflow (about 1e-149
// at t = 26); from here on the Mills ratio's continued fraction converges in
// 16 terms.
constexpr double kErfcRange = 26.0;

// Intervals up to this width take D from the hazard integral.
constexpr double kNarrowWidth = 0.5;

// Mills ratio R(t) = Q(t)/phi(t) for t >= kErfcRange, from its continued
// fraction 1/(t + 1/(t + 2/(t + 3/(t + ...)))) evaluated from the tail;
// 16 terms are exact to rounding there.  R(+inf) = 0.
double mills_ratio(double t) {
  double denominator = t;
  for (int k = 16; k >= 1; --k) denominator = t + k / denominator;
  return 1.0 / denominator;
}

// log Q(t) for t > 0; -inf at t = +inf.
double log_upper_tail(double t) {
  if (t < kErfcRange) return log(erfc(t / kSqrt2) * 0.5);
  return std_normal_logpdf(t) + log(mills_ratio(t));
}

// The hazard phi(t)/Q(t) = 1/R(t) for t > 0.
double hazard(double t) {
  if (t < kErfcRange) {
    return exp(std_normal_logpdf(t)) / (erfc(t / kSqrt2) * 0.5);
  }
  return 1.0 / mills_ratio(t);
}

// log Q(a) - log Q(b) = integral of the hazard over [a, b], by 8-point
// Gauss-Legendre quadrature; the hazard is smooth and nearly linear, so
// this is exact to rounding for b - a <= kNarrowWidth.
double hazard_integral(double a, double b) {
  static constexpr double kNodes[4] = {0.1834346424956498, 0.525532409916329,
                                       0.7966664774136267, 0.9602898564975363};
  static constexpr double kWeights[4] = {
      0.362683783378362, 0.31370664587788727, 0.22238103445337448,
      0.10122853629037626};
  const double mid = (a + b) * 0.5;
  const double half_width = (b - a) * 0.5;
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double offset = half_width * kNodes[i];
    sum = sum + kWeights[i] * (hazard(mid - offset) + hazard(mid + offset));
  }
  return half_width * sum;
}

// log(1 - exp(d)) for d <= 0, accurate for d near 0 and for d very negative.
double log1m_exp(double d) {
  return d > -logpdf::kLn2 ? log(-expm1(d)) : log1p(-exp(d));
}

// log phi(z) - log(Q(a) - Q(b)) for 0 < a, with z, a and b mirrored into
// the upper tail; b < a gives NaN, b == a gives +inf (NaN for infinite z).
double upper_tail_logpdf(double z, double a, double b) {
  // log phi(z) - log 0: +inf, or NaN when z is infinite too.
  if (b == a) return std_normal_logpdf(z) + kInfinity;
  if (!(b > a)) return logpdf::kNaN;  // lo > hi, also with an infinite bound
  const double head = a < kErfcRange
                          ? std_normal_logpdf(z) - log_upper_tail(a)
                          : -0.5 * ((z - a) * (z + a)) - log(mills_ratio(a));
  const double d = b - a <= kNarrowWidth
                       ? hazard_integral(a, b)
                       : log_upper_tail(a) - log_upper_tail(b);
  return head - log1m_exp(-d);
}

}  // namespace

extern "C" void tr2sdnormal_logpdf(double *result, double x, double mu,
                                   double v, double lo, double hi) {
  const double sigma = sqrt(v);
  const double z = (x - mu) / sigma;
  const double zlo = (lo - mu) / sigma;
  const double zhi = (hi - mu) / sigma;
  const double half_log_v = log(v) * 0.5;
  if (zlo > 0.0) {
    *result = upper_tail_logpdf(z, zlo, zhi) - half_log_v;
  } else if (zhi < 0.0) {
    *result = upper_tail_logpdf(-z, -zhi, -zlo) - half_log_v;
  } else {
    const double t = std_normal_logpdf(z);
    const double phi_hi = (erf(zhi / kSqrt2) + 1.0) * 0.5;
    const double phi_lo = (erf(zlo / kSqrt2) + 1.0) * 0.5;
    *result = t - log(phi_hi - phi_lo) - half_log_v;
  }
}
