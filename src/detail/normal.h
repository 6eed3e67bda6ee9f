// The normal kernels behind every normal-based value of the library.  The
// exported entry points and the modules that build on them all evaluate
// these same inline functions, so a value is bit-identical wherever it is
// computed.
#ifndef LOGPDF_DETAIL_NORMAL_H
#define LOGPDF_DETAIL_NORMAL_H

#include <float.h>
#include <math.h>

#include "constants.h"

namespace logpdf {

// The plain form (x*x + ln 2pi) * -0.5 from the square x*x: -inf once the
// square has overflowed.
inline double plain_std_normal_logpdf(double square) {
  return (square + kLn2Pi) * -0.5;
}

// -(x*x + ln 2pi) / 2, formed as (-x/2)*x - (ln 2pi)/2 without a branch.
// Wherever the plain form's square x*x is finite this has the plain form's
// bits: halving commutes with rounding, so (-x/2)*x is -(x*x)/2 exactly and
// the difference is half the plain form's rounded sum, unless (x/2)*x is
// below 2^-1022, where both forms give -(ln 2pi)/2, the term being far below
// that constant's ulp.  Beyond |x| = 1.3407807929942596e154, the largest
// double whose square is finite, the plain form gives -inf while this one
// stays finite up to |x| = 1.9e154.  -inf for infinite x, NaN (x's) for NaN.
inline double std_normal_logpdf(double x) {
  return (-0.5 * x) * x - kLn2Pi * 0.5;
}

// (x - mu) / sigma, subtraction first.  Where x - mu overflows (x and mu
// beyond DBL_MAX/2 with opposite signs) the halves are subtracted instead,
// ((x/2 - mu/2) / sigma) * 2, the same correctly rounded quotient as with an
// unbounded exponent.
inline double standardised(double x, double mu, double sigma) {
  const double difference = x - mu;
  return fabs(difference) > DBL_MAX ? ((0.5 * x - 0.5 * mu) / sigma) * 2.0
                                    : difference / sigma;
}

// Standard normal value at x / sigma (a true division), minus log(sigma).
inline double zero_mean_normal_logpdf(double x, double sigma) {
  return std_normal_logpdf(x / sigma) - log(sigma);
}

// Standard normal value at (x - mu) / sigma, minus log(sigma).
inline double normal_logpdf(double x, double mu, double sigma) {
  return std_normal_logpdf(standardised(x, mu, sigma)) - log(sigma);
}

}  // namespace logpdf

#endif
