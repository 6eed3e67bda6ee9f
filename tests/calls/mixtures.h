// Calls of the univariate and multivariate normal mixtures for the whole-
// library tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_MIXTURES_H
#define LOGPDF_TESTS_CALLS_MIXTURES_H

namespace logpdf_test {

inline void append_mixture_calls(std::vector<EntryPointCall> &calls) {
  // Univariate mixtures, K = 4: weights summing exactly to 1, and weights
  // (0.7, 0.2, 0.1) whose sum misses 1 and is reported.
  calls.push_back({"mixture of zero-mean normals",
                   {0.4, 0.125, 0.25, 0.5, 0.125, 0.5, 1.0, 2.0, 4.0}, 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_zero_mean_normal_logpdf(r, in[0], 4, in + 1, in + 5, components);
                   }});
  calls.push_back({"mixture of normals",
                   {-0.3, 0.125, 0.25, 0.5, 0.125, -1.0, 0.0, 0.5, 2.0, 0.5, 1.0, 2.0, 4.0}, 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 4, in + 1, in + 5, in + 9, components);
                   }});
  calls.push_back({"mixture of normals, weights not summing to 1",
                   {0.2, 0.7, 0.2, 0.1, -1.0, 0.0, 1.0, 0.5, 1.0, 2.0}, 3,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 3, in + 1, in + 4, in + 7, components);
                   }});

  // Multivariate mixtures, K = 3 components in m = 4 dimensions; scratch is
  // the component buffer followed by the work array.
  std::mt19937_64 random(20240613);
  constexpr int k = 3, m = 4;
  std::vector<double> factors;
  for (int j = 0; j < k; ++j) factors = joined(factors, random_lower_factor(m, random));
  const std::vector<double> point = random_vector(m, random), weights = {0.2, 0.5, 0.3};
  const std::vector<double> means = random_vector(k * m, random);
  calls.push_back({"mixture of zero-mean multivariate normals",
                   joined(joined(point, weights), factors), k + m,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_zero_mean_mult_normal_logpdf(r, in, k, in + m, in + m + k, m,
                                                            LOGPDF_LOWER, scratch, scratch + k);
                   }});
  calls.push_back({"mixture of multivariate normals",
                   joined(joined(joined(point, weights), means), factors), k + m,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_mult_normal_logpdf(r, in, k, in + m, in + m + k,
                                                  in + m + k + k * m, m, LOGPDF_LOWER,
                                                  scratch, scratch + k);
                   }});
}

}  // namespace logpdf_test

#endif
