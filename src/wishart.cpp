// Wishart log-density of X under scale S with nu degrees of freedom, X and
// S given by triangular Cholesky factors A and B:
//   (nu - p - 1) sum ln a_ii - (nu p / 2) ln 2 - nu sum ln b_ii
//   - ln Gamma_p(nu/2) - ||L_B^-1 L_A||^2 / 2
// = (nu-p-1)/2 ln|X| - tr(S^-1 X)/2 - (nu p/2) ln 2 - (nu/2) ln|S| - ln Gamma_p(nu/2).
// Reports nu - p + 1 <= 0 and bad triangle codes.
#include "logpdf.h"
#include "wishart_procedure.h"

extern "C" void comp_wishart_logpdf(double *result, const double *x_factor,
                                    const double *scale_factor, double nu,
                                    int p, int x_uplo, int scale_uplo,
                                    double *work) {
  using logpdf::TriangularFactor;
  const logpdf::WishartForm form = {
      true,         // reports nu - p + 1 <= 0
      LOGPDF_HERE,  // report-site: wishart-low-dof
      {x_factor, (nu - p) - 1.0},  // first diagonal log-sum: X
      {scale_factor, -nu},  // second diagonal log-sum: S
      false,  // the second sum comes before ln Gamma_p
      TriangularFactor{x_factor, x_uplo, LOGPDF_HERE},  // report-site: wishart-bad-x-code
      TriangularFactor{scale_factor, scale_uplo, LOGPDF_HERE},  // report-site: wishart-bad-scale-code
  };
  *result = logpdf::wishart_procedure(form, nu, p, work);
}
