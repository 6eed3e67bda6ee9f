// Calls of the multivariate normal densities for the whole-library tests;
// included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_MULT_NORMAL_H
#define LOGPDF_TESTS_CALLS_MULT_NORMAL_H

#include "batch.h"

namespace logpdf_test {

// Per point: d = 8, the factor in both orientations, a bad triangle code and
// d = 0.  Batch: d = 3 (substitution, 19 points: two groups of eight and a
// remainder) and d = 20 (one cblas_dtrsm per block of 819 points, and 820
// points, so one more block of one), both orientations, rows ldx = d + 2
// apart; a bad code and d = 0.
inline void append_mult_normal_calls(std::vector<EntryPointCall> &calls) {
  // The fixed seed repeats the same inputs on every run. All draws below share this one generator,
  // so adding, removing or reordering a draw changes the inputs of every later row.
  std::mt19937_64 random(20240611);
  constexpr int d = 8;
  const std::vector<double> lower = random_lower_factor(d, random);
  const std::vector<double> x = random_vector(d, random), mu = random_vector(d, random);
  for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    // The upper factor is the transpose of the lower one, so both orientations describe the same
    // covariance at the same x and mu.
    const std::vector<double> factor = uplo == LOGPDF_LOWER ? lower : transposed(lower, d);
    const std::string orientation = uplo == LOGPDF_LOWER ? ", lower" : ", upper";
    // Inputs are packed as x at 0..7 and the 8 x 8 factor from 8; the d after them is the scratch
    // length that the entry point gets as work.
    calls.push_back({"multivariate normal zero mean" + orientation, joined(x, factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_zero_mean_logpdf(r, in, in + d, d, uplo, work);
                     }});
    // With mu packed between x and the factor, the factor moves to offset 2 * d = 16.
    calls.push_back({"multivariate normal" + orientation, joined(joined(x, mu), factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, uplo, work);
                     }});
  }
  calls.push_back({"multivariate normal, bad code", joined(joined(x, mu), lower), d,
                   [](const double *in, double *r, double *work) {
                     comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, 0, work);
                   }});
  // At d = 0 the three inputs belong to no vector or matrix; they only give x, mu and the factor
  // distinct non-null addresses.
  calls.push_back({"multivariate normal, d = 0", {1.0, 0.0, 1.0}, 0,
                   [](const double *in, double *r, double *work) {
                     comp_mult_normal_logpdf(r, in, in + 1, in + 2, 0, LOGPDF_LOWER, work);
                   }});

  struct Batch {
    const char *path;
    int d;
    std::size_t n;
  };
  for (const Batch &b : {Batch{"substitution", 3, 19}, Batch{"dtrsm", 20, 820}}) {
    const int m = b.d;
    // Rows are 5 apart for d = 3 and 22 apart for d = 20, so an entry point that stepped by d
    // instead of ldx would read the wrong coordinates from the second point on.
    const std::size_t n = b.n, ldx = static_cast<std::size_t>(m) + 2;
    // One double per coordinate of each point: 57 for the small batch, 16400 for the large one.
    const std::size_t work = n * static_cast<std::size_t>(m);
    const std::vector<double> points = random_points(n, m, ldx, random);
    const std::vector<double> mean = random_vector(m, random);
    const std::vector<double> factor_lower = random_lower_factor(m, random);
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      const std::vector<double> factor =
          uplo == LOGPDF_LOWER ? factor_lower : transposed(factor_lower, m);
      const std::string name = std::string("multivariate normal batch, ") + b.path +
                               (uplo == LOGPDF_LOWER ? ", lower" : ", upper");
      // Offsets come from the actual vector sizes, so they hold whatever padding follows the last
      // row of points.
      const std::size_t at_mean = points.size(), at_factor = at_mean + mean.size();
      // Captures are by value because the call runs after this loop iteration's locals are gone.
      calls.push_back(batch_call(name, joined(joined(points, mean), factor), n, work,
                                 [=](const double *in, double *results, double *w) {
                                   comp_mult_normal_logpdf_n(results, n, in, ldx, in + at_mean,
                                                             in + at_factor, m, uplo, w);
                                 }));
      // No mean is packed here, so the factor starts at at_mean, directly after the points.
      calls.push_back(batch_call(name + ", zero mean", joined(points, factor), n, work,
                                 [=](const double *in, double *results, double *w) {
                                   comp_mult_normal_zero_mean_logpdf_n(
                                       results, n, in, ldx, in + at_mean, m, uplo, w);
                                 }));
    }
  }
  // Four points of d = 3 without padding: points at 0..11, mean at 12..14, factor at 15..23.
  const std::vector<double> points = random_vector(12, random), mean3 = random_vector(3, random);
  calls.push_back(batch_call("multivariate normal batch, bad code",
                             joined(joined(points, mean3), random_lower_factor(3, random)), 4, 12,
                             [](const double *in, double *results, double *w) {
                               comp_mult_normal_logpdf_n(results, 4, in, 3, in + 12, in + 15, 3,
                                                         120, w);
                             }));
  // Two points with d = 0 still need two results but no work.
  calls.push_back(batch_call("multivariate normal batch, d = 0", {1.0, 2.0, 0.0, 1.0}, 2, 0,
                             [](const double *in, double *results, double *w) {
                               comp_mult_normal_zero_mean_logpdf_n(results, 2, in, 1, in + 3, 0,
                                                                   LOGPDF_UPPER, w);
                             }));
}

}  // namespace logpdf_test

#endif
