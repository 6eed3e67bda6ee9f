// Dirichlet log-density at x with concentrations alpha, k categories:
//   lgamma(S) - sum_j lgamma(alpha_j) + sum_j (alpha_j - 1) ln x_j,
//   S = sum_j alpha_j added in index order,
// accumulated from lgamma(S) in index order.  k <= 0 reads nothing and
// stores lgamma(0) = +inf.  Large concentrations at a point inside the
// positive orthant take a saddle-point form that never forms the large
// cancelling lgamma terms.
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "detail/log_gamma.h"
#include "logpdf.h"
#include "detail/deviance.h"
#include "detail/dirichlet.h"
#include "detail/large_shape.h"
#include "detail/stirling_error.h"

namespace {

using logpdf::log_gamma;

// A sum carried with the exact rounding error of each addition (Knuth's
// two-sum), so that small terms beside a large one are not lost.
struct CompensatedSum {
  double sum = 0.0, error = 0.0;
  void add(double term) {
    const double next = sum + term;
    const double term_part = next - sum;
    error = error + ((sum - (next - term_part)) + (term - term_part));
    sum = next;
  }
  double value() const { return sum + error; }
};

// The concentrations' index-order sum and their largest value.
struct Concentrations {
  double sum, largest;
};

Concentrations concentrations_of(const double *alpha, int k) {
  Concentrations c = {0.0, -logpdf::kInfinity};
  for (ptrdiff_t j = 0; j < k; ++j) {
    c.sum = c.sum + alpha[j];
    if (alpha[j] > c.largest) c.largest = alpha[j];  // passes over NaN
  }
  return c;
}

// From a concentration of kLargeShape on, the lgamma terms cancel, and
// beside a huge concentration the sum S loses the small ones, which
// lgamma(S) then misses by their sum times ln S.  The large-concentration
// form needs neither; ordinary concentrations keep the direct form.
bool takes_large_concentration_form(const double *alpha, int k,
                                    double largest) {
  if (!(largest >= logpdf::kLargeShape)) return false;
  for (ptrdiff_t j = 0; j < k; ++j) {
    if (!(alpha[j] > 0.0)) return false;
  }
  return true;
}

// Every coordinate positive and finite.
bool inside_orthant(const double *x, int k) {
  for (ptrdiff_t j = 0; j < k; ++j) {
    if (!(x[j] > 0.0 && x[j] < logpdf::kInfinity)) return false;
  }
  return true;
}

// The log-density from Stirling's formula for lgamma(S) and every
// alpha_j >= 10, with m_j = S x_j:
//   stirling_error(S) - ln(S)/2 + ln(2 pi)/2 - S (1 - sum_{alpha_j >= 10} x_j)
//   - sum_{alpha_j >= 10} (deviance(alpha_j, m_j) + stirling_error(alpha_j)
//                          - ln(alpha_j)/2 + ln(2 pi)/2)
//   + sum_{alpha_j < 10} (alpha_j ln m_j - lgamma(alpha_j))
//   - sum_j ln x_j,
// with 1 - sum x_j summed with compensation: S times its error is in the
// value.  The rounding error of S itself cancels to first order between
// the terms, since the form's derivative in S is sum_j alpha_j / S - 1 = 0.
// The deviances and S (1 - sum x_j), homogeneous of degree 1 in the
// concentrations and S, are formed from scale times each (scaled_s being
// the scaled concentrations' sum) and divided by the scale: 1, or 2^-32
// where S reaches 2^1023 and S or alpha_j + m_j would overflow.
double large_concentration_log_density(const double *x, const double *alpha,
                                       int k, double s, double scaled_s,
                                       double scale) {
  const double log_s = log(scaled_s) - log(scale);
  CompensatedSum rest;
  rest.add(1.0);
  double value = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) {
    const double a = alpha[j], log_x = log(x[j]);
    if (a >= 10.0) {
      rest.add(-x[j]);
      const double scaled_a = scale * a;
      const double deviance =
          logpdf::shape_deviance(scaled_a, scaled_s, x[j], log_x,
                                 scaled_s * x[j] - scaled_a) /
          scale;
      value = value - (((deviance + logpdf::stirling_error(a)) - 0.5 * log(a)) +
                       0.5 * logpdf::kLn2Pi);
    } else {
      value = value + (a * (log_s + log_x) - log_gamma(a));
    }
    value = value - log_x;
  }
  return value + (((logpdf::stirling_error(s) - 0.5 * log_s) +
                   0.5 * logpdf::kLn2Pi) -
                  scaled_s * rest.value() / scale);
}

// The sum of scale * alpha_j in index order.
double scaled_sum(const double *alpha, int k, double scale) {
  double sum = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) sum = sum + scale * alpha[j];
  return sum;
}

// lgamma(S) + sum_{j < k} ((alpha_j - 1) ln x_j - lgamma(alpha_j)) in
// index order.
double direct_log_density(const double *x, const double *alpha, int k,
                          double alpha_sum) {
  double sum = log_gamma(alpha_sum);
  for (ptrdiff_t j = 0; j < k; ++j) {
    sum = ((alpha[j] - 1.0) * log(x[j]) - log_gamma(alpha[j])) + sum;
  }
  return sum;
}

double log_density(const double *x, const double *alpha, int k,
                   const Concentrations &c, bool large) {
  if (large && inside_orthant(x, k)) {
    // 2^-32 times at most 2^31 concentrations sums to below DBL_MAX / 2.
    if (!(c.sum < 0x1p1023)) {
      constexpr double kScale = 0x1p-32;
      return large_concentration_log_density(
          x, alpha, k, c.sum, scaled_sum(alpha, k, kScale), kScale);
    }
    return large_concentration_log_density(x, alpha, k, c.sum, c.sum, 1.0);
  }
  return direct_log_density(x, alpha, k, c.sum);
}

// The direct batch's visitor for the value alone.
struct NoGradient {
  void begin_block(int, int) {}
  void cell(ptrdiff_t, int, double, double) {}
  void end_block() {}
};

}  // namespace

extern "C" void comp_dirichlet_logpdf(double *result, const double *x,
                                      const double *alpha, int k) {
  const Concentrations c = concentrations_of(alpha, k);
  *result = log_density(x, alpha, k, c,
                        takes_large_concentration_form(alpha, k, c.largest));
}

// Shared terms are computed once: lgamma(S) starts every point's sum, and
// the categories are taken in blocks (detail/dirichlet.h), so each point's
// additions are those of the single-point call.
extern "C" void comp_dirichlet_logpdf_n(double *result, ptrdiff_t n,
                                        const double *x, ptrdiff_t ldx,
                                        const double *alpha, int k) {
  if (n <= 0) return;
  const Concentrations c = concentrations_of(alpha, k);
  const bool large = takes_large_concentration_form(alpha, k, c.largest);
  if (large) {
    for (ptrdiff_t i = 0; i < n; ++i) {
      result[i] = log_density(x + i * ldx, alpha, k, c, large);
    }
    return;
  }
  NoGradient no_gradient;
  logpdf::dirichlet_direct_batch(result, n, x, ldx, alpha, k, c.sum, no_gradient);
}

namespace logpdf {

bool dirichlet_takes_large_form(const double *alpha, int k) {
  return takes_large_concentration_form(alpha, k, concentrations_of(alpha, k).largest);
}

}  // namespace logpdf
