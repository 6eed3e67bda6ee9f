/* A program that uses the installed library: one scalar entry point and one
 * that calls the CBLAS.  Exits 0 when both values are right.
 * Reference values: mpmath, 50 digits. */
#include <math.h>
#include <stdio.h>

#include <logpdf.h>

int main(void) {
  /* Sigma = [[4, 2], [2, 5]] = L L^T; x = (2, 3) gives z = (1, 1). */
  const double lower[4] = {2, 0, 1, 2};
  const double x[2] = {2, 3};
  /* -ln(2 pi)/2 - 1/8 - ln 2 and -ln(2 pi) - 1 - 2 ln 2 */
  const double expected_normal = -1.7370857137646181;
  const double expected_mult_normal = -4.2241714275292361;
  double normal, mult_normal, work[2];

  comp_normal_logpdf(&normal, 1.0, 0.0, 2.0);
  comp_mult_normal_zero_mean_logpdf(&mult_normal, x, lower, 2, LOGPDF_LOWER,
                                    work);
  printf("comp_normal_logpdf = %.17g\ncomp_mult_normal_zero_mean_logpdf = %.17g\n",
         normal, mult_normal);
  return fabs(normal - expected_normal) <= 1e-15 &&
                 fabs(mult_normal - expected_mult_normal) <= 1e-15
             ? 0
             : 1;
}
