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
// representable, and in log space from the Mills ratio further out.
//
// x outside [lo, hi] still gets the formula's finite value; lo == hi stores
// +inf, lo > hi and v <= 0 store NaN.
#include <math.h>

#include "constants.h"
#include "logpdf.h"
#include "normal_kernel.h"

namespace {

using logpdf::kInfinity;
using logpdf::kLn2Pi;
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

// log(Q(a) - Q(b)) for 0 < a; b < a gives NaN, b == a gives -inf.
double log_upper_tail_mass(double a, double b) {
  if (a < kErfRange) return log((erf(b / kSqrt2) - erf(a / kSqrt2)) * 0.5);
  if (a < kErfcRange) {
    return log(erfc(a / kSqrt2) * 0.5 - erfc(b / kSqrt2) * 0.5);
  }
  if (b == a) return -kInfinity;  // also a == b == +inf
  if (!(b > a)) return logpdf::kNaN;  // lo > hi, also with an infinite bound
  const double ra = mills_ratio(a);
  const double log_qa = -0.5 * (a * a + kLn2Pi) + log(ra);
  // log(Q(b)/Q(a)) = -(b^2 - a^2)/2 + log(R(b)/R(a)), the difference of
  // squares factored to keep it exact for b close to a.
  const double log_ratio = -0.5 * ((b - a) * (b + a)) + log(mills_ratio(b) / ra);
  return log_qa + log1m_exp(log_ratio);
}

}  // namespace

extern "C" void tr2sdnormal_logpdf(double *result, double x, double mu,
                                   double v, double lo, double hi) {
  const double sigma = sqrt(v);
  const double z = (x - mu) / sigma;
  const double zlo = (lo - mu) / sigma;
  const double zhi = (hi - mu) / sigma;
  const double t = logpdf::std_normal_logpdf(z);
  double log_mass;
  if (zlo > 0.0) {
    log_mass = log_upper_tail_mass(zlo, zhi);
  } else if (zhi < 0.0) {
    log_mass = log_upper_tail_mass(-zhi, -zlo);
  } else {
    const double phi_hi = (erf(zhi / kSqrt2) + 1.0) * 0.5;
    const double phi_lo = (erf(zlo / kSqrt2) + 1.0) * 0.5;
    log_mass = log(phi_hi - phi_lo);
  }
  *result = t - log_mass - log(v) * 0.5;
}
