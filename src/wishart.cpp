// Wishart log-density of X under scale S with nu degrees of freedom, X and
// S given by triangular Cholesky factors A and B:
//   (nu - p - 1) TA - (nu p / 2) ln 2 - nu TB - G - ||W||^2 / 2,
//   W = L_B^-1 L_A,
// = (nu-p-1)/2 ln|X| - tr(S^-1 X)/2 - (nu p/2) ln 2 - (nu/2) ln|S| - ln Gamma_p(nu/2),
// summed in that order; for large nu, where those terms cancel, the
// Bartlett form takes their place, and from nu = 2^1000 to DBL_MAX, where
// they leave the double range, the huge-dof form (all in detail/wishart.h).  Reports
// nu - p + 1 <= 0 and bad triangle codes; a bad code or p < 1 gives NaN.
#include "logpdf.h"
#include "detail/report.h"
#include "detail/wishart.h"

extern "C" void comp_wishart_logpdf(double *result, const double *x_factor,
                                    const double *scale_factor, double nu,
                                    int p, int x_uplo, int scale_uplo,
                                    double *work) {
  using namespace logpdf;
  if ((nu - p) + 1.0 <= 0.0) report(LOGPDF_HERE);  // report-site: wishart-low-dof
  const size_t order = p > 0 ? static_cast<size_t>(p) : 0;
  const bool x_code_ok = is_triangle_code(x_uplo);
  if (x_code_ok) {
    copy_lower(work, x_factor, x_uplo, order);
  } else {
    report(LOGPDF_HERE);  // report-site: wishart-bad-x-code
  }
  const bool scale_code_ok = is_triangle_code(scale_uplo);
  if (!scale_code_ok) report(LOGPDF_HERE);  // report-site: wishart-bad-scale-code
  if (!x_code_ok || !scale_code_ok || p < 1) {
    *result = kNaN;
    return;
  }
  solve_lower(work, scale_factor, scale_uplo, p);
  if (dof_is_huge(nu)) {
    *result = huge_dof_form(work, x_factor, scale_factor, x_factor, nu, order);
    return;
  }
  if (bartlett_form_applies(work, x_factor, scale_factor, nu, order)) {
    *result = bartlett_form(work, x_factor, scale_factor, x_factor, nu, order);
    return;
  }
  double sum = add_log_diagonal(0.0, x_factor, (nu - p) - 1.0, order);
  sum = add_log_two_term(sum, nu, p);
  sum = add_log_diagonal(sum, scale_factor, -nu, order);
  sum = sum - log_multivariate_gamma_half(nu, p);
  *result = add_squares(sum, work, order);
}
