// The example's normalized_weights: random weight vectors, of which w / sum
// alone often misses 1.0 in index order, come out summing to exactly 1.0,
// each weight within a few multiples of 2^-53 of w / sum, and then a
// univariate mixture prints nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "logpdf.h"
#include "normalized_weights.h"
#include "stdout_capture.h"

namespace {

// Floating-point addition isn't associative, so the sum is tied to this order: start at 0.0 and
// add from index 0 upwards. Reordering the loop could turn an exact 1.0 into a near miss.
double index_order_sum(const std::vector<double> &w) {
  double sum = 0.0;
  for (double x : w) sum = sum + x;
  return sum;
}

TEST(NormalizedWeights, RandomWeightsSumToExactlyOneInIndexOrder) {
  // 64 * 2^-53 is 2^-47, about 7.1e-15, an absolute bound rather than one relative to each weight.
  constexpr double kMaxMove = 64 * 0x1p-53;
  constexpr int kVectors = 20000;
  // One generator with a fixed seed runs on through all three sizes, so changing kVectors or the
  // list of k also changes the vectors drawn for later sizes.
  std::mt19937_64 random(20241221);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k : {3, 5, 10}) {
    int naive_misses = 0, failures = 0;
    for (int trial = 0; trial < kVectors; ++trial) {
      std::vector<double> raw(k), w(k), naive(k);
      for (double &x : raw) x = uniform(random);
      const double total = index_order_sum(raw);
      for (int j = 0; j < k; ++j) naive[j] = raw[j] / total;
      naive_misses += index_order_sum(naive) != 1.0;
      ASSERT_EQ(normalized_weights(w.data(), raw.data(), k), 0) << "k " << k;
      bool ok = index_order_sum(w) == 1.0;
      for (int j = 0; j < k; ++j) {
        // A NaN weight fails here too, since both comparisons are then false.
        ok = ok && w[j] >= 0.0 && std::fabs(w[j] - naive[j]) <= kMaxMove;
      }
      // Bad vectors are tallied, so a broken k gives one message with a count instead of up to
      // 20000.
      failures += !ok;
    }
    EXPECT_EQ(failures, 0) << "k " << k;
    // The vectors exercise the adjustment: w / sum alone misses often.
    EXPECT_GT(naive_misses, kVectors / 10) << "k " << k;
  }
}

TEST(NormalizedWeights, SpecialInputs) {
  // (7, 2, 1) / 10 is (0.7, 0.2, 0.1), which sums to 1 - 2^-53.
  const struct {
    const char *name;
    std::vector<double> raw;
    int status;
  } cases[] = {
      {"7, 2, 1", {7, 2, 1}, 0},
      {"one weight", {3}, 0},
      {"a zero weight", {0, 7, 2, 1}, 0},
      {"all zero", {0, 0}, -1},
      {"a negative weight", {1, -1, 1}, -1},
      {"NaN", {1, NAN}, -1},
      {"infinite", {1, INFINITY}, -1},
  };
  for (const auto &c : cases) {
    // No normalized weight can be negative, so any -2.0 still present marks an element that was
    // not written.
    std::vector<double> w(c.raw.size(), -2.0);
    EXPECT_EQ(normalized_weights(w.data(), c.raw.data(), static_cast<int>(c.raw.size())),
              c.status)
        << c.name;
    if (c.status == 0) {
      EXPECT_EQ(index_order_sum(w), 1.0) << c.name;
      for (size_t j = 0; j < w.size(); ++j) {
        // The adjustment must not land on a zero weight.
        if (c.raw[j] == 0.0) {
          EXPECT_EQ(w[j], 0.0) << c.name;
        }
      }
    } else {
      // A rejected input must leave the whole output array as it was.
      EXPECT_EQ(w, std::vector<double>(c.raw.size(), -2.0)) << c.name;
    }
  }
}

TEST(NormalizedWeights, MixtureOfNormalisedWeightsPrintsNothing) {
  const double raw[3] = {7, 2, 1}, mu[3] = {-1, 0, 2}, sigma[3] = {1, 0.5, 2};
  double w[3], result, components[3];
  ASSERT_EQ(normalized_weights(w, raw, 3), 0);
  const std::string printed = logpdf_test::capture_stdout(
      [&] { comp_mixt_normal_logpdf(&result, 0.5, 3, w, mu, sigma, components); });
  EXPECT_EQ(printed, "");
}

}  // namespace
