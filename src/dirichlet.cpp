// Dirichlet log-density at x with concentrations alpha, k categories:
//   lgamma(sum_j alpha_j) - sum_j lgamma(alpha_j) + sum_j (alpha_j - 1) ln x_j.
// k <= 0 reads nothing and stores lgamma(0) = +inf.
#include <math.h>
#include <stddef.h>

#include "log_gamma.h"
#include "logpdf.h"

extern "C" void comp_dirichlet_logpdf(double *result, const double *x,
                                      const double *alpha, int k) {
  using logpdf::log_gamma;
  double alpha_sum = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) alpha_sum = alpha_sum + alpha[j];
  double sum = log_gamma(alpha_sum);
  for (ptrdiff_t j = 0; j < k; ++j) {
    sum = ((alpha[j] - 1.0) * log(x[j]) - log_gamma(alpha[j])) + sum;
  }
  *result = sum;
}
