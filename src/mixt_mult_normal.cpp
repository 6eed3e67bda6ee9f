// Log-densities of finite mixtures of multivariate normals,
//   log sum_k w_k N(x; mu_k, Sigma_k)   (mu_k = 0 in the zero-mean form),
// each Sigma_k given by a triangular Cholesky factor (d*d doubles, all with
// one triangle code), from each component's multivariate normal
// log-density plus log w_k, combined by log-sum-exp.  One d-element work
// array serves every component.  The weights are used as given.
#include <math.h>
#include <stddef.h>

#include "logpdf.h"
#include "logsumexp.h"
#include "mult_normal_kernel.h"

namespace {

// Doubles between consecutive components' vectors; 0 for d < 1, where no
// component reads its arrays.
size_t stride(int d) { return d > 0 ? static_cast<size_t>(d) : 0; }

}  // namespace

extern "C" {

void comp_mixt_zero_mean_mult_normal_logpdf(double *result, const double *x,
                                            int k, const double *w,
                                            const double *factors, int d,
                                            int uplo, double *components,
                                            double *work) {
  const size_t n = stride(d);
  for (ptrdiff_t j = 0; j < k; ++j) {
    const size_t component = static_cast<size_t>(j);
    components[j] = logpdf::mult_normal_zero_mean_logpdf(
        x, factors + component * n * n, d, uplo, work);
    components[j] = log(w[j]) + components[j];
  }
  *result = logpdf::logsumexp(components, k);
}

void comp_mixt_mult_normal_logpdf(double *result, const double *x, int k,
                                  const double *w, const double *means,
                                  const double *factors, int d, int uplo,
                                  double *components, double *work) {
  const size_t n = stride(d);
  for (ptrdiff_t j = 0; j < k; ++j) {
    const size_t component = static_cast<size_t>(j);
    components[j] = logpdf::mult_normal_logpdf(
        x, means + component * n, factors + component * n * n, d, uplo, work);
    components[j] = log(w[j]) + components[j];
  }
  *result = logpdf::logsumexp(components, k);
}

}  // extern "C"
