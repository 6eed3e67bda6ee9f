// The gamma kernel alpha ln y - y - lgamma(alpha) for large shapes, formed
// without its large cancelling terms.
#ifndef LOGPDF_LARGE_SHAPE_GAMMA_H
#define LOGPDF_LARGE_SHAPE_GAMMA_H

#include <math.h>

#include "constants.h"
#include "deviance.h"
#include "large_shape.h"
#include "log_gamma.h"
#include "stirling_error.h"

namespace logpdf {

// Whether points with shape alpha may take the gamma kernel's large-shape
// form (see large_shape_near_mode); beta plays no part.
inline bool gamma_takes_large_shape_form(double alpha, double) {
  return alpha >= kLargeShape;
}

// ln beta * alpha - lgamma(alpha), the first term of the gamma pair's direct
// sums, which every point with these shapes shares.
inline double gamma_log_normaliser(double alpha, double beta) {
  return log(beta) * alpha - log_gamma(alpha);
}

// Whether log_gamma_kernel(alpha, y) replaces the direct sum: from
// alpha = kLargeShape on, with y / alpha inside [2^-64, 2^64].  Outside it
// the deviance exceeds 43 alpha, the terms are at most about 50 times the
// sum and alpha / y could leave the double range, so the direct sum stays
// there.
inline bool large_shape_near_mode(double alpha, double y) {
  return alpha >= kLargeShape && y > 0x1p-64 * alpha && y < 0x1p64 * alpha;
}

// alpha ln y - y - lgamma(alpha) for alpha >= 10 (the log of the gamma
// density with shape alpha and rate 1 at y, plus ln y), without its large
// terms:
//   (ln alpha - ln 2pi) / 2 - (deviance(alpha, y) + stirling_error(alpha)),
// y_low being what the rounding of y lost (see deviance).
inline double log_gamma_kernel(double alpha, double y, double y_low = 0.0) {
  return (0.5 * log(alpha) - 0.5 * kLn2Pi) -
         (deviance(alpha, y, y_low) + stirling_error(alpha));
}

// log_gamma_kernel(alpha, y) for a y beyond the double range, from its
// half half_y = y/2: the deviance is homogeneous of degree 1, so
// deviance(alpha, y) = 2 deviance(alpha/2, y/2), with both halves exact;
// half_y_low is what the rounding of half_y lost.
inline double log_gamma_kernel_from_half(double alpha, double half_y,
                                         double half_y_low) {
  return (0.5 * log(alpha) - 0.5 * kLn2Pi) -
         (2.0 * deviance(0.5 * alpha, half_y, half_y_low) +
          stirling_error(alpha));
}

}  // namespace logpdf

#endif
