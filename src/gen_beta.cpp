// Four-parameter beta log-density: Beta(a, b) stretched onto (lo, hi),
//   lgamma(a+b) - lgamma(a) - lgamma(b) + (a-1) ln(x-lo) + (b-1) ln(hi-x)
//   - (a+b-1) ln(hi-lo).
// A zero width hi - lo stores -inf without evaluating anything else.
#include <math.h>

#include "constants.h"
#include "log_gamma.h"
#include "logpdf.h"

extern "C" void comp_gen_beta_logpdf(double *result, double x, double a,
                                     double b, double lo, double hi) {
  using logpdf::log_gamma;
  const double width = hi - lo;
  if (width == 0.0) {
    *result = -logpdf::kInfinity;
    return;
  }
  *result = ((((log_gamma(a + b) - log_gamma(a)) - log_gamma(b)) +
              (a - 1.0) * log(x - lo)) +
             (b - 1.0) * log(hi - x)) -
            ((a + b) - 1.0) * log(width);
}
