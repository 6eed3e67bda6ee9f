/* Evaluates every entry point of liblogpdf once on sample inputs and prints
 * a table: entry point, inputs, log-density.
 *
 * Matrices are written row by row; factors are Cholesky factors, lower L
 * with Sigma = L L^T or upper U with Sigma = U^T U. */
#include <math.h>
#include <stdio.h>

#include "logpdf.h"
#include "normalized_weights.h"

static void print_row(const char *name, const char *inputs, double value) {
  printf("%-39s %-56s %18.12f\n", name, inputs, value);
}

int main(void) {
  /* Sigma = [[4, 2], [2, 5]] = L L^T = U^T U. */
  const double lower[4] = {2, 0, 1, 2};
  const double upper[4] = {2, 1, 0, 2};
  const double identity[4] = {1, 0, 0, 1};
  /* Mixture components: Sigma above, then the identity; back to back. */
  const double lower_stack[8] = {2, 0, 1, 2, 1, 0, 0, 1};
  const double mixture_w[2] = {0.25, 0.75};
  const double mixture_means[4] = {0, 0, 2, 1};
  const double point[2] = {1, 1};
  const double mu2[2] = {-1, 0.5};
  /* 7 : 2 : 1; divided by their sum alone they add up to 1 - 2^-53, and
   * the univariate mixtures would print a diagnostic line. */
  const double raw_w3[3] = {7, 2, 1};
  double w3[3];
  const double mu3[3] = {-1, 0, 2};
  const double sigma3[3] = {1, 0.5, 2};
  const double simplex_x[3] = {0.2, 0.3, 0.5};
  const double alpha[3] = {2, 3, 4};
  double value, work[4], components[3];

  if (normalized_weights(w3, raw_w3, 3) != 0) return 1;

  printf("%-39s %-56s %18s\n", "entry point", "inputs", "log-density");

  comp_std_normal_logpdf(&value, 0.5);
  print_row("comp_std_normal_logpdf", "x = 0.5", value);
  comp_zero_mean_normal_logpdf(&value, 0.5, 2.0);
  print_row("comp_zero_mean_normal_logpdf", "x = 0.5, sigma = 2", value);
  comp_normal_logpdf(&value, 0.5, 2.0, 2.0);
  print_row("comp_normal_logpdf", "x = 0.5, mu = 2, sigma = 2", value);
  tr2sdnormal_logpdf(&value, 0.5, 0.0, 1.0, 0.0, INFINITY);
  print_row("tr2sdnormal_logpdf",
            "x = 0.5, mu = 0, variance 1, on [0, inf): half-normal", value);
  tr2sdnormal_logpdf(&value, 11.0, 0.0, 1.0, 10.0, 12.0);
  print_row("tr2sdnormal_logpdf", "x = 11, mu = 0, variance 1, on [10, 12]",
            value);

  comp_beta_logpdf(&value, 0.3, 2.5, 4.0);
  print_row("comp_beta_logpdf", "x = 0.3, a = 2.5, b = 4", value);
  comp_gen_beta_logpdf(&value, 3.0, 2.0, 2.0, 2.0, 6.0);
  print_row("comp_gen_beta_logpdf", "x = 3, a = 2, b = 2, on (2, 6)", value);
  comp_gamma_logpdf(&value, 2.0, 3.0, 2.0);
  print_row("comp_gamma_logpdf", "x = 2, shape 3, rate 2", value);
  comp_inv_gamma_logpdf(&value, 0.5, 3.0, 2.0);
  print_row("comp_inv_gamma_logpdf", "x = 0.5, shape 3, scale 2", value);

  comp_mult_normal_zero_mean_logpdf(&value, point, lower, 2, LOGPDF_LOWER,
                                    work);
  print_row("comp_mult_normal_zero_mean_logpdf",
            "x = (1, 1), L = [[2, 0], [1, 2]]", value);
  comp_mult_normal_logpdf(&value, point, mu2, upper, 2,
                          LOGPDF_UPPER, work);
  print_row("comp_mult_normal_logpdf",
            "x = (1, 1), mu = (-1, 0.5), U = [[2, 1], [0, 2]]", value);
  comp_dirichlet_logpdf(&value, simplex_x, alpha, 3);
  print_row("comp_dirichlet_logpdf", "x = (0.2, 0.3, 0.5), alpha = (2, 3, 4)",
            value);
  comp_wishart_logpdf(&value, lower, identity, 5.0, 2, LOGPDF_LOWER,
                      LOGPDF_LOWER, work);
  print_row("comp_wishart_logpdf",
            "X = A A^T, A = [[2, 0], [1, 2]], scale I, nu = 5", value);
  comp_inv_wishart_logpdf(&value, upper, identity, 5.0, 2, LOGPDF_UPPER,
                          LOGPDF_UPPER, work);
  print_row("comp_inv_wishart_logpdf",
            "X = U^T U, U = [[2, 1], [0, 2]], scale I, nu = 5", value);

  comp_mixt_zero_mean_normal_logpdf(&value, 0.5, 3, w3, sigma3, components);
  print_row("comp_mixt_zero_mean_normal_logpdf",
            "x = 0.5, w = (7, 2, 1) normalised, sigma = (1, 0.5, 2)", value);
  comp_mixt_normal_logpdf(&value, 0.5, 3, w3, mu3, sigma3, components);
  print_row("comp_mixt_normal_logpdf",
            "x = 0.5, same w and sigma, mu = (-1, 0, 2)", value);
  comp_mixt_zero_mean_mult_normal_logpdf(&value, point, 2, mixture_w,
                                         lower_stack, 2, LOGPDF_LOWER,
                                         components, work);
  print_row("comp_mixt_zero_mean_mult_normal_logpdf",
            "x = (1, 1), w = (0.25, 0.75), L_k = [[2, 0], [1, 2]], I", value);
  comp_mixt_mult_normal_logpdf(&value, point, 2, mixture_w, mixture_means,
                               lower_stack, 2, LOGPDF_LOWER, components, work);
  print_row("comp_mixt_mult_normal_logpdf",
            "as above, mu_k = (0, 0), (2, 1)", value);
  return 0;
}
