// Calls of the Wishart and inverse-Wishart densities for the whole-library
// tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_WISHART_H
#define LOGPDF_TESTS_CALLS_WISHART_H

namespace logpdf_test {

// p = 5: the X factor as given, the scale factor transposed (code 121).
// nu = 3.5 < p - 1 reports and takes lgamma at negative non-integer
// arguments.
inline void append_wishart_calls(std::vector<EntryPointCall> &calls) {
  std::mt19937_64 random(20240612);
  constexpr int p = 5;
  const std::vector<double> x_factor = random_lower_factor(p, random);
  const std::vector<double> scale_upper = transposed(random_lower_factor(p, random), p);
  const std::vector<double> wishart_inputs = joined(x_factor, scale_upper);
  for (double nu : {9.5, 3.5}) {
    const std::string dof = nu < p - 1 ? ", too few degrees of freedom" : "";
    calls.push_back({"Wishart" + dof, joined(wishart_inputs, {nu}), p * p,
                     [](const double *in, double *r, double *work) {
                       comp_wishart_logpdf(r, in, in + p * p, in[2 * p * p], p, LOGPDF_LOWER,
                                           LOGPDF_UPPER, work);
                     }});
    calls.push_back({"inverse Wishart" + dof, joined(wishart_inputs, {nu}), p * p,
                     [](const double *in, double *r, double *work) {
                       comp_inv_wishart_logpdf(r, in, in + p * p, in[2 * p * p], p,
                                               LOGPDF_LOWER, LOGPDF_UPPER, work);
                     }});
  }
}

}  // namespace logpdf_test

#endif
