#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_checks.h"
#include "logpdf.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::bit_identical;
using logpdf_test::capture_stdout;
using logpdf_test::relatively_near;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  double x, mu, v, lo, hi;
};

testing::Message describe(const Case &c) {
  return testing::Message() << "x=" << c.x << " mu=" << c.mu << " v=" << c.v
                            << " lo=" << c.lo << " hi=" << c.hi;
}

double truncated_normal(const Case &c) {
  double value;
  tr2sdnormal_logpdf(&value, c.x, c.mu, c.v, c.lo, c.hi);
  return value;
}

// Bounds on both sides of the mean: the mass is Phi(zhi) - Phi(zlo) with
// Phi(z) = (erf(z/sqrt2) + 1) * 0.5, and the value is
// t - log(mass) - log(v) * 0.5, subtracted left to right.
double straddling_formula(const Case &c) {
  const double sigma = sqrt(c.v);
  const double z = (c.x - c.mu) / sigma;
  const double zlo = (c.lo - c.mu) / sigma;
  const double zhi = (c.hi - c.mu) / sigma;
  const double t = (z * z + 1.8378770664093453) * -0.5;
  const double phi_hi = (erf(zhi / 1.4142135623730951) + 1.0) * 0.5;
  const double phi_lo = (erf(zlo / 1.4142135623730951) + 1.0) * 0.5;
  return t - log(phi_hi - phi_lo) - log(c.v) * 0.5;
}

TEST(TruncatedNormal, StraddlingBoundsFollowTheErfFormula) {
  // Reference values: mpmath, 50 digits, log phi(z) - log(Phi(zhi) -
  // Phi(zlo)) - ln(v)/2 at the exact double arguments.
  struct Reference {
    Case args;
    double expected;
  };
  const Reference references[] = {
      // Infinite bounds: mass 1, the plain value -ln(2pi)/2 - 1/2.
      {{1.0, 0.0, 1.0, -kInf, kInf}, -1.4189385332046727418},
      // Half-normal: the plain value plus ln 2.
      {{1.0, 0.0, 1.0, 0.0, kInf}, -0.72579135264472743236},
      {{-0.5, 0.0, 1.0, -kInf, 0.0}, -0.35079135264472743236},
      // -ln(2pi)/2 - 1/8 - ln(Phi(1.5) - Phi(-0.5)) - ln 2.
      {{1.0, 0.0, 4.0, -1.0, 3.0}, -1.2665303483487185557},
      // x outside [lo, hi] keeps the finite value
      // -ln(2pi)/2 - 12.5 - ln(Phi(1) - Phi(-1)).
      {{5.0, 0.0, 1.0, -1.0, 1.0}, -13.03722338690254667},
      {{-40.0, 0.0, 1.0, -2.0, 3.0}, -800.8945433456497854},
      // A bound on the mean itself still straddles.
      {{2.0, 2.0, 0.3, 2.0, 3.5}, 0.38238406132288664254},
      {{-3.0, 1.5, 2.25, -kInf, 1.5}, -5.1312564607528918143},
      {{0.7, -0.4, 0.09, -1.0, 30.0}, -6.4141750417719954398},
      {{1e3, 7.3, 2.9, -1e4, 1e4}, -169907.19094907411994},
      // A lower bound for which 0.5 * erfc(-zlo/sqrt2) would change the
      // value's last bit.
      {{0.2, 0.0, 1.0, -1.3, 1.0}, -0.64395555586612080752},
      // Variances for which log(sqrt(v)) is not log(v) * 0.5 to the bit.
      {{0.5, 1.0, 3.0, -2.0, 4.0}, -1.4229750371286203581},
      {{-0.3, 0.2, 0.7, -1.0, 0.9}, -0.59463437674734906193},
  };
  for (const Reference &r : references) {
    SCOPED_TRACE(describe(r.args));
    const double value = truncated_normal(r.args);
    EXPECT_TRUE(bit_identical(value, straddling_formula(r.args)));
    EXPECT_TRUE(relatively_near(value, r.expected, 1e-14));
  }
  // With infinite bounds the mass is exactly 1: the standard normal value.
  double plain;
  comp_std_normal_logpdf(&plain, 1.0);
  EXPECT_TRUE(bit_identical(truncated_normal({1.0, 0.0, 1.0, -kInf, kInf}),
                            plain));
}

// Relative error allowed for bounds in one tail: standardised bounds up to
// 30 in magnitude, and up to 1e4.
constexpr double kWithin30 = 1e-12;
constexpr double kWithin1e4 = 1e-9;

TEST(TruncatedNormal, BoundsInOneTailAreFiniteAndAccurate) {
  // Reference values: mpmath, 50 digits, log phi(z) - log(Q(a) - Q(b)) -
  // ln(v)/2 with Q(a) = erfc(a/sqrt2)/2 and a < b the standardised bounds
  // mirrored into the upper tail, at the exact double arguments.  None of
  // the values is near 0, so the relative error is meaningful.  Where mu and
  // v are not 0 and 1, the comments give the standardised bounds z.
  struct Reference {
    Case args;
    double expected;
    double tolerance;
  };
  const Reference references[] = {
      // Both erf values round to 1, yet the mass is about 7.6e-24.
      {{11.0, 0.0, 1.0, 10.0, 12.0}, -8.1876533824590635311, kWithin30},
      // Just past the mean: erfc would round both tails to 1/2.
      {{1.5e-8, 0.0, 1.0, 1e-8, 2e-8}, 18.420680743952365455, kWithin30},
      {{0.25, 0.0, 1.0, 1e-300, 0.5}, 0.70287498105089488697, kWithin30},
      {{0.45, 0.0, 1.0, 0.4, 0.6}, 1.6344373915513964659, kWithin30},
      {{2.0, 0.0, 1.0, 1.5, 2.5}, -0.11543748546587470824, kWithin30},
      {{3.0, 0.0, 1.0, 0.75, kInf}, -3.9344903032850164498, kWithin30},
      {{25.5, 0.0, 1.0, 25.0, 26.5}, -9.4045305251844137907, kWithin30},
      {{26.5, 0.0, 1.0, 26.0, 27.0}, -9.8654296032738566857, kWithin30},
      // Narrow, x on the upper bound.
      {{30.0, 0.0, 1.0, 29.99, 30.0}, 4.4514409216309636648, kWithin30},
      // x far outside, the upper bound infinite.
      {{0.0, 0.0, 1.0, 29.0, kInf}, 423.86848137652548994, kWithin30},
      // Narrow, x on the lower bound.
      {{100.0, 0.0, 1.0, 100.0, 100.001}, 6.95733880954221099, kWithin1e4},
      {{5000.0, 0.0, 1.0, 1e3, 1e4}, -11999993.09224372102, kWithin1e4},
      {{1e4, 0.0, 1.0, 1e4, kInf}, 9.2103403819761824861, kWithin1e4},
      // Width 7e-4 at z = 9143, x inside: log phi(z) and log Q(a), both
      // about -4.2e7, must not be formed apart.
      {{9143.372527509511, 0.0, 1.0, 9143.371933183163, 9143.372631211541},
       3.6883301092624403856, kWithin1e4},
      // Intervals so narrow that any difference of two tail masses, however
      // formed, cancels most of its digits.
      {{3.000005, 0.0, 1.0, 3.0, 3.00001}, 11.512925464930344424, kWithin30},
      {{2.00000000005, 0.0, 1.0, 2.0, 2.0000000001}, 23.025850847200089264,
       kWithin30},
      {{-1.0000005, 0.0, 1.0, -1.000001, -1.0}, 13.815510558046540631,
       kWithin30},
      {{25.74568764306342, 0.0, 1.0, 25.745687632312134, 25.745687643819377},
       18.280289031318378658, kWithin30},
      {{100.00000000005, 0.0, 1.0, 100.0, 100.000000000001},
       27.636275058758484547, kWithin1e4},
      // x just below the interval.
      {{9999.0, 0.0, 1.0, 1e4, 1e4 + 1.0}, 10008.710340381976182, kWithin1e4},
      // Lower tail: z on [-12, -10], x at z = -11.
      {{-19.0, 3.0, 4.0, -21.0, -17.0}, -8.8808005630190088406, kWithin30},
      // z on [-32, -30], x at z = -31.
      {{-17.0, -1.5, 0.25, -17.5, -16.5}, -26.404547396301530325, kWithin1e4},
      // z on [-0.6, -1e-6].
      {{-1.65, -1.5, 0.25, -1.8, -1.5000005}, 1.2175513119793868034,
       kWithin30},
      // Lower bound infinite, x outside: z = -503, zhi = -500.
      {{-1003.0, 3.0, 4.0, -kInf, -997.0}, -1498.9785350821777528, kWithin1e4},
      // z on [-1e4, -9999], x at z = -9999.5.
      {{-19996.0, 3.0, 4.0, -19997.0, -19995.0}, -4991.1079068035820959,
       kWithin1e4},
      // mu and v not exactly representable.  z on [-22, -20], x at z = -21.
      {{-28.46171136844544, 7.3, 2.9, -30.16465000503808, -26.758772731852797},
       -18.034138530603635734, kWithin30},
      // zhi = -2, x at z = -3, lower bound infinite.
      {{2.1911840902220794, 7.3, 2.9, -kInf, 3.89412272681472},
       -2.1681095680188555009, kWithin30},
      // z on [4e3, 6e3], x at z = 5e3.
      {{2738.71278752583, 0.1, 0.3, 2190.990230020664, 3286.4353450309964},
       -4499991.1039638950189, kWithin1e4},
  };
  for (const Reference &r : references) {
    SCOPED_TRACE(describe(r.args));
    EXPECT_TRUE(relatively_near(truncated_normal(r.args), r.expected,
                                r.tolerance));
  }
}

// One case for each way the mass is formed: straddling the mean, each tail
// near the mean, at moderate distance and far out, and infinite bounds.
TEST(TruncatedNormal, EmptyIntervalIsPlusInfinity) {
  const Case cases[] = {
      {0.5, 0.0, 1.0, 0.0, 0.0},         {0.2, 0.0, 1.0, 0.3, 0.3},
      {1.0, 0.0, 1.0, 2.0, 2.0},         {31.0, 0.0, 1.0, 30.0, 30.0},
      {-40.0, 3.0, 4.0, -1e4, -1e4},     {0.0, -1.5, 0.25, -1.6, -1.6},
      {0.0, 0.0, 1.0, kInf, kInf},       {0.0, 0.0, 1.0, -kInf, -kInf},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(truncated_normal(c), kInf) << describe(c);
  }
}

TEST(TruncatedNormal, ReversedIntervalIsNaN) {
  const Case cases[] = {
      {0.0, 0.0, 1.0, 1.0, -1.0},       {0.15, 0.0, 1.0, 0.2, 0.1},
      {2.5, 0.0, 1.0, 3.0, 2.0},        {30.5, 0.0, 1.0, 31.0, 30.0},
      {-0.15, 0.0, 1.0, -0.1, -0.2},    {-30.5, 0.0, 1.0, -30.0, -31.0},
      {0.0, 3.0, 4.0, 1e4, 9999.0},     {31.0, 0.0, 1.0, 30.0, -kInf},
      {0.0, 0.0, 1.0, kInf, -30.0},     {0.0, 0.0, 1.0, kInf, -kInf},
      {0.0, 0.0, 1.0, -0.1, -kInf},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(std::isnan(truncated_normal(c))) << describe(c);
  }
}

TEST(TruncatedNormal, NonPositiveVarianceIsNaNWithoutOutput) {
  const double bad_variances[] = {0.0, -0.0, -1.0, -kInf};
  const Case intervals[] = {
      {1.5, 0.0, 0.0, -1.0, 2.0},  {1.5, 0.0, 0.0, 1.0, 2.0},
      {-2.5, 0.0, 0.0, -3.0, -2.0}, {0.0, 0.0, 0.0, -kInf, kInf},
      {30.5, 0.0, 0.0, 30.0, 31.0},
  };
  for (double v : bad_variances) {
    for (Case c : intervals) {
      c.v = v;
      EXPECT_TRUE(std::isnan(truncated_normal(c))) << describe(c);
    }
  }
  EXPECT_EQ(capture_stdout([] {
              truncated_normal({1.5, 0.0, -1.0, 1.0, 2.0});
              truncated_normal({1.0, 0.0, 1.0, 3.0, 2.0});
            }),
            "");
}

}  // namespace
