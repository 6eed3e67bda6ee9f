// Inverse-Wishart log-density of X under scale Psi with nu degrees of
// freedom, X and Psi given by triangular Cholesky factors A and B:
//   nu TB - (nu p / 2) ln 2 - G - (nu + p + 1) TA - ||W||^2 / 2,
//   W = L_A^-1 L_B,
// = (nu/2) ln|Psi| - (nu p/2) ln 2 - ln Gamma_p(nu/2) - (nu+p+1)/2 ln|X|
//   - tr(Psi X^-1)/2,
// summed in that order; for large nu, where those terms cancel, the
// Bartlett form takes their place, and from nu = 2^1000 to DBL_MAX, where
// they leave the double range, the huge-dof form (all in detail/wishart.h).  Reports
// nu - p + 1 < 0 (nu = p - 1 passes) and bad triangle codes; a bad code or
// p < 1 gives NaN.
#include "logpdf.h"
#include "detail/report.h"
#include "detail/wishart.h"

extern "C" void comp_inv_wishart_logpdf(double *result, const double *x_factor,
                                        const double *scale_factor, double nu,
                                        int p, int x_uplo, int scale_uplo,
                                        double *work) {
  using namespace logpdf;
  if ((nu - p) + 1.0 < 0.0) report(LOGPDF_HERE);  // report-site: inv-wishart-low-dof
  const size_t order = p > 0 ? static_cast<size_t>(p) : 0;
  const bool scale_code_ok = is_triangle_code(scale_uplo);
  if (scale_code_ok) {
    copy_lower(work, scale_factor, scale_uplo, order);
  } else {
    report(LOGPDF_HERE);  // report-site: inv-wishart-bad-scale-code
  }
  const bool x_code_ok = is_triangle_code(x_uplo);
  if (!x_code_ok) report(LOGPDF_HERE);  // report-site: inv-wishart-bad-x-code
  if (!scale_code_ok || !x_code_ok || p < 1) {
    *result = kNaN;
    return;
  }
  solve_lower(work, x_factor, x_uplo, p);
  if (dof_is_huge(nu)) {
    *result = huge_dof_form(work, scale_factor, x_factor, x_factor, nu, order);
    return;
  }
  if (bartlett_form_applies(work, scale_factor, x_factor, nu, order)) {
    *result = bartlett_form(work, scale_factor, x_factor, x_factor, nu, order);
    return;
  }
  double sum = add_log_diagonal(0.0, scale_factor, nu, order);
  sum = add_log_two_term(sum, nu, p);
  sum = sum - log_multivariate_gamma_half(nu, p);
  sum = add_log_diagonal(sum, x_factor, -((p + nu) + 1.0), order);
  *result = add_squares(sum, work, order);
}
