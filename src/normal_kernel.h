// The normal kernels behind every normal-based value of the library.  The
// exported entry points and the modules that build on them all evaluate
// these same inline functions, so a value is bit-identical wherever it is
// computed.
#ifndef LOGPDF_NORMAL_KERNEL_H
#define LOGPDF_NORMAL_KERNEL_H

#include <math.h>

#include "constants.h"

namespace logpdf {

// -(x*x + ln 2pi) / 2, formed as (x*x + ln 2pi) * -0.5.
inline double std_normal_logpdf(double x) { return (x * x + kLn2Pi) * -0.5; }

// Standard normal value at x / sigma (a true division), minus log(sigma).
inline double zero_mean_normal_logpdf(double x, double sigma) {
  return std_normal_logpdf(x / sigma) - log(sigma);
}

// Standard normal value at (x - mu) / sigma, minus log(sigma).
inline double normal_logpdf(double x, double mu, double sigma) {
  return std_normal_logpdf((x - mu) / sigma) - log(sigma);
}

}  // namespace logpdf

#endif
