// A multivariate mixture whose second factor starts beyond 2^31 doubles:
// K = 2 factors of order 46341 on a sparse anonymous mapping.  Only the
// diagonals are written, so the zero pages between them are never backed
// (about 0.4 GB resident); an offset formed as a 32-bit product would wrap
// and read outside the mapping or the wrong factor.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <vector>

#include "float_checks.h"
#include "logpdf.h"
#include "reference/mult_normal_values.h"

namespace {

using logpdf_reference::kLargeDimension;
using logpdf_test::bit_identical;

class LargeOffset : public testing::Test {
 protected:
  static constexpr std::size_t kOrder = kLargeDimension;
  static constexpr std::size_t kBytes = 2 * kOrder * kOrder * sizeof(double);

  void SetUp() override {
    void *mapping = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    factors_ = static_cast<double *>(mapping);
    for (std::size_t j = 0; j < 2; ++j) {
      for (std::size_t i = 0; i < kOrder; ++i) {
        factors_[(j * kOrder + i) * kOrder + i] = logpdf_reference::kLargeDiagonals[j];
      }
    }
  }
  void TearDown() override {
    if (factors_ != nullptr) munmap(factors_, kBytes);
  }

  // The value and cells against the exact references.
  void expect_reference(double value, const double *cells) {
    EXPECT_TRUE(bit_identical(value, logpdf_reference::kLargeValue));
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_TRUE(bit_identical(cells[j], logpdf_reference::kLargeCells[j])) << j;
    }
  }

  double *factors_ = nullptr;
  const std::vector<double> zeros_ = std::vector<double>(2 * kOrder, 0.0);
  std::vector<double> work_ = std::vector<double>(kOrder);
};

// Both forms find a component's factor through one offset helper, so one
// form per point and one in a batch reach every offset expression.
TEST_F(LargeOffset, PerPointMixtures) {
  const double *w = logpdf_reference::kLargeWeights;
  double value = 0.0, cells[2];
  comp_mixt_mult_normal_logpdf(&value, zeros_.data(), 2, w, zeros_.data(), factors_,
                               kLargeDimension, LOGPDF_UPPER, cells, work_.data());
  expect_reference(value, cells);
}

TEST_F(LargeOffset, BatchMixtures) {
  const double *w = logpdf_reference::kLargeWeights;
  double value = 0.0, cells[2];
  comp_mixt_zero_mean_mult_normal_logpdf_n(&value, 1, zeros_.data(), kLargeDimension, 2, w,
                                           factors_, kLargeDimension, LOGPDF_UPPER, cells,
                                           work_.data());
  expect_reference(value, cells);
}

}  // namespace
