// Inverse-gamma log-density with shape alpha and scale beta:
//   alpha ln beta - lgamma(alpha) - (alpha+1) ln x - beta / x.
#include <math.h>

#include "log_gamma.h"
#include "logpdf.h"

extern "C" void comp_inv_gamma_logpdf(double *result, double x, double alpha,
                                      double beta) {
  *result = ((log(beta) * alpha - logpdf::log_gamma(alpha)) -
             (alpha + 1.0) * log(x)) -
            beta / x;
}
