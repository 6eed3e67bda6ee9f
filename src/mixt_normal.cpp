// Log-densities of finite mixtures of univariate normals,
//   log sum_k w_k N(x; mu_k, sigma_k^2)   (mu_k = 0 in the zero-mean form),
// from each component's normal log-density plus log w_k, combined by
// log-sum-exp.  The weights, added in index order, must sum to exactly 1.0:
// any other sum, and k <= 0, is reported by one line from a single check;
// the weights are used unchanged either way.
//
// The batch forms check the weights once per call and take the points in
// blocks; within a block each component's log w_k and log sigma_k are formed
// once, and the cell of point i is log w_k + (phi term - log sigma_k), the
// per-point call's operations on the same values.  The block holding point
// 0 goes last, after every other block has read the weights, so the
// component buffer may be the weights array itself.
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "detail/mixt_normal.h"
#include "logpdf.h"
#include "detail/logsumexp.h"
#include "detail/normal.h"
#include "detail/report.h"

namespace {

// Reports k <= 0 and a weight sum other than 1.0; returns the smallest
// weight (NaN where a NaN weight follows the smallest one; +inf for k <= 0).
double check_weights(const double *w, int k) {
  double weight_sum = 0.0;
  double smallest = logpdf::kInfinity;
  for (ptrdiff_t j = 0; j < k; ++j) {
    weight_sum = weight_sum + w[j];
    smallest = smallest < w[j] ? smallest : w[j];
  }
  if (k <= 0 || weight_sum != 1.0) logpdf::report(LOGPDF_HERE);  // report-site: mixt-normal-weights
  return smallest;
}

// Points whose component cells are filled together.
constexpr ptrdiff_t kBlockPoints = 256;

// Cells i*k + j of the points i = first .. first+count-1, for the mixture
// with means mu (null: zero means), then their log-sum-exps.
void mixture_block(double *result, ptrdiff_t first, ptrdiff_t count,
                   const double *x, ptrdiff_t incx, int k, const double *w,
                   const double *mu, const double *sigma, double *components) {
  logpdf::mixture_cells(first, count, x, incx, k, w, mu, sigma, components);
  const size_t cells = static_cast<size_t>(k);
  for (ptrdiff_t i = first; i < first + count; ++i) {
    result[i] = logpdf::logsumexp(components + static_cast<size_t>(i) * cells, k);
  }
}

void mixture_n(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
               int k, const double *w, const double *mu, const double *sigma,
               double *components) {
  if (n <= 0) return;
  check_weights(w, k);
  if (k <= 0) {
    for (ptrdiff_t i = 0; i < n; ++i) result[i] = logpdf::logsumexp(components, k);
    return;
  }
  // Blocks from the last to the one holding point 0.
  ptrdiff_t first = (n - 1) / kBlockPoints * kBlockPoints;
  for (; first >= 0; first -= kBlockPoints) {
    const ptrdiff_t count = n - first < kBlockPoints ? n - first : kBlockPoints;
    mixture_block(result, first, count, x, incx, k, w, mu, sigma, components);
  }
}

// Component j's phi term at (x - mu_j) / sigma_j (mu null: zero means) by
// the overflow-safe kernel, kept out of line for the cells whose plain
// square overflowed.  The entry points inline everything else they call
// (flatten), the log-sum-exp included.
__attribute__((noinline)) double overflow_safe_phi_term(double x,
                                                        const double *mu,
                                                        const double *sigma,
                                                        ptrdiff_t j) {
  const double mean = mu == nullptr ? 0.0 : mu[j];
  return logpdf::std_normal_logpdf(logpdf::standardised(x, mean, sigma[j]));
}

// Cell j = log w_j + (phi term - log sigma_j) of one point, for the mixture
// with means mu (null: zero means) and smallest weight smallest_weight.
// With every weight positive, log w_j is taken without the zero test and
// the phi term is formed plainly from the square of z_j = (x - mu_j) /
// sigma_j, the bits of the overflow-safe kernel wherever that square is
// finite; where it is not (z_j * z_j or x - mu_j overflowed) the kernel
// forms it.  Each cell is written after its weight is read, so the
// component buffer may be the weights array.
void point_cells(double x, int k, const double *w, const double *mu,
                 const double *sigma, double smallest_weight,
                 double *components) {
  if (!(smallest_weight > 0.0)) {
    for (ptrdiff_t j = 0; j < k; ++j) {
      components[j] = logpdf::log_weight(w[j]) +
                      (mu == nullptr ? logpdf::zero_mean_normal_logpdf(x, sigma[j])
                                     : logpdf::normal_logpdf(x, mu[j], sigma[j]));
    }
    return;
  }
  for (ptrdiff_t j = 0; j < k; ++j) {
    const double mean = mu == nullptr ? 0.0 : mu[j];  // x - 0 is x
    const double z = (x - mean) / sigma[j];
    const double log_w = log(w[j]);
    const double log_sigma = log(sigma[j]);
    const double square = z * z;
    const double phi_term = square <= DBL_MAX
                                ? logpdf::plain_std_normal_logpdf(square)
                                : overflow_safe_phi_term(x, mu, sigma, j);
    components[j] = log_w + (phi_term - log_sigma);
  }
}

}  // namespace

extern "C" {

__attribute__((flatten))
void comp_mixt_zero_mean_normal_logpdf(double *result, double x, int k,
                                       const double *w, const double *sigma,
                                       double *components) {
  point_cells(x, k, w, nullptr, sigma, check_weights(w, k), components);
  *result = logpdf::logsumexp(components, k);
}

__attribute__((flatten))
void comp_mixt_normal_logpdf(double *result, double x, int k, const double *w,
                             const double *mu, const double *sigma,
                             double *components) {
  point_cells(x, k, w, mu, sigma, check_weights(w, k), components);
  *result = logpdf::logsumexp(components, k);
}

void comp_mixt_zero_mean_normal_logpdf_n(double *result, ptrdiff_t n,
                                         const double *x, ptrdiff_t incx, int k,
                                         const double *w, const double *sigma,
                                         double *components) {
  mixture_n(result, n, x, incx, k, w, nullptr, sigma, components);
}

void comp_mixt_normal_logpdf_n(double *result, ptrdiff_t n, const double *x,
                               ptrdiff_t incx, int k, const double *w,
                               const double *mu, const double *sigma,
                               double *components) {
  mixture_n(result, n, x, incx, k, w, mu, sigma, components);
}

}  // extern "C"

namespace logpdf {

void check_mixture_weights(const double *w, int k) { check_weights(w, k); }

void mixture_cells(ptrdiff_t first, ptrdiff_t count, const double *x,
                   ptrdiff_t incx, int k, const double *w, const double *mu,
                   const double *sigma, double *components) {
  const size_t cells = static_cast<size_t>(k);
  for (size_t j = 0; j < cells; ++j) {
    const double log_w = log_weight(w[j]);
    const double log_sigma = log(sigma[j]);
    const double mean = mu == nullptr ? 0.0 : mu[j];
    for (ptrdiff_t i = first; i < first + count; ++i) {
      // The per-point kernels' z, (x - mu) / sigma: with mu = 0 it is x / sigma
      // itself, since x - 0 is x.
      const double z = standardised(x[i * incx], mean, sigma[j]);
      components[static_cast<size_t>(i) * cells + j] =
          log_w + (std_normal_logpdf(z) - log_sigma);
    }
  }
}

}  // namespace logpdf
