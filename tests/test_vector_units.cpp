// The vector kernels of the multivariate batch gradients give the same bits
// on every vector unit: the compensated shared sums (FixedSharedSums at d =
// 1 .. 8, SharedGradient::add above) and the transposed substitution
// (solve_transposed_rows, up to d = 64) on the baseline and on AVX2, both
// triangle codes, with infinite and NaN terms, zero weights and point
// counts that leave partial vectors and tiles.  The sums are also checked
// against scalar compensated sums, which they follow term for term.  These
// are internal functions: the test is built from the library sources that
// define them.
#include <gtest/gtest.h>

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "detail/mult_normal_grad.h"
#include "float_checks.h"

namespace {

using logpdf::VectorUnit;
using logpdf_test::bit_identical;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Points per kernel call: 8-lane tiles and 4-cell vectors both left partial.
constexpr std::ptrdiff_t kPoints = 37;

std::vector<double> uniform(std::mt19937_64 &random, std::size_t count, double low,
                            double high) {
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> values(count);
  for (double &v : values) v = value(random);
  return values;
}

// A d*d factor, its triangle for the code random, the other triangle NaN
// (never read), diagonal in [0.5, 2] and signs of both kinds.
std::vector<double> factor_of(std::mt19937_64 &random, int d, int uplo) {
  const std::size_t m = static_cast<std::size_t>(d);
  std::vector<double> factor = uniform(random, m * m, -1.0, 1.0);
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = 0; b < m; ++b) {
      const bool read = uplo == CblasLower ? b <= a : b >= a;
      if (!read) factor[a * m + b] = kNaN;
    }
    factor[a * (m + 1)] = (a % 2 == 0 ? 1.0 : -1.0) * (0.5 + 1.5 * factor[a * (m + 1)] * factor[a * (m + 1)]);
  }
  return factor;
}

// Rows of z or u with a few special entries: an infinity of each sign, a
// NaN and signed zeros, at points whose weight stays as drawn.
std::vector<double> rows_with_specials(std::mt19937_64 &random, int d) {
  const std::size_t m = static_cast<std::size_t>(d);
  std::vector<double> rows = uniform(random, static_cast<std::size_t>(kPoints) * m, -3.0, 3.0);
  rows[3 * m] = kInf;
  rows[11 * m + m - 1] = -kInf;
  rows[20 * m + m / 2] = kNaN;
  rows[25 * m] = -0.0;
  rows[30 * m + m - 1] = 0.0;
  return rows;
}

// Weights with zeros (passed over), negatives and a -0.
std::vector<double> weights(std::mt19937_64 &random) {
  std::vector<double> weight = uniform(random, kPoints, -2.0, 2.0);
  weight[0] = 0.0;
  weight[7] = -0.0;
  weight[15] = 0.0;
  return weight;
}

struct Flags {
  bool with_mean, with_factor;
};
const Flags kFlags[] = {{true, true}, {true, false}, {false, true}};

std::string case_name(int d, int uplo, const Flags &flags) {
  return "d = " + std::to_string(d) + (uplo == CblasUpper ? ", upper" : ", lower") +
         (flags.with_mean ? ", mean" : "") + (flags.with_factor ? ", factor" : "");
}

// A shared gradient drawn at random at d (factor_of) and the rows and
// weights of its points, special values among them.
struct SumsCase {
  SumsCase(std::mt19937_64 &random, int d, int uplo, const Flags &flags)
      : factor(factor_of(random, d, uplo)),
        z(rows_with_specials(random, d)),
        u(rows_with_specials(random, d)),
        weight(weights(random)),
        shared{factor.data(), d, uplo, flags.with_mean, flags.with_factor} {}
  std::vector<double> factor, z, u, weight;
  logpdf::SharedGradient shared;
};

// The mean's d cells and the factor's d*d cells after FixedSharedSums on
// unit adds the points twice, in two calls (the sums carried between them).
std::vector<double> fixed_sums(const logpdf::SharedGradient &shared, VectorUnit unit,
                               const std::vector<double> &z, const std::vector<double> &u,
                               const std::vector<double> &weight) {
  const std::size_t m = static_cast<std::size_t>(shared.d);
  std::vector<double> cells(m + m * m, -1.0);
  logpdf::FixedSharedSums sums(shared, unit);
  sums.add(z.data(), u.data(), weight.data(), kPoints);
  sums.add(z.data(), u.data(), weight.data(), kPoints);
  sums.store(cells.data(), cells.data() + m, false);
  return cells;
}

// The same, one scalar compensated sum per cell, cell after cell, each over
// the points in index order (twice), points of weight 0 passed over: the
// mean's cells w u_b, the factor's w (u_a z_b) below the diagonal and
// w (u_a z_a - 1 / f_aa) on it, 0 in the unread triangle.
std::vector<double> scalar_sums(const logpdf::SharedGradient &shared,
                                const std::vector<double> &z, const std::vector<double> &u,
                                const std::vector<double> &weight) {
  const std::size_t m = static_cast<std::size_t>(shared.d);
  std::vector<double> cells(m + m * m, -1.0);
  const auto sum_over_points = [&](auto term) {
    logpdf::CompensatedSum sum;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(kPoints); ++i) {
        if (weight[i] != 0.0) sum.add(weight[i] * term(z.data() + i * m, u.data() + i * m));
      }
    }
    return sum.total();
  };
  for (std::size_t b = 0; shared.with_mean && b < m; ++b) {
    cells[b] = sum_over_points([b](const double *, const double *ui) { return ui[b]; });
  }
  for (std::size_t a = 0; shared.with_factor && a < m; ++a) {
    for (std::size_t b = 0; b < m; ++b) {
      const std::size_t index = shared.uplo == CblasLower ? a * m + b : b * m + a;
      const double reciprocal = 1.0 / shared.factor[a * (m + 1)];
      cells[m + index] =
          b > a ? 0.0
          : b < a
              ? sum_over_points([a, b](const double *zi, const double *ui) { return ui[a] * zi[b]; })
              : sum_over_points([a, reciprocal](const double *zi, const double *ui) {
                  return ui[a] * zi[a] - reciprocal;
                });
    }
  }
  return cells;
}

// The same by SharedGradient::add on unit, the cells in chunks of at most
// chunk cells (each chunk's sums carried over two calls) and stored.
std::vector<double> chunked_sums(const logpdf::SharedGradient &shared, VectorUnit unit,
                                 std::size_t chunk, const std::vector<double> &z,
                                 const std::vector<double> &u, const std::vector<double> &weight) {
  const std::size_t m = static_cast<std::size_t>(shared.d);
  std::vector<double> cells(m + m * m, -1.0);
  std::vector<logpdf::SharedGradient::Sums> sums(1);
  for (std::size_t first = 0; first < shared.cells(); first += chunk) {
    const std::size_t last = std::min(first + chunk, shared.cells());
    sums[0] = logpdf::SharedGradient::Sums{};
    for (int pass = 0; pass < 2; ++pass) {
      shared.add(sums[0], first, last, z.data(), u.data(), weight.data(), kPoints, unit);
    }
    shared.store(cells.data(), cells.data() + m, sums[0], first, last, false);
  }
  return cells;
}

class VectorUnits : public testing::Test {
 protected:
  void SetUp() override {
    if (logpdf::usable_vector_unit() != VectorUnit::kAvx2) {
      GTEST_SKIP() << "AVX2 is not usable on this processor";
    }
  }
};

TEST_F(VectorUnits, SharedSumsAreBitIdenticalOnBothUnitsAndToTheScalarSums) {
  std::mt19937_64 random(20270101);
  // Cells of each kind compared: any two NaNs match, so the fixture must
  // leave most cells finite.
  int finite = 0, infinite = 0, nan = 0;
  for (int d = 1; d <= logpdf::kMaxFixedDimension; ++d) {
    for (int uplo : {CblasLower, CblasUpper}) {
      for (const Flags &flags : kFlags) {
        SCOPED_TRACE(case_name(d, uplo, flags));
        const SumsCase sums_case(random, d, uplo, flags);
        const logpdf::SharedGradient &shared = sums_case.shared;
        const std::vector<double> &z = sums_case.z, &u = sums_case.u, &weight = sums_case.weight;
        const std::vector<double> baseline =
            fixed_sums(shared, VectorUnit::kBaseline, z, u, weight);
        const std::vector<double> avx2 = fixed_sums(shared, VectorUnit::kAvx2, z, u, weight);
        const std::vector<double> scalar = scalar_sums(shared, z, u, weight);
        for (std::size_t c = 0; c < baseline.size(); ++c) {
          EXPECT_TRUE(bit_identical(avx2[c], baseline[c])) << "cell " << c;
          EXPECT_TRUE(bit_identical(baseline[c], scalar[c])) << "cell " << c;
          finite += std::isfinite(baseline[c]);
          infinite += std::isinf(baseline[c]);
          nan += std::isnan(baseline[c]);
        }
      }
    }
  }
  EXPECT_GT(finite, 2 * (infinite + nan));
  EXPECT_GT(infinite, 0);
  EXPECT_GT(nan, 0);
}

TEST_F(VectorUnits, ChunkedSharedSumsAreBitIdenticalOnBothUnitsToTheScalarSums) {
  std::mt19937_64 random(20270105);
  int finite = 0, infinite = 0, nan = 0;
  // Rows with whole vectors only and with a partial one on either unit,
  // and chunks that end inside rows (the diagonal in another chunk than its
  // row's first cells).
  for (int d : {9, 16, 33}) {
    for (int uplo : {CblasLower, CblasUpper}) {
      for (const Flags &flags : kFlags) {
        for (std::size_t chunk : {logpdf::SharedGradient::kChunk, std::size_t{7}, std::size_t{40}}) {
          SCOPED_TRACE(case_name(d, uplo, flags) + ", chunks of " + std::to_string(chunk));
          const SumsCase sums_case(random, d, uplo, flags);
          const logpdf::SharedGradient &shared = sums_case.shared;
          const std::vector<double> &z = sums_case.z, &u = sums_case.u,
                                    &weight = sums_case.weight;
          const std::vector<double> scalar = scalar_sums(shared, z, u, weight);
          for (VectorUnit unit : {VectorUnit::kBaseline, VectorUnit::kAvx2}) {
            const std::vector<double> vector = chunked_sums(shared, unit, chunk, z, u, weight);
            for (std::size_t c = 0; c < scalar.size(); ++c) {
              EXPECT_TRUE(bit_identical(vector[c], scalar[c]))
                  << (unit == VectorUnit::kAvx2 ? "AVX2" : "baseline") << ", cell " << c;
            }
          }
          for (double cell : scalar) {
            finite += std::isfinite(cell);
            infinite += std::isinf(cell);
            nan += std::isnan(cell);
          }
        }
      }
    }
  }
  EXPECT_GT(finite, 2 * (infinite + nan));
  EXPECT_GT(infinite, 0);
  EXPECT_GT(nan, 0);
}

TEST_F(VectorUnits, TransposedSubstitutionIsBitIdenticalOnBothUnits) {
  std::mt19937_64 random(20270103);
  // Every fixed d, and d known only at run time up to the largest the
  // library substitutes, in tiles left partial by the 37 points.
  for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 33, 64}) {
    for (int uplo : {CblasLower, CblasUpper}) {
      // Reciprocals of a normal diagonal, and division where one diagonal
      // element is subnormal.
      for (bool subnormal_diagonal : {false, true}) {
        SCOPED_TRACE("d = " + std::to_string(d) + (uplo == CblasUpper ? ", upper" : ", lower") +
                     (subnormal_diagonal ? ", a subnormal diagonal element" : ""));
        std::vector<double> factor = factor_of(random, d, uplo);
        const std::size_t m = static_cast<std::size_t>(d);
        if (subnormal_diagonal) factor[(m - 1) * (m + 1)] = 0x1p-1060;
        const std::vector<double> z = rows_with_specials(random, d);
        const std::vector<double> weight = weights(random);
        std::vector<double> baseline(z.size()), avx2(z.size());
        logpdf::solve_transposed_rows(baseline.data(), z.data(), kPoints, factor.data(), d, uplo,
                                      VectorUnit::kBaseline);
        logpdf::solve_transposed_rows(avx2.data(), z.data(), kPoints, factor.data(), d, uplo,
                                      VectorUnit::kAvx2);
        for (std::size_t c = 0; c < z.size(); ++c) {
          EXPECT_TRUE(bit_identical(avx2[c], baseline[c])) << "row " << c / m << ", cell " << c % m;
        }
        // With grad_x's rows, weight[i] * -u_i, formed on the way.
        for (VectorUnit unit : {VectorUnit::kBaseline, VectorUnit::kAvx2}) {
          std::vector<double> u(z.size()), grad_x(z.size());
          logpdf::solve_transposed_rows(u.data(), grad_x.data(), z.data(), weight.data(), kPoints,
                                        factor.data(), d, uplo, unit);
          for (std::size_t c = 0; c < z.size(); ++c) {
            EXPECT_TRUE(bit_identical(u[c], baseline[c])) << "row " << c / m << ", cell " << c % m;
            EXPECT_TRUE(bit_identical(grad_x[c], weight[c / m] * -baseline[c]))
                << "row " << c / m << ", cell " << c % m;
          }
        }
      }
    }
  }
}

}  // namespace
