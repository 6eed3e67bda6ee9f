// Inverse-Wishart log-density of X under scale Psi with nu degrees of
// freedom, X and Psi given by triangular Cholesky factors A and B:
//   nu sum ln b_ii - (nu p / 2) ln 2 - ln Gamma_p(nu/2)
//   - (nu + p + 1) sum ln a_ii - ||L_A^-1 L_B||^2 / 2
// = (nu/2) ln|Psi| - (nu p/2) ln 2 - ln Gamma_p(nu/2) - (nu+p+1)/2 ln|X|
//   - tr(Psi X^-1)/2.
// Reports nu - p + 1 < 0 (nu = p - 1 passes) and bad triangle codes.
#include "logpdf.h"
#include "wishart_procedure.h"

extern "C" void comp_inv_wishart_logpdf(double *result, const double *x_factor,
                                        const double *scale_factor, double nu,
                                        int p, int x_uplo, int scale_uplo,
                                        double *work) {
  using logpdf::TriangularFactor;
  const logpdf::WishartForm form = {
      false,        // reports nu - p + 1 < 0
      LOGPDF_HERE,  // report-site: inv-wishart-low-dof
      {scale_factor, nu},  // first diagonal log-sum: Psi
      {x_factor, -((p + nu) + 1.0)},  // second diagonal log-sum: X
      true,  // the second sum comes after ln Gamma_p
      TriangularFactor{scale_factor, scale_uplo, LOGPDF_HERE},  // report-site: inv-wishart-bad-scale-code
      TriangularFactor{x_factor, x_uplo, LOGPDF_HERE},  // report-site: inv-wishart-bad-x-code
  };
  *result = logpdf::wishart_procedure(form, nu, p, work);
}
