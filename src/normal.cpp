// Standard, zero-mean and general normal log-densities.
#include "logpdf.h"
#include "normal_kernel.h"

extern "C" {

void comp_std_normal_logpdf(double *result, double x) {
  *result = logpdf::std_normal_logpdf(x);
}

void comp_zero_mean_normal_logpdf(double *result, double x, double sigma) {
  *result = logpdf::zero_mean_normal_logpdf(x, sigma);
}

void comp_normal_logpdf(double *result, double x, double mu, double sigma) {
  *result = logpdf::normal_logpdf(x, mu, sigma);
}

}  // extern "C"
