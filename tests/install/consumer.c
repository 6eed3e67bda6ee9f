/* A program that uses the installed library: one scalar entry point and one
 * that calls the CBLAS.  Exits 0 when both values are right and the
 * header's version is PACKAGE_VERSION, the version that the package
 * metadata (CMake package or pkg-config file) gives.
 * Reference values: mpmath, 50 digits. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <logpdf.h>

int main(void) {
  /* Sigma = [[4, 2], [2, 5]] = L L^T; x = (2, 3) gives z = (1, 1). */
  const double lower[4] = {2, 0, 1, 2};
  const double x[2] = {2, 3};
  /* -ln(2 pi)/2 - 1/8 - ln 2 and -ln(2 pi) - 1 - 2 ln 2 */
  const double expected_normal = -1.7370857137646181;
  const double expected_mult_normal = -4.2241714275292361;
  double normal, mult_normal, work[2];
  char header_version[32];

  snprintf(header_version, sizeof header_version, "%d.%d.%d",
           LOGPDF_VERSION_MAJOR, LOGPDF_VERSION_MINOR, LOGPDF_VERSION_PATCH);
  if (strcmp(header_version, PACKAGE_VERSION) != 0) {
    printf("header version %s, package version %s\n", header_version,
           PACKAGE_VERSION);
    return 1;
  }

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
