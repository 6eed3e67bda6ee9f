#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "float_checks.h"
#include "logpdf.h"

namespace {

using logpdf_test::bit_identical;
using logpdf_test::relatively_near;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Dirichlet, TwoCategoriesIsTheBetaLaw) {
  const double x[] = {0.3, 0.7};
  const double alpha[] = {2.5, 4.0};
  double dirichlet = 0.0;
  double beta = 0.0;
  comp_dirichlet_logpdf(&dirichlet, x, alpha, 2);
  comp_beta_logpdf(&beta, 0.3, 2.5, 4.0);
  EXPECT_DOUBLE_EQ(dirichlet, beta);
}

TEST(Dirichlet, UniformOnTheTriangleIsLn2Everywhere) {
  const double alpha[] = {1.0, 1.0, 1.0};
  const std::vector<std::vector<double>> points = {
      {1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.01, 0.01, 0.98}, {0.5, 0.25, 0.25}};
  for (const std::vector<double> &x : points) {
    double value = 0.0;
    comp_dirichlet_logpdf(&value, x.data(), alpha, 3);
    EXPECT_DOUBLE_EQ(value, 0.6931471805599453);  // ln 2
  }
}

struct ReferenceCase {
  std::vector<double> x;
  std::vector<double> alpha;
  double value;
};

// x = (0.2, 0.3, 0.5), alpha = (2, 3, 4): ln 7.56.  The others: mpmath, 50
// digits, loggamma(sum alpha) - sum loggamma(alpha_k)
//         + sum (alpha_k - 1) ln x_k.
const ReferenceCase kReferenceCases[] = {
    {{0.2, 0.3, 0.5}, {2.0, 3.0, 4.0}, 2.0228711901914416},
    {{0.1, 0.2, 0.3, 0.4}, {0.5, 1.5, 2.25, 3.0}, 2.791609971120985},
    {{0.05, 0.15, 0.25, 0.35, 0.2},
     {7.5, 0.75, 1.0, 2.5, 4.0},
     -7.9990698350935885},
};

TEST(Dirichlet, MatchesReferences) {
  for (const ReferenceCase &c : kReferenceCases) {
    SCOPED_TRACE(testing::Message() << "K=" << c.x.size());
    double value = 0.0;
    comp_dirichlet_logpdf(&value, c.x.data(), c.alpha.data(),
                          static_cast<int>(c.x.size()));
    EXPECT_TRUE(relatively_near(value, c.value, 1e-14));
  }
}

TEST(Dirichlet, ZeroCoordinateFollowsItsExponent) {
  // (alpha_0 - 1) * ln 0 decides the value.
  struct Case {
    double alpha0;
    double expected;
  };
  const Case cases[] = {{2.0, -kInf}, {0.5, kInf}, {1.0, std::nan("")}};
  const double x[] = {0.0, 1.0};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha0=" << c.alpha0);
    const double alpha[] = {c.alpha0, 2.0};
    double value = 0.0;
    comp_dirichlet_logpdf(&value, x, alpha, 2);
    EXPECT_TRUE(bit_identical(value, c.expected));
  }
}

TEST(Dirichlet, NoCategoriesIsPlusInfinityWithoutReading) {
  for (int k : {0, -1, -100}) {
    SCOPED_TRACE(testing::Message() << "K=" << k);
    double value = 0.0;
    comp_dirichlet_logpdf(&value, nullptr, nullptr, k);
    EXPECT_EQ(value, kInf);
  }
}

}  // namespace
