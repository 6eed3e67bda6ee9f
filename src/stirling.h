// Pieces of Stirling's formula for log-densities whose terms are large and
// cancel (huge shape parameters), so that the small result can be formed
// without ever forming the large terms:
//   lgamma(x) = (x - 1/2) ln x - x + ln(2 pi)/2 + stirling_error(x),
// and the deviance
//   deviance(x, m) = x ln(x/m) + m - x >= 0,
// which is small when x is near m and is then summed from its series
// instead of as the difference of the large x ln(x/m) and x - m.
#ifndef LOGPDF_STIRLING_H
#define LOGPDF_STIRLING_H

#include <math.h>

#include "constants.h"

namespace logpdf {

// lgamma(x) - ((x - 1/2) ln x - x + ln(2 pi)/2) for x >= 10, from the
// asymptotic series sum_k B_2k / (2k (2k - 1) x^(2k - 1)), eight terms,
// which is accurate to rounding there (the first omitted term is below
// 4e-17 of the value at x = 10).
inline double stirling_error(double x) {
  // B_2k / (2k (2k - 1)) for k = 1 .. 8.
  static constexpr double kCoefficients[8] = {
      1.0 / 12.0,          -1.0 / 360.0,    1.0 / 1260.0,
      -1.0 / 1680.0,       1.0 / 1188.0,    -691.0 / 360360.0,
      1.0 / 156.0,         -3617.0 / 122400.0};
  const double inverse_square = 1.0 / (x * x);
  double sum = kCoefficients[7];
  for (int k = 6; k >= 0; --k) sum = kCoefficients[k] + sum * inverse_square;
  return sum / x;
}

// x ln(x/m) + m - x for x >= 0 and m > 0.  Near x = m, with
// v = (x - m)/(x + m), it is (x - m) v + 2x (v^3/3 + v^5/5 + ...), every
// term positive, summed until it stops changing; elsewhere the direct form
// has no cancellation to speak of.  deviance(0, m) = m.
inline double deviance(double x, double m) {
  if (fabs(x - m) < 0.1 * (x + m)) {
    const double v = (x - m) / (x + m);
    const double v2 = v * v;
    double sum = (x - m) * v;
    double term = 2.0 * x * v;
    for (int j = 1; j < 1000; ++j) {
      term = term * v2;
      const double next = sum + term / (2 * j + 1);
      if (next == sum) return sum;
      sum = next;
    }
    return sum;
  }
  if (x == 0.0) return m;
  return x * log(x / m) + m - x;
}

// The smallest shape alpha at which alpha ln y - y - lgamma(alpha) may be
// formed by log_gamma_kernel rather than from its terms.  From alpha = 32
// on, the terms, which grow
// like alpha ln alpha while the sum near y = alpha stays of order ln alpha,
// cancel to an error above 3e-14 relative (1e-13 by alpha = 100, measured
// against 50-digit values); below 32 the direct sum is within 3e-14.  Where
// y / alpha leaves [2^-64, 2^64] the deviance exceeds 43 alpha, the terms
// are at most about 50 times the sum and alpha / y could leave the double
// range, so the direct sum stays there.
constexpr double kLargeShape = 32.0;

// Whether log_gamma_kernel(alpha, y) replaces the direct sum.
inline bool large_shape_near_mode(double alpha, double y) {
  return alpha >= kLargeShape && y > 0x1p-64 * alpha && y < 0x1p64 * alpha;
}

// alpha ln y - y - lgamma(alpha) for alpha >= 10 (the log of the gamma
// density with shape alpha and rate 1 at y, plus ln y), without its large
// terms:
//   (ln alpha - ln 2pi) / 2 - (deviance(alpha, y) + stirling_error(alpha)).
inline double log_gamma_kernel(double alpha, double y) {
  return (0.5 * log(alpha) - 0.5 * kLn2Pi) -
         (deviance(alpha, y) + stirling_error(alpha));
}

}  // namespace logpdf

#endif
