// The one overlap the header allows besides overlapping inputs: in each
// per-point mixture the component buffer may be the weights array.  The
// value stored and the buffer's contents are then bit for bit those of a
// call with a buffer of its own.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "logpdf.h"

namespace {

// Sigma_0 = [[4, 2], [2, 5]] = L L^T, Sigma_1 = I, Sigma_2 = diag(1, 9).
const double kFactors[12] = {2, 0, 1, 2, 1, 0, 0, 1, 1, 0, 0, 3};
const double kMeans[6] = {0, 0, 2, 1, -1, 0.5};
const double kPoint[2] = {1, 1};
const double kMu[3] = {-1, 0, 2};
const double kSigma[3] = {1, 0.5, 2};

// A mixture call with K = 3 on weights w and component buffer c.
using MixtureCall = std::function<void(double *result, const double *w, double *c)>;

TEST(Overlaps, ComponentBufferMayBeTheWeights) {
  const struct {
    const char *name;
    MixtureCall call;
  } cases[] = {
      {"univariate zero-mean",
       [](double *r, const double *w, double *c) {
         comp_mixt_zero_mean_normal_logpdf(r, 0.5, 3, w, kSigma, c);
       }},
      {"univariate",
       [](double *r, const double *w, double *c) {
         comp_mixt_normal_logpdf(r, 0.5, 3, w, kMu, kSigma, c);
       }},
      {"multivariate zero-mean",
       [](double *r, const double *w, double *c) {
         double work[2];
         comp_mixt_zero_mean_mult_normal_logpdf(r, kPoint, 3, w, kFactors, 2,
                                                LOGPDF_LOWER, c, work);
       }},
      {"multivariate",
       [](double *r, const double *w, double *c) {
         double work[2];
         comp_mixt_mult_normal_logpdf(r, kPoint, 3, w, kMeans, kFactors, 2,
                                      LOGPDF_LOWER, c, work);
       }},
  };
  // Weights (0.125, 0.375, 0.5) sum to exactly 1; a zero weight too.
  for (const std::vector<double> &weights :
       {std::vector<double>{0.125, 0.375, 0.5}, std::vector<double>{0.5, 0.0, 0.5}}) {
    for (const auto &c : cases) {
      double separate_result, shared_result;
      std::vector<double> separate(3);
      c.call(&separate_result, weights.data(), separate.data());
      std::vector<double> shared = weights;
      c.call(&shared_result, shared.data(), shared.data());
      EXPECT_EQ(shared_result, separate_result) << c.name << ", w1 " << weights[1];
      EXPECT_EQ(shared, separate) << c.name << ", w1 " << weights[1];
    }
  }
}

}  // namespace
