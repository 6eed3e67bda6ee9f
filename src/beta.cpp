// Beta log-density on (0, 1):
//   lgamma(a+b) - lgamma(a) - lgamma(b) + (a-1) ln x + (b-1) ln(1-x),
// added left to right.  x outside (0, 1) gives NaN; x on a bound gives
// (shape - 1) * -inf.
#include <math.h>

#include "log_gamma.h"
#include "logpdf.h"

extern "C" void comp_beta_logpdf(double *result, double x, double a,
                                 double b) {
  using logpdf::log_gamma;
  *result = ((log_gamma(a + b) - log_gamma(a)) - log_gamma(b)) +
            (a - 1.0) * log(x) + (b - 1.0) * log(1.0 - x);
}
