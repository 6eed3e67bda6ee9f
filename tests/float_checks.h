// Comparisons of doubles for the density tests, as GoogleTest assertion
// results that print both values in full.
#ifndef LOGPDF_TESTS_FLOAT_CHECKS_H
#define LOGPDF_TESTS_FLOAT_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>

namespace logpdf_test {

// The same double bit for bit, so +0 and -0 differ; any two NaNs match,
// whatever their sign and payload.
inline testing::AssertionResult bit_identical(double got, double want) {
  std::uint64_t got_bits, want_bits;
  std::memcpy(&got_bits, &got, sizeof got);
  std::memcpy(&want_bits, &want, sizeof want);
  if (got_bits == want_bits || (std::isnan(got) && std::isnan(want))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << std::hexfloat << got << " is not bit-identical to " << want
         << std::defaultfloat << " (" << got << " vs " << want << ")";
}

// |got - want| <= tolerance * |want|.
inline testing::AssertionResult relatively_near(double got, double want,
                                                double tolerance) {
  const double error = std::fabs(got - want) / std::fabs(want);
  if (error <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << std::setprecision(17) << got << " differs from " << want
         << " by a relative " << std::setprecision(3) << error
         << ", more than " << tolerance;
}

}  // namespace logpdf_test

#endif
