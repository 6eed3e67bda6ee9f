// The gradient twins of the univariate laws and mixtures: their partials
// against 50-digit mpmath gradients (tests/reference/gradients_univariate.py)
// within each cell's bound, their values bit-identical to the value twins,
// the NaN rule; and the batch twins: values and per-point cells
// bit-identical to the per-point calls (seed null), seeds multiplying each
// point's terms, shared gradients summed with compensation, null gradient
// pointers, NaN points and n <= 0.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "float_checks.h"
#include "gradient_laws.h"
#include "logpdf.h"
#include "reference/gradients_univariate.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::bit_identical;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A law's gradient twins with its reference table: rows of inputs,
// partials and bounds.
struct ReferenceTable {
  const logpdf_test::GradientLaw &law;
  const double *rows;
  std::size_t row_count;

  // Row r's value and gradient cells from the per-point twin (the
  // components after them).
  void call(std::size_t r, double *result, std::vector<double> &grad) const {
    grad.assign(static_cast<std::size_t>(law.inputs + law.components), kNaN);
    law.point_grad(rows + r * 3 * static_cast<std::size_t>(law.inputs), result, grad.data(),
                   grad.data() + law.inputs);
  }
};

template <std::size_t N, std::size_t W>
ReferenceTable table(const char *name, const double (&rows)[N][W]) {
  return {logpdf_test::gradient_law(name), &rows[0][0], N};
}

std::vector<ReferenceTable> tables() {
  using namespace logpdf_reference;
  return {
      table("comp_std_normal_logpdf_grad", k_std_normal_gradients),
      table("comp_zero_mean_normal_logpdf_grad", k_zero_mean_normal_gradients),
      table("comp_normal_logpdf_grad", k_normal_gradients),
      table("tr2sdnormal_logpdf_grad", k_truncated_normal_gradients),
      table("comp_beta_logpdf_grad", k_beta_gradients),
      table("comp_gen_beta_logpdf_grad", k_gen_beta_gradients),
      table("comp_gamma_logpdf_grad", k_gamma_gradients),
      table("comp_inv_gamma_logpdf_grad", k_inv_gamma_gradients),
      table("comp_mixt_zero_mean_normal_logpdf_grad", k_mixt_zero_mean_normal_gradients),
      table("comp_mixt_normal_logpdf_grad", k_mixt_normal_gradients),
  };
}

TEST(Gradients, WithinTheBoundOfMpmathGradients) {
  for (const ReferenceTable &t : tables()) {
    const logpdf_test::GradientLaw &law = t.law;
    const std::size_t width = 3 * static_cast<std::size_t>(law.inputs);
    for (std::size_t r = 0; r < t.row_count; ++r) {
      const double *exact = t.rows + r * width + law.inputs;
      const double *bound = exact + law.inputs;
      double result;
      std::vector<double> grad;
      t.call(r, &result, grad);
      for (int c = 0; c < law.inputs; ++c) {
        if (std::isinf(exact[c])) {  // a partial beyond the double range
          EXPECT_EQ(grad[c], exact[c]) << law.name << " row " << r << " cell " << c;
          continue;
        }
        EXPECT_LE(std::fabs(grad[c] - exact[c]), bound[c])
            << law.name << " row " << r << " cell " << c << ": " << grad[c] << " vs " << exact[c];
      }
    }
  }
}

TEST(Gradients, ValuesAreTheValueTwinsBitsAndRaiseNoException) {
  for (const ReferenceTable &t : tables()) {
    const logpdf_test::GradientLaw &law = t.law;
    for (std::size_t r = 0; r < t.row_count; ++r) {
      double result, value;
      std::vector<double> grad, components(static_cast<std::size_t>(law.components));
      std::feclearexcept(FE_ALL_EXCEPT);
      t.call(r, &result, grad);
      EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0) << law.name << " row " << r;
      law.point_value(t.rows + r * 3 * static_cast<std::size_t>(law.inputs), &value,
                      components.data());
      EXPECT_TRUE(bit_identical(result, value)) << law.name << " row " << r;
      for (int j = 0; j < law.components; ++j) {
        EXPECT_TRUE(bit_identical(grad[static_cast<std::size_t>(law.inputs + j)], components[j]));
      }
    }
  }
}

// Inputs whose value is NaN or infinite: every cell NaN.  The value is
// still the value twin's.
TEST(Gradients, NaNCellsWhereTheValueIsNotFinite) {
  struct Case {
    std::size_t law;  // index into tables()
    std::vector<double> inputs;
  };
  const std::vector<Case> cases = {
      {0, {kInf}},
      {0, {kNaN}},
      {1, {1.0, -1.0}},
      {1, {1.0, 0.0}},
      {2, {1.0, 0.0, kInf}},
      {3, {0.5, 0.0, 1.0, 1.0, 1.0}},                // lo == hi: +inf
      {3, {0.5, 0.0, 1.0, 2.0, 1.0}},                // lo > hi: NaN
      {3, {11.0, 0.0, 1.0, 10.0, kNaN}},
      {3, {0.5, 0.0, -1.0, 0.0, 1.0}},              // v < 0
      {4, {0.0, 2.0, 3.0}},                          // x on a bound: -inf
      {4, {1.5, 2.0, 3.0}},                          // outside (0, 1): NaN
      {4, {0.0, 1.0, 3.0}},                          // 0 * -inf
      {5, {1.0, 2.0, 2.0, 3.0, 3.0}},                // zero width: -inf
      {5, {3.0, 1e300, 1e300, 0.0, 1.0}},
      {6, {-1.0, 2.0, 1.0}},
      {6, {0.0, 2.0, 1.0}},
      {6, {1.0, -2.0, 1.0}},                         // lgamma's pole
      {7, {0.0, 2.0, 1.0}},
      {7, {1.0, 2.0, -1.0}},
      {8, {0.4, 0.2, 0.5, 0.3, 0.5, -1.0, 2.0}},     // a negative sigma
      {9, {0.4, 0.2, -0.5, 1.3, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}},  // a negative weight
  };
  const std::vector<ReferenceTable> all = tables();
  for (const Case &c : cases) {
    const logpdf_test::GradientLaw &law = all[c.law].law;
    double result, value;
    std::vector<double> grad(static_cast<std::size_t>(law.inputs + law.components), 0.0);
    logpdf_test::capture_stdout([&] {
      law.point_grad(c.inputs.data(), &result, grad.data(), grad.data() + law.inputs);
      law.point_value(c.inputs.data(), &value, grad.data() + law.inputs);
    });
    ASSERT_FALSE(std::isfinite(value)) << law.name;
    EXPECT_TRUE(bit_identical(result, value)) << law.name;
    for (int j = 0; j < law.inputs; ++j) EXPECT_TRUE(std::isnan(grad[j])) << law.name << " cell " << j;
  }
}

// A zero weight drops its component from the value and leaves its cells
// finite: d/dw_j = N_j(x)/p(x), and 0 for mu_j and sigma_j.
TEST(Gradients, MixtureAtAZeroWeight) {
  const double w[3] = {0.5, 0.0, 0.5}, mu[3] = {-1.0, 0.0, 1.0}, sigma[3] = {1.0, 0.5, 1.0};
  double result, gx, gw[3], gmu[3], gsigma[3], components[3];
  std::feclearexcept(FE_ALL_EXCEPT);
  comp_mixt_normal_logpdf_grad(&result, &gx, gw, gmu, gsigma, 0.25, 3, w, mu, sigma, components);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
  EXPECT_EQ(gmu[1], 0.0);
  EXPECT_EQ(gsigma[1], 0.0);
  double value, n1;
  comp_mixt_normal_logpdf(&value, 0.25, 3, w, mu, sigma, components);
  comp_normal_logpdf(&n1, 0.25, 0.0, 0.5);
  EXPECT_TRUE(logpdf_test::near_value(gw[1], std::exp(n1 - value), logpdf_test::kNormalBound));
}

// A component whose density underflows at x (sigma 1e-200, z = 1e200,
// whose q overflows) contributes 0 to every partial, without 0 * inf.
TEST(Gradients, MixtureComponentThatContributesNothing) {
  const double w[2] = {0.5, 0.5}, mu[2] = {0.0, 0.0}, sigma[2] = {1e-200, 1.0};
  double result, gx, gw[2], gmu[2], gsigma[2], components[2];
  std::feclearexcept(FE_ALL_EXCEPT);
  comp_mixt_normal_logpdf_grad(&result, &gx, gw, gmu, gsigma, 1.0, 2, w, mu, sigma, components);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
  ASSERT_TRUE(std::isfinite(result));
  EXPECT_EQ(gmu[0], 0.0);
  EXPECT_EQ(gsigma[0], 0.0);
  EXPECT_EQ(gw[0], 0.0);
  EXPECT_EQ(gx, -1.0);  // the other component's alone: -z/sigma at z = 1
}

// Shapes whose sum leaves the double range, where the values are finite:
// psi(a + b) - psi(a) = log1p(b/a) to within b / (2a(a + b)), below
// 2^-1000, so the partials have closed forms; d/dx where its two terms
// leave the range but their difference does not.  The closed forms are
// evaluated on a quarter of the shapes and scaled back (a - 1 is a at
// these shapes), in double: long double, which a valgrind run emulates
// with double's range, would overflow there.  Beta and four-parameter
// beta on [0, 1], and the Dirichlet.
TEST(Gradients, ShapesSummingBeyondTheDoubleRange) {
  struct Case {
    double x, a, b;
  };
  for (const Case &c : {Case{0.5, DBL_MAX, DBL_MAX}, Case{0.4, 1.7e308, 1.7e308},
                        Case{0.5, 0.55 * DBL_MAX, 0.25 * DBL_MAX}}) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x << ", a = " << c.a << ", b = " << c.b);
    const double x = c.x, quarter_a = 0.25 * c.a, quarter_b = 0.25 * c.b;
    const double expected[3] = {4.0 * (quarter_a / x - quarter_b / (1 - x)),
                                std::log(x) + std::log1p(c.b / c.a),
                                std::log1p(-x) + std::log1p(c.a / c.b)};
    double result, grad[3], gen_grad[5];
    std::feclearexcept(FE_ALL_EXCEPT);
    comp_beta_logpdf_grad(&result, grad, c.x, c.a, c.b);
    comp_gen_beta_logpdf_grad(&result, gen_grad, c.x, c.a, c.b, 0.0, 1.0);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
    ASSERT_TRUE(std::isfinite(result));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(logpdf_test::near_value(grad[i], expected[i], logpdf_test::kFiniteBound)) << i;
      EXPECT_TRUE(logpdf_test::near_value(gen_grad[i], expected[i], logpdf_test::kFiniteBound))
          << i;
    }
    // d/dlo = -(a-1)/x + (a+b-1), d/dhi = (b-1)/(1-x) - (a+b-1) on [0, 1].
    EXPECT_TRUE(logpdf_test::near_value(gen_grad[3],
                                        4.0 * (-quarter_a / x + (quarter_a + quarter_b)),
                                        logpdf_test::kFiniteBound));
    EXPECT_TRUE(logpdf_test::near_value(gen_grad[4],
                                        4.0 * (quarter_b / (1 - x) - (quarter_a + quarter_b)),
                                        logpdf_test::kFiniteBound));
  }
  // The Dirichlet: d/dalpha_j = ln(S / alpha_j) + ln x_j; d/dx_0 beyond
  // the range.
  const double x[2] = {0.25, 0.75}, alpha[2] = {DBL_MAX, 0.5 * DBL_MAX};
  double result, grad_x[2], grad_alpha[2];
  std::feclearexcept(FE_ALL_EXCEPT);
  comp_dirichlet_logpdf_grad(&result, grad_x, grad_alpha, x, alpha, 2);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
  ASSERT_TRUE(std::isfinite(result));
  // ln(S / alpha_j) = log1p(alpha_other / alpha_j), with S beyond the range.
  for (int j = 0; j < 2; ++j) {
    EXPECT_TRUE(logpdf_test::near_value(grad_alpha[j],
                                        std::log1p(alpha[1 - j] / alpha[j]) + std::log(x[j]),
                                        logpdf_test::kFiniteBound))
        << j;
    EXPECT_TRUE(logpdf_test::near_value(grad_x[j], (alpha[j] - 1) / x[j],
                                        logpdf_test::kFiniteBound))
        << j;
  }
}

// The weight check prints the value twin's line, from the same site.
TEST(Gradients, MixturePrintsTheValueTwinsLine) {
  const double w[3] = {0.7, 0.2, 0.1}, mu[3] = {-1.0, 0.0, 1.0}, sigma[3] = {0.5, 1.0, 2.0};
  double result, gx, components[3];
  const std::string value_line = logpdf_test::capture_stdout(
      [&] { comp_mixt_normal_logpdf(&result, 0.2, 3, w, mu, sigma, components); });
  EXPECT_FALSE(value_line.empty());
  EXPECT_EQ(logpdf_test::capture_stdout([&] {
              comp_mixt_normal_logpdf_grad(&result, &gx, nullptr, nullptr, nullptr, 0.2, 3, w,
                                           mu, sigma, components);
            }),
            value_line);
  EXPECT_EQ(logpdf_test::capture_stdout([&] {
              comp_mixt_zero_mean_normal_logpdf_grad(&result, &gx, nullptr, nullptr, 0.2, 3, w,
                                                     sigma, components);
            }),
            logpdf_test::capture_stdout([&] {
              comp_mixt_zero_mean_normal_logpdf(&result, 0.2, 3, w, sigma, components);
            }));
  double batch_result[4], batch_components[12], batch_gx[4];
  const double x[4] = {0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(logpdf_test::capture_stdout([&] {
              comp_mixt_normal_logpdf_n_grad(batch_result, 4, x, 1, 3, w, mu, sigma,
                                             batch_components, nullptr, batch_gx, nullptr,
                                             nullptr, nullptr);
            }),
            value_line);
  // k <= 0: the value twin's -inf and a NaN d/dx.
  logpdf_test::capture_stdout([&] {
    comp_mixt_normal_logpdf_grad(&result, &gx, nullptr, nullptr, nullptr, 0.2, 0, w, mu, sigma,
                                 components);
  });
  EXPECT_EQ(result, -kInf);
  EXPECT_TRUE(std::isnan(gx));
}

testing::AssertionResult compensated(double got, const logpdf_test::ExactSum &exact,
                                     std::size_t n) {
  const double sum = exact.sum();
  const double bound = logpdf_test::compensated_bound(exact, n);
  if (std::isnan(got) && std::isnan(sum)) return testing::AssertionSuccess();
  if (std::fabs(got - sum) <= bound) return testing::AssertionSuccess();
  return testing::AssertionFailure() << got << " differs from the exact sum " << sum << " by "
                                     << std::fabs(got - sum) << ", more than " << bound;
}

// A batch over the points (each the law's inputs), x strided and the other
// inputs strided too (backward for some) or, with shared_parameters, point
// 0's (inc 0), under a seed or none: each point's value and strided cells
// the per-point call's bits (times the seed), each shared cell the
// compensated sum of the points' terms.
void check_points(const logpdf_test::GradientLaw &law,
                  const std::vector<std::vector<double>> &points, bool shared_parameters,
                  const double *seed) {
  const std::size_t n = points.size(), m = static_cast<std::size_t>(law.inputs);
  std::vector<std::ptrdiff_t> incs(m);
  for (std::size_t a = 0; a < m; ++a) {
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(a) + 1;
    incs[a] = a == 0 ? 2 : shared_parameters ? 0 : a % 2 == 0 ? step : -step;
  }
  const logpdf_test::GradientBatch batch(law, points, incs);
  const std::vector<bool> formed(m, true);
  std::vector<double> result(n, kNaN), out(batch.outputs(law, n, formed), kNaN);
  batch.call(law, n, batch.inputs.data(), seed, formed, result.data(), out.data());
  std::vector<logpdf_test::ExactSum> shared(m);
  for (std::size_t i = 0; i < n; ++i) {
    double value;
    std::vector<double> grad(m);
    law.point_grad(points[i].data(), &value, grad.data(), nullptr);
    EXPECT_TRUE(bit_identical(result[i], value)) << law.name << " point " << i;
    const double *cells = out.data();
    for (std::size_t a = 0; a < m; ++a) {
      const double term = seed == nullptr ? grad[a] : seed[i] * grad[a];
      if (incs[a] != 0) {
        EXPECT_TRUE(bit_identical(cells[i], term)) << law.name << " point " << i << " input " << a;
      } else {
        shared[a].add(term);
      }
      cells += batch.cells(law, static_cast<int>(a), n);
    }
  }
  const double *cells = out.data();
  for (std::size_t a = 0; a < m; ++a) {
    if (incs[a] == 0) {
      EXPECT_TRUE(compensated(cells[0], shared[a], n)) << law.name << " input " << a;
    }
    cells += batch.cells(law, static_cast<int>(a), n);
  }
}

// The reference table's rows as points, x from every row and the other
// inputs from every row or, shared, from row 0.
void check_batch(const ReferenceTable &t, bool shared_parameters, const double *seed) {
  const std::size_t m = static_cast<std::size_t>(t.law.inputs);
  std::vector<std::vector<double>> points(t.row_count);
  for (std::size_t i = 0; i < t.row_count; ++i) {
    const double *row = t.rows + i * 3 * m;
    const double *params = shared_parameters ? t.rows : row;
    points[i].assign(params, params + m);
    points[i][0] = row[0];
  }
  check_points(t.law, points, shared_parameters, seed);
}

// The scalar laws' tables (the mixtures have their own test below).
std::vector<ReferenceTable> scalar_tables() {
  std::vector<ReferenceTable> scalar;
  for (const ReferenceTable &t : tables()) {
    if (t.law.components == 0) scalar.push_back(t);
  }
  return scalar;
}

TEST(BatchGradients, PerPointCellsAreThePerPointBits) {
  for (const ReferenceTable &t : scalar_tables()) check_batch(t, false, nullptr);
}

TEST(BatchGradients, SharedGradientsAreCompensatedSums) {
  for (const ReferenceTable &t : scalar_tables()) check_batch(t, true, nullptr);
}

TEST(BatchGradients, SeedMultipliesEachPointsTerms) {
  std::vector<double> seed(64);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = 0.75 - 0.3 * static_cast<double>(i % 5);
  for (const ReferenceTable &t : scalar_tables()) {
    ASSERT_LE(t.row_count, seed.size());
    check_batch(t, false, seed.data());
    check_batch(t, true, seed.data());
  }
}

// Batches with every parameter shared whose points leave the plain path
// among ordinary ones: a value that is not finite (NaN, or an infinity on
// a bound), y = beta x or beta / x beyond the normal doubles (ln y from
// ln beta and ln x), a gamma shape from 10 on (ln y - psi(alpha) near the
// mode and from the quotient y / alpha), a beta partial beyond the double
// range, a four-parameter fraction (x - lo) / (hi - lo) below 2^-1022 (ln
// of it from the distances), a normal point at infinity.  Values and
// per-point cells are the per-point calls' bits.
TEST(BatchGradients, SharedParametersWithPointsOffThePlainPath) {
  struct Case {
    const char *law;
    std::vector<double> parameters;  // after x
    std::vector<double> x;
  };
  const double tiny = 1e-310;
  // Each law's finite values first, whose shared cells are sums of
  // numbers, then its points whose values are not finite.
  const std::vector<Case> cases = {
      {"comp_gamma_logpdf_grad", {2.5, 1.5}, {1.0, tiny, 2.0}},
      {"comp_gamma_logpdf_grad", {2.5, 1.5}, {1.0, 0.0, -1.0, kNaN, kInf}},
      {"comp_gamma_logpdf_grad", {12.0, 1.0}, {12.5, 0.01, tiny, 300.0}},
      {"comp_gamma_logpdf_grad", {0.5, 1e300}, {1e-5, tiny, 1e-300}},
      {"comp_inv_gamma_logpdf_grad", {2.5, 1.5}, {1.0, DBL_MAX, 1e-300}},
      {"comp_inv_gamma_logpdf_grad", {2.5, 1.5}, {1.0, 1e-309, 0.0, -2.0, kInf}},
      {"comp_inv_gamma_logpdf_grad", {12.0, 1.0}, {0.08, 1e-3, DBL_MAX}},
      {"comp_beta_logpdf_grad", {2.5, 3.5}, {0.3, tiny, 0.9}},
      {"comp_beta_logpdf_grad", {2.5, 3.5}, {0.3, 0.0, 1.0, -0.5, kNaN}},
      {"comp_beta_logpdf_grad", {1.0, 0.5}, {0.5, 0.0, 1.0}},
      {"comp_gen_beta_logpdf_grad", {2.5, 3.5, 0.0, 3.0}, {0.5, 3e-308, 2.5}},
      {"comp_gen_beta_logpdf_grad", {2.5, 3.5, 0.0, 3.0}, {0.5, 0.0, 3.0, 4.0, kNaN}},
      {"comp_normal_logpdf_grad", {0.3, 1.5}, {1.0, 1e150, -1e150}},
      {"comp_normal_logpdf_grad", {0.3, 1.5}, {1.0, kInf, kNaN, -DBL_MAX}},
      {"comp_zero_mean_normal_logpdf_grad", {1.5}, {1.0, -kInf, 1e200}},
  };
  const double seed[7] = {0.75, -1.5, 2.0, 0.5, 1.0, -0.25, 3.0};
  for (const Case &c : cases) {
    std::vector<std::vector<double>> points;
    for (double x : c.x) {
      points.push_back({x});
      points.back().insert(points.back().end(), c.parameters.begin(), c.parameters.end());
    }
    const logpdf_test::GradientLaw &law = logpdf_test::gradient_law(c.law);
    check_points(law, points, true, nullptr);
    check_points(law, points, true, seed);
  }
}

// Terms 1e17, 1, -1e17: a plain sum gives 0, the compensated one 1.
TEST(BatchGradients, SharedGradientKeepsTheDigitsOfACancellingSum) {
  const double x[3] = {1e17, 1.0, -1e17}, mu = 0.0, sigma = 1.0;
  double result[3], grad_mu;
  comp_normal_logpdf_n_grad(result, 3, x, 1, &mu, 0, &sigma, 0, nullptr, nullptr, &grad_mu,
                            nullptr);
  EXPECT_EQ(grad_mu, 1.0);
}

// A point whose value is not finite has NaN cells and makes the shared
// gradients NaN, also under a zero seed.
TEST(BatchGradients, NonFinitePointMakesSharedGradientsNaN) {
  const double x[3] = {0.5, kInf, -0.5}, mu = 0.0, sigma = 1.0, seed[3] = {1.0, 0.0, 1.0};
  double result[3], grad_x[3], grad_mu, grad_sigma;
  comp_normal_logpdf_n_grad(result, 3, x, 1, &mu, 0, &sigma, 0, seed, grad_x, &grad_mu,
                            &grad_sigma);
  EXPECT_TRUE(std::isnan(grad_x[1]));
  EXPECT_EQ(grad_x[0], -0.5);
  EXPECT_TRUE(std::isnan(grad_mu));
  EXPECT_TRUE(std::isnan(grad_sigma));
}

// Null gradient pointers are skipped; the others get the same cells.
TEST(BatchGradients, NullGradientPointersAreNotFormed) {
  const double x[4] = {0.2, 0.4, 0.6, 0.8}, a[4] = {2.0, 3.0, 4.0, 5.0}, b = 1.5;
  double result[4], all_x[4], all_a[4], all_b, only_a[4];
  comp_beta_logpdf_n_grad(result, 4, x, 1, a, 1, &b, 0, nullptr, all_x, all_a, &all_b);
  comp_beta_logpdf_n_grad(result, 4, x, 1, a, 1, &b, 0, nullptr, nullptr, only_a, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(bit_identical(only_a[i], all_a[i]));
}

TEST(BatchGradients, NonPositiveNWritesNothing) {
  const double x = 0.5, w = 1.0, sigma = 1.0;
  double result = 7.0, grad_x = 7.0, grad_w = 7.0, grad_sigma = 7.0, components = 7.0;
  const std::string printed = logpdf_test::capture_stdout([&] {
    comp_normal_logpdf_n_grad(&result, 0, &x, 1, &x, 0, &sigma, 0, nullptr, &grad_x, &grad_w,
                              &grad_sigma);
    comp_mixt_zero_mean_normal_logpdf_n_grad(&result, -1, &x, 1, 1, &w, &sigma, &components,
                                             nullptr, &grad_x, &grad_w, &grad_sigma);
  });
  EXPECT_TRUE(printed.empty());
  for (double cell : {result, grad_x, grad_w, grad_sigma, components}) EXPECT_EQ(cell, 7.0);
}

// The mixtures over the reference rows' points (x from each row, and a
// mixture's own extra points): x cells bit-identical to the per-point calls,
// w, mu, sigma compensated sums; with x strided and with x shared (every
// point the same, d/dx summed), with and without a seed.  The batch takes
// the components two at a time, so the table has odd and even k and, in
// one lane of a pair only, what sends a point off the plain path: a weight
// below 2^-30 (whose d/dw is exp(log N - value), not r / w), a zero weight,
// a component whose responsibility underflows to 0 (sigma 1e-2 against the
// rows' x up to 40), and x - mu overflowing (x = 1e308 against mu = -1e308,
// sigma 1e307, the component that keeps the value finite there).
TEST(BatchGradients, MixturesMatchThePerPointCalls) {
  using logpdf_reference::k_mixt_normal_gradients;
  constexpr std::size_t kRows = sizeof k_mixt_normal_gradients / sizeof k_mixt_normal_gradients[0];
  const double *row0 = k_mixt_normal_gradients[0];
  struct Mixture {
    std::vector<double> w, mu, sigma, extra_points;
  };
  const Mixture mixtures[] = {
      {{row0[1], row0[2], row0[3]}, {row0[4], row0[5], row0[6]}, {row0[7], row0[8], row0[9]}, {}},
      {{1e-300, 0.6, 0.4}, {0.5, -1.0, 2.0}, {1e-3, 1.0, 5.0}, {}},
      {{0.5, 0.0, 0.5}, {-1.0, 1.0, 3.0}, {1.0, 2.0, 0.5}, {}},
      {{1.0}, {0.25}, {1.5}, {}},
      {{0.25, 0.75}, {-1.0, 2.0}, {0.5, 3.0}, {}},
      {{0.5, 0.25, 1e-20, 0.25}, {0.0, 1.0, -2.0, 4.0}, {1.0, 0.5, 2.0, 3.0}, {}},
      {{0.25, 0.25, 0.25, 0.25, 0.0}, {0.3, -1.0, 2.0, 0.0, 1.0}, {1e-2, 1.0, 2.0, 4.0, 1.0}, {}},
      {{0.5, 0.5}, {-1e308, 0.0}, {1e307, 1.0}, {1e308}},
  };
  const double seed_cycle[] = {1.0, -0.5, 2.0, 0.25, 3.0, -1.0, 0.5, 1.5, -2.0, 0.125};
  for (const Mixture &m : mixtures) {
    const int k = static_cast<int>(m.w.size());
    const double *w = m.w.data(), *mu = m.mu.data(), *sigma = m.sigma.data();
    SCOPED_TRACE(testing::Message() << "k = " << k << ", w[0] = " << w[0] << ", sigma[0] = "
                                    << sigma[0]);
    std::vector<double> x(kRows);
    for (std::size_t i = 0; i < kRows; ++i) x[i] = k_mixt_normal_gradients[i][0];
    x.insert(x.end(), m.extra_points.begin(), m.extra_points.end());
    const std::size_t n = x.size();
    std::vector<double> seed_cells(n);
    for (std::size_t i = 0; i < n; ++i) seed_cells[i] = seed_cycle[i % std::size(seed_cycle)];
    const double *const seeds = seed_cells.data();
    for (const std::ptrdiff_t incx : {std::ptrdiff_t{1}, std::ptrdiff_t{0}}) {
      for (const double *seed : {static_cast<const double *>(nullptr), seeds}) {
        for (const bool zero_mean : {false, true}) {
          std::vector<double> result(n), components(n * k), gx(n), gw(k), gmu(k), gsigma(k);
          if (zero_mean) {
            comp_mixt_zero_mean_normal_logpdf_n_grad(result.data(), n, x.data(), incx, k, w, sigma,
                                                     components.data(), seed, gx.data(), gw.data(),
                                                     gsigma.data());
          } else {
            comp_mixt_normal_logpdf_n_grad(result.data(), n, x.data(), incx, k, w, mu, sigma,
                                           components.data(), seed, gx.data(), gw.data(),
                                           gmu.data(), gsigma.data());
          }
          logpdf_test::ExactSum sum_x;
          std::vector<logpdf_test::ExactSum> sum_w(k), sum_mu(k), sum_sigma(k);
          for (std::size_t i = 0; i < n; ++i) {
            const double point = x[incx == 0 ? 0 : i];
            double value, px;
            std::vector<double> pw(k), pmu(k), psigma(k), cells(k);
            if (zero_mean) {
              comp_mixt_zero_mean_normal_logpdf_grad(&value, &px, pw.data(), psigma.data(), point,
                                                     k, w, sigma, cells.data());
            } else {
              comp_mixt_normal_logpdf_grad(&value, &px, pw.data(), pmu.data(), psigma.data(),
                                           point, k, w, mu, sigma, cells.data());
            }
            const double s = seed == nullptr ? 1.0 : seed[i];
            EXPECT_TRUE(bit_identical(result[i], value)) << "point " << i;
            for (int j = 0; j < k; ++j) {
              EXPECT_TRUE(bit_identical(components[i * k + j], cells[j])) << "point " << i;
            }
            if (incx != 0) {
              EXPECT_TRUE(bit_identical(gx[i], seed == nullptr ? px : s * px)) << "point " << i;
            } else {
              sum_x.add(seed == nullptr ? px : s * px);
            }
            for (int j = 0; j < k; ++j) {
              sum_w[j].add(seed == nullptr ? pw[j] : s * pw[j]);
              sum_mu[j].add(seed == nullptr ? pmu[j] : s * pmu[j]);
              sum_sigma[j].add(seed == nullptr ? psigma[j] : s * psigma[j]);
            }
          }
          if (incx == 0) {
            EXPECT_TRUE(compensated(gx[0], sum_x, n));
          }
          for (int j = 0; j < k; ++j) {
            EXPECT_TRUE(compensated(gw[j], sum_w[j], n)) << "component " << j;
            if (!zero_mean) {
              EXPECT_TRUE(compensated(gmu[j], sum_mu[j], n)) << "component " << j;
            }
            EXPECT_TRUE(compensated(gsigma[j], sum_sigma[j], n)) << "component " << j;
          }
        }
      }
    }
  }
}

}  // namespace
