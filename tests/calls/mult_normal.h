// Calls of the multivariate normal densities for the whole-library tests;
// included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_MULT_NORMAL_H
#define LOGPDF_TESTS_CALLS_MULT_NORMAL_H

namespace logpdf_test {

// d = 8, the factor in both orientations, and a bad triangle code.
inline void append_mult_normal_calls(std::vector<EntryPointCall> &calls) {
  std::mt19937_64 random(20240611);
  constexpr int d = 8;
  const std::vector<double> lower = random_lower_factor(d, random);
  const std::vector<double> x = random_vector(d, random), mu = random_vector(d, random);
  for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    const std::vector<double> factor = uplo == LOGPDF_LOWER ? lower : transposed(lower, d);
    const std::string orientation = uplo == LOGPDF_LOWER ? ", lower" : ", upper";
    calls.push_back({"multivariate normal zero mean" + orientation, joined(x, factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_zero_mean_logpdf(r, in, in + d, d, uplo, work);
                     }});
    calls.push_back({"multivariate normal" + orientation, joined(joined(x, mu), factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, uplo, work);
                     }});
  }
  calls.push_back({"multivariate normal, bad code", joined(joined(x, mu), lower), d,
                   [](const double *in, double *r, double *work) {
                     comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, 0, work);
                   }});
}

}  // namespace logpdf_test

#endif
