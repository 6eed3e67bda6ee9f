// Log-densities of finite mixtures of univariate normals,
//   log sum_k w_k N(x; mu_k, sigma_k^2)   (mu_k = 0 in the zero-mean form),
// from each component's normal log-density plus log w_k, combined by
// log-sum-exp.  The weights, added in index order, must sum to exactly 1.0:
// any other sum, and k <= 0, is reported by one line from a single check;
// the weights are used unchanged either way.
#include <math.h>
#include <stddef.h>

#include "logpdf.h"
#include "logsumexp.h"
#include "normal_kernel.h"
#include "report.h"

namespace {

void check_weights(const double *w, int k) {
  double weight_sum = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) weight_sum = weight_sum + w[j];
  if (k <= 0 || weight_sum != 1.0) logpdf::report(LOGPDF_HERE);  // report-site: mixt-normal-weights
}

}  // namespace

extern "C" {

void comp_mixt_zero_mean_normal_logpdf(double *result, double x, int k,
                                       const double *w, const double *sigma,
                                       double *components) {
  check_weights(w, k);
  for (ptrdiff_t j = 0; j < k; ++j) {
    components[j] = log(w[j]) + logpdf::zero_mean_normal_logpdf(x, sigma[j]);
  }
  *result = logpdf::logsumexp(components, k);
}

void comp_mixt_normal_logpdf(double *result, double x, int k, const double *w,
                             const double *mu, const double *sigma,
                             double *components) {
  check_weights(w, k);
  for (ptrdiff_t j = 0; j < k; ++j) {
    components[j] = log(w[j]) + logpdf::normal_logpdf(x, mu[j], sigma[j]);
  }
  *result = logpdf::logsumexp(components, k);
}

}  // extern "C"
