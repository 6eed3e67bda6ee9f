// Multivariate normal log-densities from a triangular Cholesky factor of the
// covariance:
//   -(d/2) ln 2pi - z^T z / 2 - sum_i ln f_ii,  with F z = x - mu,
// where F is L (Sigma = L L^T, code 122) or U^T (Sigma = U^T U, code 121).
// The quadratic form comes from one cblas_dtrsv solve in the caller's work
// array, the log-determinant from the factor's diagonal.
#include <cblas.h>
#include <math.h>
#include <stddef.h>

#include "constants.h"
#include "logpdf.h"
#include "mult_normal_kernel.h"
#include "normal_kernel.h"
#include "report.h"

namespace {

// work holds the differences on entry and z on return.
LOGPDF_SCALAR_LOOPS double logpdf_of_differences(
    double *work, const double *factor, int d, int uplo) {
  if (uplo != CblasUpper && uplo != CblasLower) {
    logpdf::report(LOGPDF_HERE);  // report-site: mult-normal-bad-code
    return logpdf::kNaN;
  }
  if (d < 1) return logpdf::kNaN;
  cblas_dtrsv(CblasRowMajor, static_cast<CBLAS_UPLO>(uplo),
              uplo == CblasUpper ? CblasTrans : CblasNoTrans, CblasNonUnit, d,
              factor, d, work, 1);
  const size_t n = static_cast<size_t>(d);
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum = sum + logpdf::std_normal_logpdf(work[i]);
  for (size_t i = 0; i < n; ++i) sum = sum - log(factor[i * (n + 1)]);
  return sum;
}

}  // namespace

namespace logpdf {

LOGPDF_SCALAR_LOOPS double mult_normal_zero_mean_logpdf(const double *x,
                                                        const double *factor,
                                                        int d, int uplo,
                                                        double *work) {
  for (ptrdiff_t i = 0; i < d; ++i) work[i] = x[i];
  return logpdf_of_differences(work, factor, d, uplo);
}

LOGPDF_SCALAR_LOOPS double mult_normal_logpdf(const double *x, const double *mu,
                                              const double *factor, int d,
                                              int uplo, double *work) {
  for (ptrdiff_t i = 0; i < d; ++i) work[i] = x[i] - mu[i];
  return logpdf_of_differences(work, factor, d, uplo);
}

}  // namespace logpdf

extern "C" {

void comp_mult_normal_zero_mean_logpdf(double *result, const double *x,
                                       const double *factor, int d, int uplo,
                                       double *work) {
  *result = logpdf::mult_normal_zero_mean_logpdf(x, factor, d, uplo, work);
}

void comp_mult_normal_logpdf(double *result, const double *x, const double *mu,
                             const double *factor, int d, int uplo,
                             double *work) {
  *result = logpdf::mult_normal_logpdf(x, mu, factor, d, uplo, work);
}

}  // extern "C"
