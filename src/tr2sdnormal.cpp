// Normal log-density with mean mu and variance v, truncated to [lo, hi]:
//   log phi(z) - log(Phi(zhi) - Phi(zlo)) - ln(v)/2,
// with z = (x - mu)/sigma, zlo = (lo - mu)/sigma, zhi = (hi - mu)/sigma and
// sigma = sqrt(v).
//
// When the bounds straddle the mean (zlo <= 0 <= zhi) the mass is
// (erf(zhi/sqrt2) + 1)/2 - (erf(zlo/sqrt2) + 1)/2.  When both lie in one
// tail that difference of two numbers near 1 (or near 0) loses its digits,
// so the mass is taken as Q(a) - Q(b) with Q the upper-tail probability and
// a < b the bounds mirrored into the upper tail: as (erf(b/sqrt2) -
// erf(a/sqrt2))/2 while a is near the mean, from erfc while Q(a) is
// representable, and further out from the Mills ratio R = Q/phi in log
// space, where log phi(z) and log Q(a) are combined before they can cancel.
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

// Below this a, erf(a/sqrt2) is smaller than erfc(a/sqrt2) (they are equal
// at the upper quartile 0.674...), so the difference of two erf values
// cancels fewer digits than the difference of two erfc values; near a = 0,
// where erfc(a/sqrt2)/2 rounds to 1/2, it is the only one of the two that
// keeps any.
constexpr double kErfRange = 0.5;

// Below this a, Q(a) = erfc(a/sqrt2)/2 is far from underflow (about 1e-149
// at a = 26) and computed to full relative precision.
constexpr double kErfcRange = 26.0;

// Mills ratio R(z) = Q(z)/phi(z) for z >= kErfcRange, from its continued
// fraction 1/(z + 1/(z + 2/(z + 3/(z + ...)))) evaluated from the tail;
// 16 terms are exact to rounding there.  R(+inf) = 0.
double mills_ratio(double z) {
  double denominator = z;
  for (int k = 16; k >= 1; --k) denominator = z + k / denominator;
  return 1.0 / denominator;
}

// log(1 - exp(d)) for d <= 0, accurate for d near 0 and for d very negative.
double log1m_exp(double d) {
  return d > -logpdf::kLn2 ? log(-expm1(d)) : log1p(-exp(d));
}

// log phi(z) - log(Q(a) - Q(b)) for 0 < a, with z, a and b mirrored into
// the upper tail; b < a gives NaN, b == a gives +inf (NaN for infinite z).
double upper_tail_logpdf(double z, double a, double b) {
  if (a < kErfRange) {
    return logpdf::std_normal_logpdf(z) -
           log((erf(b / kSqrt2) - erf(a / kSqrt2)) * 0.5);
  }
  if (a < kErfcRange) {
    return logpdf::std_normal_logpdf(z) -
           log(erfc(a / kSqrt2) * 0.5 - erfc(b / kSqrt2) * 0.5);
  }
  // log phi(z) - log 0: +inf, or NaN when z is infinite too.
  if (b == a) return logpdf::std_normal_logpdf(z) + kInfinity;
  if (!(b > a)) return logpdf::kNaN;  // lo > hi, also with an infinite bound
  // With Q(a) = phi(a) R(a):
  //   log phi(z) - log Q(a) = -(z - a)(z + a)/2 - log R(a),
  //   log(Q(b)/Q(a)) = -(b - a)(b + a)/2 + log(R(b)/R(a)),
  // the differences of squares factored so that neither the two squares of
  // the log-density and the mass nor those of the two bounds cancel.
  const double ra = mills_ratio(a);
  const double log_ratio = -0.5 * ((b - a) * (b + a)) + log(mills_ratio(b) / ra);
  return (-0.5 * ((z - a) * (z + a)) - log(ra)) - log1m_exp(log_ratio);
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
    const double t = logpdf::std_normal_logpdf(z);
    const double phi_hi = (erf(zhi / kSqrt2) + 1.0) * 0.5;
    const double phi_lo = (erf(zlo / kSqrt2) + 1.0) * 0.5;
    *result = t - log(phi_hi - phi_lo) - half_log_v;
  }
}
