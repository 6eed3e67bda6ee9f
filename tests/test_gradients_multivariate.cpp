// The gradient twins of the multivariate normals and their mixtures: the
// partials against 50-digit mpmath gradients
// (tests/reference/gradients_multivariate.py) within each cell's bound, both
// triangle codes; values bit-identical to the value twins; the batch twins'
// per-point cells against the per-point calls, their seeds and compensated
// shared sums; null gradient pointers; NaN gradients and the value twins'
// lines for bad triangle codes, d < 1 and k <= 0; zero weights.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "call_rows.h"
#include "float_checks.h"
#include "gradient_laws.h"
#include "logpdf.h"
#include "reference/gradients_multivariate.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::bit_identical;
using logpdf_test::kBatchBound;

constexpr double kInf = std::numeric_limits<double>::infinity();

using Law = logpdf_test::MultivariateLaw;

const char *const kLawNames[] = {"mult_normal_zero_mean", "mult_normal",
                                 "mixt_zero_mean_mult_normal", "mixt_mult_normal"};

// The per-point call's outputs: value, flattened gradient, a mixture's
// cells, and what it printed.
struct PerPoint {
  double value;
  std::vector<double> grad, components;
  std::string printed;
};

PerPoint per_point(const Law &law, const double *in) {
  PerPoint out{0.0, std::vector<double>(law.inputs(), -7.0), std::vector<double>(law.cells() + 1),
               ""};
  std::vector<double> work(law.work() + 1);
  out.printed = logpdf_test::capture_stdout(
      [&] { law.grad(in, &out.value, out.grad.data(), work.data(), out.components.data()); });
  return out;
}

TEST(MultivariateGradients, WithinTheBoundOfMpmathGradientsPerPointAndInABatchOfOne) {
  for (const auto &c : logpdf_reference::k_multivariate_gradient_cases) {
    const Law law{c.law, c.d, c.k, c.uplo, c.uplo_b};
    ASSERT_EQ(law.inputs(), c.inputs) << c.law;
    const double *in = c.row, *exact = c.row + c.inputs, *bound = exact + c.inputs;
    SCOPED_TRACE(testing::Message() << c.law << ", d = " << c.d << ", code " << c.uplo);
    std::feclearexcept(FE_ALL_EXCEPT);
    const PerPoint got = per_point(law, in);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
    std::vector<double> work(2 * law.work()), components(law.cells());
    double value;
    law.value(in, &value, work.data(), components.data());
    EXPECT_TRUE(bit_identical(got.value, value));
    // The batch of one point (none for the Wishart pair): grad_x its d
    // cells, the shared cells the rest.
    std::vector<double> batch(got.grad);
    if (!law.wishart()) {
      double batch_value;
      law.batch_grad(in, 1, in, law.d, nullptr, &batch_value, batch.data(),
                     batch.data() + law.m(), work.data(), components.data());
    }
    for (std::size_t i = 0; i < c.inputs; ++i) {
      if (std::isinf(exact[i])) {  // a partial beyond the double range
        EXPECT_EQ(got.grad[i], exact[i]) << "cell " << i;
        EXPECT_EQ(batch[i], exact[i]) << "batch cell " << i;
        continue;
      }
      EXPECT_LE(std::fabs(got.grad[i] - exact[i]), bound[i])
          << "cell " << i << ": " << got.grad[i] << " vs " << exact[i];
      EXPECT_LE(std::fabs(batch[i] - exact[i]), bound[i])
          << "batch cell " << i << ": " << batch[i] << " vs " << exact[i];
      // The triangle never read, and a zero weight's component: exactly 0.
      if (exact[i] == 0.0) {
        EXPECT_EQ(got.grad[i], 0.0) << "cell " << i;
        EXPECT_EQ(batch[i], 0.0) << "batch cell " << i;
      }
    }
  }
}

// A well-conditioned d x d lower factor: diagonal in [1, 2], entries below
// it in [-0.5, 0.5] / sqrt(d), so that the condition number of Sigma stays
// below about 6 at any d (random triangular factors with entries of a
// fixed size grow ill-conditioned with d: about 1e4 for Sigma at d = 64).
std::vector<double> well_conditioned_factor(int d, std::mt19937_64 &random) {
  std::uniform_real_distribution<double> diagonal(1.0, 2.0), below(-0.5, 0.5);
  const std::size_t m = static_cast<std::size_t>(d);
  std::vector<double> factor(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < i; ++j) factor[i * m + j] = below(random) / std::sqrt(d);
    factor[i * m + i] = diagonal(random);
  }
  return factor;
}

// Random shared inputs of a law: well-conditioned factors in the
// orientation of the code; weights 0.2, 0.3, 0.4.
std::vector<double> random_inputs(const Law &law, std::mt19937_64 &random) {
  std::vector<double> in = logpdf_test::random_vector(static_cast<int>(law.at_factors()), random);
  for (std::size_t j = 0; law.mixture() && j < law.cells(); ++j) in[law.m() + j] = 0.2 + 0.1 * (j % 3);
  for (std::size_t j = 0; j < (law.mixture() ? law.cells() : 1); ++j) {
    const std::vector<double> lower = well_conditioned_factor(law.d, random);
    in = logpdf_test::joined(in, law.uplo == LOGPDF_LOWER ? lower : logpdf_test::transposed(lower, law.d));
  }
  return in;
}

// The batch of n points against n per-point calls, with seeds: values the
// value batch's bits, cell i of grad_x within kBatchBound (4e-15) * max(1, |g|)
// of seed[i] times the per-point cell, and each shared cell within 4e-15 of
// the sum of the per-point terms' magnitudes.  A mixture's responsibilities
// exp(cell_j - value) carry the difference of the batch's and the per-point
// values, up to 4e-15 * max(1, |cell_j|) each, so its cells are compared
// within 1 + 2 * max_j |cell_j| times that bound.  Over the substitution's
// sizes and the dtrsm's, both codes, more points than one block; mixtures
// of 3 components, and at small d of 5 and of 3 with a weight of 1e-300,
// which the batch sums by another path.
TEST(MultivariateGradients, BatchCellsMatchThePerPointCalls) {
  struct MixtureShape {
    int k;
    double first_weight;  // 0: as random_inputs gives it
  };
  const MixtureShape kShapes[] = {{3, 0.0}, {5, 0.0}, {3, 1e-300}};
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> seed_of(-2.0, 2.0);
  for (const char *name : kLawNames) {
    for (int d : {1, 2, 3, 8, 16, 17, 40, 64}) {
      for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
        for (const MixtureShape &shape : kShapes) {
          const Law law{name, d, shape.k, uplo};
          if (law.mixture() && d > 17) continue;
          const bool first_shape = shape.k == 3 && shape.first_weight == 0.0;
          if ((!law.mixture() || d > 8) && !first_shape) continue;
          SCOPED_TRACE(testing::Message() << name << ", d = " << d << ", code " << uplo
                                          << ", k = " << shape.k << ", w_0 = "
                                          << shape.first_weight);
          const std::ptrdiff_t n = 300, ldx = d + 3;
          std::vector<double> in = random_inputs(law, random);
          if (shape.first_weight != 0.0) in[law.m()] = shape.first_weight;
          const std::vector<double> x =
              logpdf_test::random_vector(static_cast<int>((n - 1) * ldx + d), random);
          std::vector<double> seed(n);
          for (double &s : seed) s = seed_of(random);
          const std::size_t m = law.m(), shared_cells = law.inputs() - m;
          std::vector<double> result(n), grad_x(n * m), shared(shared_cells), work(2 * n * m),
              components(n * law.cells());
          law.batch_grad(in.data(), n, x.data(), ldx, seed.data(), result.data(), grad_x.data(),
                         shared.data(), work.data(), components.data());
          std::vector<double> values(n), value_work(n * m), value_components(n * law.cells());
          law.batch_value(in.data(), n, x.data(), ldx, values.data(), value_work.data(),
                          value_components.data());
          std::vector<double> sum(shared_cells, 0.0), magnitude(shared_cells, 0.0);
          double largest_scale = 1.0;
          for (std::ptrdiff_t i = 0; i < n; ++i) {
            EXPECT_TRUE(bit_identical(result[i], values[i])) << "point " << i;
            std::vector<double> point(in);
            for (std::size_t a = 0; a < m; ++a) point[a] = x[i * ldx + a];
            const PerPoint one = per_point(law, point.data());
            double scale = 1.0;
            for (std::size_t j = 0; j < law.cells(); ++j) {
              scale = std::fmax(scale, 1.0 + 2.0 * std::fabs(one.components[j]));
            }
            largest_scale = std::fmax(largest_scale, scale);
            for (std::size_t a = 0; a < m; ++a) {
              const double g = seed[i] * one.grad[a];
              EXPECT_TRUE(logpdf_test::near_value(grad_x[i * m + a], g, kBatchBound * scale))
                  << "point " << i << " cell " << a;
            }
            for (std::size_t c = 0; c < shared_cells; ++c) {
              sum[c] += seed[i] * one.grad[m + c];
              magnitude[c] += std::fabs(seed[i] * one.grad[m + c]);
            }
          }
          for (std::size_t c = 0; c < shared_cells; ++c) {
            EXPECT_LE(std::fabs(shared[c] - sum[c]),
                      kBatchBound * largest_scale * std::fmax(1.0, magnitude[c]))
                << "shared cell " << c;
          }
        }
      }
    }
  }
}

// Points in pairs mirrored about mu, with seeds spanning 16 orders of
// magnitude: grad_mu sums terms that cancel to nearly 0.  Its terms are the
// batch's own grad_x cells negated (d/dmu = -d/dx), so their exact sum is
// known; the compensated sum stays within 2 ulps of it plus n * 2^-104 times
// the sum of the magnitudes, where plain summation would lose every digit.
TEST(MultivariateGradients, SharedSumsAreCompensated) {
  std::mt19937_64 random(20270105);
  for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    for (int d : {3, 20}) {
      const Law law{"mult_normal", d, 1, uplo};
      const std::vector<double> in = random_inputs(law, random);
      const std::ptrdiff_t n = 2000;
      const std::size_t m = law.m();
      std::vector<double> x(n * m), seed(n);
      for (std::ptrdiff_t i = 0; i < n; i += 2) {
        const std::vector<double> offset = logpdf_test::random_vector(d, random);
        for (std::size_t a = 0; a < m; ++a) {
          x[i * m + a] = in[m + a] + offset[a];
          x[(i + 1) * m + a] = in[m + a] - offset[a];
        }
        seed[i] = std::ldexp(1.0, static_cast<int>(i % 53) - 26);
        seed[i + 1] = seed[i] * (1.0 + 1e-9);
      }
      std::vector<double> result(n), grad_x(n * m), shared(law.inputs() - m), work(2 * n * m);
      law.batch_grad(in.data(), n, x.data(), d, seed.data(), result.data(), grad_x.data(),
                     shared.data(), work.data(), nullptr);
      for (std::size_t a = 0; a < m; ++a) {
        logpdf_test::ExactSum exact;
        for (std::ptrdiff_t i = 0; i < n; ++i) exact.add(-grad_x[i * m + a]);
        EXPECT_LE(std::fabs(shared[a] - exact.sum()),
                  logpdf_test::compensated_bound(exact, static_cast<std::size_t>(n)))
            << "d = " << d << ", cell " << a << ": " << shared[a] << " vs " << exact.sum();
      }
    }
  }
}

// The Dirichlet's batch: with seed null each point's cells are the
// per-point call's bits, with seeds seed[i] times them; the shared cells
// within 4e-15 of the sum of the terms' magnitudes.  Categories beyond one
// block of shared sums, a point outside the simplex (the formula's
// derivative) and huge concentrations.
TEST(MultivariateGradients, DirichletBatchCellsAreThePerPointCallsBits) {
  std::mt19937_64 random(20270110);
  std::uniform_real_distribution<double> coordinate(0.01, 1.0), concentration(0.2, 30.0);
  for (int k : {3, 300}) {
    for (double scale : {1.0, 1e300}) {
      const Law law{"dirichlet", k, 1, 0};
      const std::size_t m = law.m();
      const std::ptrdiff_t n = 20, ldx = k + 1;
      std::vector<double> in(2 * m), x(n * ldx), seed(n);
      for (std::size_t j = 0; j < m; ++j) in[m + j] = scale * concentration(random);
      for (double &c : x) c = coordinate(random);
      for (double &s : seed) s = coordinate(random) - 0.5;
      x[5] = 3.0;
      for (const double *seeds : {static_cast<const double *>(nullptr), static_cast<const double *>(seed.data())}) {
        std::vector<double> result(n), grad_x(n * m), grad_alpha(m);
        law.batch_grad(in.data(), n, x.data(), ldx, seeds, result.data(), grad_x.data(),
                       grad_alpha.data(), nullptr, nullptr);
        std::vector<double> sum(m, 0.0), magnitude(m, 0.0);
        for (std::ptrdiff_t i = 0; i < n; ++i) {
          std::vector<double> point(in);
          for (std::size_t j = 0; j < m; ++j) point[j] = x[i * ldx + j];
          const PerPoint one = per_point(law, point.data());
          EXPECT_TRUE(bit_identical(result[i], one.value));
          const double s = seeds == nullptr ? 1.0 : seeds[i];
          for (std::size_t j = 0; j < m; ++j) {
            EXPECT_TRUE(bit_identical(grad_x[i * m + j], s * one.grad[j])) << i << " " << j;
            sum[j] += s * one.grad[m + j];
            magnitude[j] += std::fabs(s * one.grad[m + j]);
          }
        }
        for (std::size_t j = 0; j < m; ++j) {
          EXPECT_LE(std::fabs(grad_alpha[j] - sum[j]), kBatchBound * std::fmax(1.0, magnitude[j]))
              << j;
        }
      }
    }
  }
}

// Any null gradient pointer: the others' cells keep their bits, and the
// value too.  Per point and in a batch.
TEST(MultivariateGradients, NullGradientPointersLeaveTheOthersUnchanged) {
  std::mt19937_64 random(20270106);
  for (const char *name : kLawNames) {
    for (int d : {3, 20}) {
      const Law law{name, d, 3, LOGPDF_UPPER};
      const std::vector<double> in = random_inputs(law, random);
      const PerPoint all = per_point(law, in.data());
      std::vector<double> work(2 * law.m()), components(law.cells());
      double value;
      law.grad(in.data(), &value, nullptr, work.data(), components.data());
      EXPECT_TRUE(bit_identical(value, all.value)) << name;
      const std::ptrdiff_t n = 5;
      std::vector<double> points;
      for (int i = 0; i < n; ++i) points = logpdf_test::joined(points, logpdf_test::random_vector(d, random));
      std::vector<double> result(n), grad_x(n * law.m()), shared(law.inputs() - law.m()),
          batch_work(2 * n * law.m()), batch_components(n * law.cells()), alone(n);
      law.batch_grad(in.data(), n, points.data(), d, nullptr, result.data(), grad_x.data(),
                     shared.data(), batch_work.data(), batch_components.data());
      std::vector<double> grad_x_alone(n * law.m());
      law.batch_grad(in.data(), n, points.data(), d, nullptr, alone.data(), grad_x_alone.data(),
                     nullptr, batch_work.data(), batch_components.data());
      for (std::size_t c = 0; c < grad_x.size(); ++c) {
        EXPECT_TRUE(bit_identical(grad_x_alone[c], grad_x[c])) << name << " cell " << c;
      }
      std::vector<double> shared_alone(shared.size());
      law.batch_grad(in.data(), n, points.data(), d, nullptr, alone.data(), nullptr,
                     shared_alone.data(), batch_work.data(), batch_components.data());
      for (std::size_t c = 0; c < shared.size(); ++c) {
        EXPECT_TRUE(bit_identical(shared_alone[c], shared[c])) << name << " shared cell " << c;
      }
      for (std::ptrdiff_t i = 0; i < n; ++i) EXPECT_TRUE(bit_identical(alone[i], result[i]));
    }
  }
}

// A bad triangle code and d = 0: the value twin's value and lines, NaN in
// every gradient cell, per point and in a batch.
TEST(MultivariateGradients, BadCodeAndNoDimensionGiveNaNAndTheValueTwinsLines) {
  std::mt19937_64 random(20270107);
  for (const char *name : kLawNames) {
    for (const auto &[d, uplo] : {std::pair<int, int>{3, 0}, {3, 120}, {0, LOGPDF_LOWER}}) {
      SCOPED_TRACE(testing::Message() << name << ", d = " << d << ", code " << uplo);
      const Law good{name, 3, 3, LOGPDF_LOWER};
      const std::vector<double> in = random_inputs(good, random);
      const Law law{name, d, 3, uplo};
      const PerPoint got = per_point(law, in.data());
      std::vector<double> work(8), components(3);
      double value;
      const std::string printed = logpdf_test::capture_stdout(
          [&] { law.value(in.data(), &value, work.data(), components.data()); });
      EXPECT_TRUE(bit_identical(got.value, value));
      EXPECT_EQ(got.printed, printed);
      for (std::size_t i = 0; i < law.inputs(); ++i) EXPECT_TRUE(std::isnan(got.grad[i])) << i;
      const std::ptrdiff_t n = 4;
      std::vector<double> result(n), values(n), grad_x(n * 3, 0.0), shared(in.size(), 0.0),
          batch_work(2 * n * 3), batch_components(n * 3);
      const std::string batch_printed = logpdf_test::capture_stdout([&] {
        law.batch_grad(in.data(), n, in.data(), 0, nullptr, result.data(), grad_x.data(),
                       shared.data(), batch_work.data(), batch_components.data());
      });
      const std::string value_printed = logpdf_test::capture_stdout([&] {
        law.batch_value(in.data(), n, in.data(), 0, values.data(), batch_work.data(),
                        batch_components.data());
      });
      EXPECT_EQ(batch_printed, value_printed);
      for (std::ptrdiff_t i = 0; i < n; ++i) EXPECT_TRUE(bit_identical(result[i], values[i]));
      for (std::size_t i = 0; i < n * law.m(); ++i) EXPECT_TRUE(std::isnan(grad_x[i])) << i;
      for (std::size_t i = 0; i + law.m() < law.inputs(); ++i) EXPECT_TRUE(std::isnan(shared[i])) << i;
    }
  }
}

// The Wishart pair at a bad code of either factor, p = 0, and nu = p - 1
// (the value -inf) and below: the value twin's value and lines, NaN cells.
TEST(MultivariateGradients, WishartPairWithoutAFiniteValueGivesNaNAndTheValueTwinsLines) {
  struct Case {
    int p, uplo_a, uplo_b;
    double nu;
  };
  for (const char *name : {"wishart", "inv_wishart"}) {
    for (const Case &c : {Case{2, 0, LOGPDF_LOWER, 5.0}, Case{2, LOGPDF_UPPER, 7, 5.0},
                          Case{2, 0, 1, 5.0}, Case{0, LOGPDF_LOWER, LOGPDF_LOWER, 3.0},
                          Case{2, LOGPDF_LOWER, LOGPDF_LOWER, 1.0},
                          Case{2, LOGPDF_LOWER, LOGPDF_UPPER, -3.0}}) {
      SCOPED_TRACE(testing::Message() << name << ", p = " << c.p << ", codes " << c.uplo_a
                                      << " " << c.uplo_b << ", nu = " << c.nu);
      const Law law{name, c.p, 1, c.uplo_a, c.uplo_b};
      std::vector<double> in = {2.0, 0.0, 1.0, 2.0, 1.0, 0.0, 0.0, 1.0, c.nu};
      if (c.p == 0) in = {c.nu};
      const PerPoint got = per_point(law, in.data());
      double value;
      std::vector<double> work(8);
      const std::string printed =
          logpdf_test::capture_stdout([&] { law.value(in.data(), &value, work.data(), nullptr); });
      EXPECT_TRUE(bit_identical(got.value, value));
      EXPECT_FALSE(std::isfinite(value));
      EXPECT_EQ(got.printed, printed);
      for (std::size_t i = 0; i < law.inputs(); ++i) EXPECT_TRUE(std::isnan(got.grad[i])) << i;
    }
  }
}

// Points whose value is not finite: their own cells NaN, the shared cells
// NaN (the unread triangle too), the other points' cells as without them.
TEST(MultivariateGradients, APointWithoutAFiniteValueMakesItsCellsAndTheSharedOnesNaN) {
  std::mt19937_64 random(20270108);
  for (const char *name : kLawNames) {
    const Law law{name, 3, 3, LOGPDF_LOWER};
    const std::vector<double> in = random_inputs(law, random);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> points = {0.1, 0.2, 0.3, nan, 0.0, 0.0, -0.5, 0.25, 1.0};
    const PerPoint bad = per_point(law, [&] {
      std::vector<double> p(in);
      p[0] = nan;
      return p;
    }().data());
    for (std::size_t i = 0; i < law.inputs(); ++i) EXPECT_TRUE(std::isnan(bad.grad[i])) << name << i;
    std::vector<double> result(3), grad_x(9), shared(law.inputs() - 3), work(18), components(9);
    law.batch_grad(in.data(), 3, points.data(), 3, nullptr, result.data(), grad_x.data(),
                   shared.data(), work.data(), components.data());
    for (std::size_t i = 0; i < shared.size(); ++i) EXPECT_TRUE(std::isnan(shared[i])) << name << i;
    for (std::size_t a = 0; a < 3; ++a) {
      EXPECT_TRUE(std::isnan(grad_x[3 + a]));
      std::vector<double> p(in);
      for (std::size_t b = 0; b < 3; ++b) p[b] = points[6 + b];
      EXPECT_TRUE(
          logpdf_test::near_value(grad_x[6 + a], per_point(law, p.data()).grad[a], kBatchBound))
          << name;
    }
  }
}

// k = 0: the value twin's -inf and NaN in grad_x; a weight of 0: its
// component's cells exactly 0, its d/dw finite and no FP exception.
TEST(MultivariateGradients, MixturesWithoutComponentsAndWithAZeroWeight) {
  std::mt19937_64 random(20270109);
  for (const char *name : {"mixt_zero_mean_mult_normal", "mixt_mult_normal"}) {
    const Law law{name, 4, 3, LOGPDF_UPPER};
    std::vector<double> in = random_inputs(law, random);
    in[4 + 1] = 0.0;
    std::feclearexcept(FE_ALL_EXCEPT);
    const PerPoint got = per_point(law, in.data());
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
    EXPECT_TRUE(std::isfinite(got.grad[4 + 1]));
    EXPECT_GT(got.grad[4 + 1], 0.0);
    if (law.with_mean()) {
      for (std::size_t a = 0; a < 4; ++a) EXPECT_EQ(got.grad[law.at_means() + 4 + a], 0.0);
    }
    for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(got.grad[law.at_factors() + 16 + c], 0.0);
    const Law empty{name, 4, 0, LOGPDF_UPPER};
    const PerPoint none = per_point(empty, in.data());
    EXPECT_EQ(none.value, -kInf);
    for (std::size_t a = 0; a < 4; ++a) EXPECT_TRUE(std::isnan(none.grad[a]));
  }
}

// Coordinates of x and mu beyond DBL_MAX/2 with opposite signs: x - mu
// overflows, and the value is formed again at half scale.  Where it is then
// finite the gradients are those of the true differences (computed here
// from the halves x/2 - mu/2, which are exact and in range, in double: long
// double, which a valgrind run emulates with double's range, would not
// hold x - mu there), per point, in a batch beside an
// ordinary point and through a one-component mixture, both codes; where
// even z is beyond the range (|z| > 1.9e154) every cell is NaN.
TEST(MultivariateGradients, DifferencesBeyondTheDoubleRangeGiveTheTrueGradientsOrNaN) {
  const double x[2] = {1.5e308, -1.5e308}, mu[2] = {-1.5e308, 1.5e308};
  const double a = 1e155, b = -5e154, c = 2e155;  // the lower factor [[a, 0], [b, c]]
  const double half_r0 = 0.5 * x[0] - 0.5 * mu[0], half_r1 = 0.5 * x[1] - 0.5 * mu[1];
  const double z0 = 2.0 * (half_r0 / a), z1 = 2.0 * ((half_r1 - b * (0.5 * z0)) / c);
  const double u1 = z1 / c, u0 = (z0 - b * u1) / a;
  const std::vector<double> u = {u0, u1};
  // The lower form's gradient; 0 in the triangle not read.
  const std::vector<double> lower_gradient = {u0 * z0 - 1.0 / a, 0.0, u1 * z0,
                                              u1 * z1 - 1.0 / c};
  for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    SCOPED_TRACE(testing::Message() << "code " << uplo);
    const std::vector<double> lower = {a, 0.0, b, c};
    const std::vector<double> factor =
        uplo == LOGPDF_LOWER ? lower : logpdf_test::transposed(lower, 2);
    const std::vector<double> factor_gradient =
        uplo == LOGPDF_LOWER ? lower_gradient : logpdf_test::transposed(lower_gradient, 2);
    const std::vector<double> expected =
        logpdf_test::joined(logpdf_test::joined({-u[0], -u[1]}, u), factor_gradient);
    const Law law{"mult_normal", 2, 1, uplo};
    const std::vector<double> in =
        logpdf_test::joined(logpdf_test::joined({x[0], x[1]}, {mu[0], mu[1]}), factor);
    const PerPoint got = per_point(law, in.data());
    ASSERT_TRUE(std::isfinite(got.value));
    // A batch of this point and an ordinary one.
    const double points[4] = {x[0], x[1], 0.5, -0.25};
    double results[2], grad_x[4], shared[6], work[8];
    law.batch_grad(in.data(), 2, points, 2, nullptr, results, grad_x, shared, work, nullptr);
    EXPECT_TRUE(bit_identical(results[0], got.value));
    // The mixture of one component of weight 1.
    const Law mixture{"mixt_mult_normal", 2, 1, uplo};
    const std::vector<double> mixture_in = logpdf_test::joined(
        logpdf_test::joined(logpdf_test::joined({x[0], x[1]}, {1.0}), {mu[0], mu[1]}), factor);
    const PerPoint mixed = per_point(mixture, mixture_in.data());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(logpdf_test::near_value(got.grad[i], expected[i], logpdf_test::kAccuracy))
          << "cell " << i;
      const std::size_t mixture_cell = i < 2 ? i : i + 1;  // after w
      EXPECT_TRUE(
          logpdf_test::near_value(mixed.grad[mixture_cell], expected[i], logpdf_test::kAccuracy))
          << "mixture cell " << mixture_cell;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(logpdf_test::near_value(grad_x[i], expected[i], logpdf_test::kAccuracy))
          << "batch cell " << i;
    }
    // The identity as factor: z itself overflows.
    const std::vector<double> unit = {1.0, 0.0, 0.0, 1.0};
    const std::vector<double> beyond =
        logpdf_test::joined(logpdf_test::joined({x[0], x[1]}, {mu[0], mu[1]}), unit);
    const PerPoint none = per_point(law, beyond.data());
    EXPECT_FALSE(std::isfinite(none.value));
    for (std::size_t i = 0; i < none.grad.size(); ++i)
      EXPECT_TRUE(std::isnan(none.grad[i])) << "cell " << i;
  }
}

}  // namespace
