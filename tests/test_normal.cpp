#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_checks.h"
#include "logpdf.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::bit_identical;
using logpdf_test::capture_stdout;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The largest double whose square is finite, and the next one up.
constexpr double kLargestFiniteSquare = 1.3407807929942596e154;
constexpr double kSmallestOverflowingSquare = 1.3407807929942597e154;

double std_normal(double x) {
  double value;
  comp_std_normal_logpdf(&value, x);
  return value;
}

double zero_mean_normal(double x, double sigma) {
  double value;
  comp_zero_mean_normal_logpdf(&value, x, sigma);
  return value;
}

double normal(double x, double mu, double sigma) {
  double value;
  comp_normal_logpdf(&value, x, mu, sigma);
  return value;
}

// Points and parameters for the exact checks.  Besides ordinary values they
// hold signed zeros, a subnormal, a point whose square underflows, the two
// sides of the overflow of x*x, infinities and NaN.  They also separate the
// documented operation order from its near variants: x = 1.1 gives other
// bits if x*x + ln 2pi is fused, x = 0.7 with sigma = 1.1 if x/sigma is
// taken as x*(1/sigma), x = 2.5, mu = 1.3, sigma = 0.7 if (x - mu)/sigma is
// split into x/sigma - mu/sigma.
const double kPoints[] = {0.0,   -0.0,  0.7,     1.1,    1.3,
                          2.5,   -7.1,  13.7,    1e-320, 1e-160,
                          1e154,  -2e154,
                          1e300, kInf,  -kInf,   kNaN};
const double kScales[] = {1.0, 0.7, 1.1, 2.9, 1e-300, 1e300, 5e-324};
const double kMeans[] = {0.0, 1.3, -0.7, 1e300, -kInf};

// (x*x + ln 2pi) * -0.5, in that order.
double std_normal_in_documented_order(double x) {
  return (x * x + 1.8378770664093453) * -0.5;
}

TEST(Normal, ClosedForms) {
  // mpmath, 50 digits: -ln(2 pi)/2 - z^2/2 - ln(sigma).
  struct Case {
    const char *call;
    double value;
    double expected;
  };
  const Case cases[] = {
      {"std(0)", std_normal(0.0), -0.91893853320467274178},
      {"std(1)", std_normal(1.0), -1.4189385332046727418},
      {"std(-3)", std_normal(-3.0), -5.4189385332046727418},
      {"zero_mean(0, 2)", zero_mean_normal(0.0, 2.0), -1.6120857137646180512},
      {"zero_mean(3, 3)", zero_mean_normal(3.0, 3.0), -2.5175508218727824332},
      {"zero_mean(1e-3, 1e-3)", zero_mean_normal(1e-3, 1e-3),
       5.4888167457774642895},
      {"normal(3, 1, 2)", normal(3.0, 1.0, 2.0), -2.1120857137646180512},
      {"normal(-1, 2, 0.5)", normal(-1.0, 2.0, 0.5), -18.225791352644727432},
      {"std(largest finite square)", std_normal(kLargestFiniteSquare),
       -8.9884656743115775428e+307},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(c.value, c.expected) << c.call;
  }
  // At x = 0 the value is exactly half the library's ln 2pi constant (which
  // is 0.65 ulp below ln 2pi, so not the double nearest -ln(2pi)/2).
  EXPECT_EQ(std_normal(0.0), 1.8378770664093453 * -0.5);
}

TEST(Normal, UnitScaleAndZeroMeanReduceToTheStandardFormBitForBit) {
  for (double x : kPoints) {
    SCOPED_TRACE(testing::Message() << "x=" << x);
    EXPECT_TRUE(bit_identical(normal(x, 0.0, 1.0), std_normal(x)));
    EXPECT_TRUE(bit_identical(zero_mean_normal(x, 1.0), std_normal(x)));
    for (double sigma : kScales) {
      SCOPED_TRACE(testing::Message() << "sigma=" << sigma);
      EXPECT_TRUE(bit_identical(normal(x, 0.0, sigma),
                                zero_mean_normal(x, sigma)));
    }
  }
}

TEST(Normal, ValuesFollowTheDocumentedOperationOrderBitForBit) {
  for (double x : kPoints) {
    SCOPED_TRACE(testing::Message() << "x=" << x);
    EXPECT_TRUE(bit_identical(std_normal(x), std_normal_in_documented_order(x)));
    for (double sigma : kScales) {
      SCOPED_TRACE(testing::Message() << "sigma=" << sigma);
      EXPECT_TRUE(bit_identical(
          zero_mean_normal(x, sigma),
          std_normal_in_documented_order(x / sigma) - log(sigma)));
      for (double mu : kMeans) {
        SCOPED_TRACE(testing::Message() << "mu=" << mu);
        EXPECT_TRUE(bit_identical(
            normal(x, mu, sigma),
            std_normal_in_documented_order((x - mu) / sigma) - log(sigma)));
      }
    }
  }
}

TEST(Normal, NonPositiveScaleIsNaNWithoutOutput) {
  const double bad_scales[] = {0.0, -0.0, -1e-300, -1.0, -kInf};
  const double points[] = {0.0, 1.0, -2.5, 1e300};
  for (double sigma : bad_scales) {
    for (double x : points) {
      SCOPED_TRACE(testing::Message() << "x=" << x << " sigma=" << sigma);
      EXPECT_TRUE(std::isnan(zero_mean_normal(x, sigma)));
      EXPECT_TRUE(std::isnan(normal(x, 0.0, sigma)));
      EXPECT_TRUE(std::isnan(normal(x, 1.3, sigma)));
    }
  }
  EXPECT_EQ(capture_stdout([] {
              zero_mean_normal(1.0, -1.0);
              normal(1.0, 0.0, 0.0);
            }),
            "");
}

TEST(Normal, OverflowingSquareIsMinusInfinity) {
  struct Case {
    const char *call;
    double value;
  };
  const Case cases[] = {
      {"std(past the largest finite half square)", std_normal(2e154)},
      {"std(-1e200)", std_normal(-1e200)},
      {"std(inf)", std_normal(kInf)},
      {"std(-inf)", std_normal(-kInf)},
      {"zero_mean(1e300, 1e-10)", zero_mean_normal(1e300, 1e-10)},
      {"zero_mean(1, 1e-200)", zero_mean_normal(1.0, 1e-200)},
      {"normal(1e300, -1e300, 1)", normal(1e300, -1e300, 1.0)},
      {"normal(1e308, -1e308, 2): x - mu overflows",
       normal(1e308, -1e308, 2.0)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.value, -kInf) << c.call;
  }
}

}  // namespace
