#include <gtest/gtest.h>

#include <cmath>

#include "../src/log_gamma.h"
#include "float_checks.h"
#include "logpdf.h"

namespace {

using logpdf::log_gamma;
using logpdf_test::bit_identical;
using logpdf_test::relatively_near;

double beta(double x, double a, double b) {
  double value;
  comp_beta_logpdf(&value, x, a, b);
  return value;
}

double gen_beta(double x, double a, double b, double lo, double hi) {
  double value;
  comp_gen_beta_logpdf(&value, x, a, b, lo, hi);
  return value;
}

double gamma_rate(double x, double alpha, double beta) {
  double value;
  comp_gamma_logpdf(&value, x, alpha, beta);
  return value;
}

double inv_gamma_scale(double x, double alpha, double beta) {
  double value;
  comp_inv_gamma_logpdf(&value, x, alpha, beta);
  return value;
}

struct Stored {
  const char *call;
  double value;
  double expected;
};

// Relative tolerance for values whose terms are of the same order as the
// result.
constexpr double kOrdinary = 1e-14;
// With shapes near 1e3, lgamma terms of order 1e4 cancel to a result of
// order 1: an ulp of the terms is about 1e-12 of the result.
constexpr double kLargeShapes = 1e-11;

TEST(BetaGamma, MatchReferenceValues) {
  // mpmath, 50 digits, at the exact double arguments:
  //   beta      loggamma(a+b) - loggamma(a) - loggamma(b)
  //             + (a-1) log x + (b-1) log(1-x)
  //   gen_beta  the same with x - lo, hi - x, less (a+b-1) log(hi-lo)
  //   gamma     a log b - loggamma(a) + (a-1) log x - b x
  //   inv_gamma a log b - loggamma(a) - (a+1) log x - b/x
  // Closed forms are named in the comments.
  struct Reference {
    Stored stored;
    double tolerance;
  };
  const Reference references[] = {
      // ln 1.5
      {{"beta(0.5, 2, 2)", beta(0.5, 2.0, 2.0), 0.40546510810816438198},
       kOrdinary},
      // -ln(0.4 pi), at the double nearest 0.2
      {{"beta(0.2, 0.5, 0.5)", beta(0.2, 0.5, 0.5), -0.22843915397524512978},
       kOrdinary},
      {{"beta(0.3, 2.5, 4)", beta(0.3, 2.5, 4.0), 0.71013568185106623447},
       kOrdinary},
      {{"beta(1e-10, 1e-3, 2)", beta(1e-10, 1e-3, 2.0), 16.096069300261462848},
       kOrdinary},
      {{"beta(0.999999, 0.5, 1e-3)", beta(0.999999, 0.5, 1e-3),
        6.8925556165683109757},
       kOrdinary},
      // ln(9/32): ln(9/8) at the scaled point 1/4, less ln 4
      {{"gen_beta(3, 2, 2, 2, 6)", gen_beta(3.0, 2.0, 2.0, 2.0, 6.0),
        -1.2685113254635071643},
       kOrdinary},
      {{"gen_beta(-1.5, 3.5, 0.8, -4, 2)", gen_beta(-1.5, 3.5, 0.8, -4.0, 2.0),
        -3.0446442468460100348},
       kOrdinary},
      {{"gen_beta(1e-6, 1e-3, 1e-3, -1e-5, 1e-5)",
        gen_beta(1e-6, 1e-3, 1e-3, -1e-5, 1e-5), 4.6138258196783543157},
       kOrdinary},
      // -1
      {{"gamma(1, 1, 1)", gamma_rate(1.0, 1.0, 1.0), -1.0}, kOrdinary},
      // -1 - ln 2
      {{"gamma(2, 2, 0.5)", gamma_rate(2.0, 2.0, 0.5), -1.6931471805599453094},
       kOrdinary},
      // 4 ln 2 - 4
      {{"gamma(2, 3, 2)", gamma_rate(2.0, 3.0, 2.0), -1.2274112777602187623},
       kOrdinary},
      {{"gamma(1e-5, 1e-3, 1)", gamma_rate(1e-5, 1e-3, 1.0),
        4.594223654121404448},
       kOrdinary},
      {{"gamma(0.05, 0.3, 7.5)", gamma_rate(0.05, 0.3, 7.5),
        1.230685502832397513},
       kOrdinary},
      {{"gamma(500, 1e3, 2)", gamma_rate(500.0, 1e3, 2.0),
        -3.6797523254663515147},
       kLargeShapes},
      // -1
      {{"inv_gamma(1, 1, 1)", inv_gamma_scale(1.0, 1.0, 1.0), -1.0},
       kOrdinary},
      // 6 ln 2 - 4: the gamma value at 1/x with beta read as a rate, less
      // 2 ln x
      {{"inv_gamma(0.5, 3, 2)", inv_gamma_scale(0.5, 3.0, 2.0),
        0.1588830833596718565},
       kOrdinary},
      {{"inv_gamma(2, 1e-3, 0.5)", inv_gamma_scale(2.0, 1e-3, 0.5),
        -7.8517123603049188617},
       kOrdinary},
      {{"inv_gamma(1e4, 0.4, 30)", inv_gamma_scale(1e4, 0.4, 30.0),
        -12.333675385803577519},
       kOrdinary},
      {{"inv_gamma(1, 1e3, 1e3)", inv_gamma_scale(1.0, 1e3, 1e3),
        2.5348557729558402279},
       kLargeShapes},
  };
  for (const Reference &r : references) {
    EXPECT_TRUE(relatively_near(r.stored.value, r.stored.expected,
                                r.tolerance))
        << r.stored.call;
  }
}

TEST(BetaGamma, UniformBetaIsZeroInside) {
  for (double x : {1e-300, 0.3, 0.5, 0.9999999999999999}) {
    EXPECT_EQ(beta(x, 1.0, 1.0), 0.0) << "x=" << x;
  }
}

TEST(BetaGamma, GenBetaOnTheUnitIntervalIsTheBetaBitForBit) {
  struct Case {
    double x, a, b;
  };
  const Case cases[] = {
      {0.3, 2.5, 4.0},   {1e-10, 1e-3, 2.0}, {0.999999, 0.5, 1e-3},
      {0.25, 1e3, 3e3},  {0.5, 1.0, 1.0},    {0.0, 2.0, 3.0},
      {1.0, 3.0, 0.5},   {1.5, 2.0, 2.0},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(bit_identical(gen_beta(c.x, c.a, c.b, 0.0, 1.0),
                              beta(c.x, c.a, c.b)))
        << "x=" << c.x << " a=" << c.a << " b=" << c.b;
  }
}

TEST(BetaGamma, ValuesFollowTheDocumentedOperationOrderBitForBit) {
  // Each input gives other bits if the sums are grouped differently, or if
  // beta/x becomes beta * (1/x).
  struct Shape {
    double x, a, b;
  };
  for (const Shape &s : {Shape{0.3, 3.1, 1.7}, Shape{0.7, 3.1, 2.9}}) {
    const double expected =
        ((log(s.b) * s.a - log_gamma(s.a)) + (s.a - 1.0) * log(s.x)) -
        s.b * s.x;
    EXPECT_TRUE(bit_identical(gamma_rate(s.x, s.a, s.b), expected))
        << "x=" << s.x;
  }
  for (const Shape &s : {Shape{2.5, 3.1, 1.7}, Shape{0.7, 2.5, 1.7}}) {
    const double expected =
        ((log(s.b) * s.a - log_gamma(s.a)) - (s.a + 1.0) * log(s.x)) -
        s.b / s.x;
    EXPECT_TRUE(bit_identical(inv_gamma_scale(s.x, s.a, s.b), expected))
        << "x=" << s.x;
  }
}

}  // namespace
