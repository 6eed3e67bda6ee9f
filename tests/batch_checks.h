// Tolerances of the multivariate normal and mixture tests, relative to
// max(1, |value|), and the check that applies them.
#ifndef LOGPDF_TESTS_BATCH_CHECKS_H
#define LOGPDF_TESTS_BATCH_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>

namespace logpdf_test {

// The documented accuracy for well-conditioned factors.
constexpr double kAccuracy = 1e-14;
// A multivariate batch value's distance from the per-point value.
constexpr double kBatchBound = 4e-15;
// Two solves of one system in different operation orders differ by the
// rounding of each, amplified by the factor's condition number: up to 1e3
// for the random factors of d <= 64 in these tests.
constexpr double kSolveBound = 1e-13;

// |got - want| <= tolerance * max(1, |want|), or the same infinity.
inline testing::AssertionResult near_value(double got, double want, double tolerance) {
  if (got == want || std::fabs(got - want) <= tolerance * std::fmax(1.0, std::fabs(want))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << std::hexfloat << got << " is not within " << tolerance
                                     << " of " << want;
}

}  // namespace logpdf_test

#endif
