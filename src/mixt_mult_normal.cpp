// Log-densities of finite mixtures of multivariate normals,
//   log sum_k w_k N(x; mu_k, Sigma_k)   (mu_k = 0 in the zero-mean form),
// each Sigma_k given by a triangular Cholesky factor (d*d doubles, all with
// one triangle code), from each component's multivariate normal
// log-density plus log w_k, combined by log-sum-exp.  One d-element work
// array serves every component.  The weights are used as given.  log w_k is
// formed before cell k is written, so the component buffer may be the
// weights array itself.
//
// The batch forms take the points in blocks: for each component in turn
// the block's values go through the multivariate normal's block kernel
// into the result slots, then into the cells with log w_k added, and the
// log-sum-exp of each point's row of cells replaces its result slot.  The
// block holding point 0 goes last, after every other block has read the
// weights, so here too the component buffer may be the weights array.
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "logpdf.h"
#include "detail/logsumexp.h"
#include "detail/mult_normal.h"
#include "detail/mult_normal_block.h"
#include "detail/mult_normal_value.h"

namespace {

// Doubles between consecutive components' vectors; 0 for d < 1, where no
// component reads its arrays.
size_t stride(int d) { return d > 0 ? static_cast<size_t>(d) : 0; }

// Component j's mean (null for the zero-mean form) and factor, j*d and
// j*d*d doubles along, counted in 64 bits.
const double *mean_of(const double *means, size_t j, int d) {
  return means == nullptr ? nullptr : means + j * stride(d);
}
const double *factor_of(const double *factors, size_t j, int d) {
  return factors + j * stride(d) * stride(d);
}

// The per-point forms; means unused (null) for the zero-mean form.  The
// code and d are checked once: where they can be solved, each component's
// value is formed inline; otherwise each component goes through the
// multivariate normal, which reports the code once per component and
// gives NaN.
template <bool zero_mean>
void mixture(double *result, const double *x, int k, const double *w,
             const double *means, const double *factors, int d, int uplo,
             double *components, double *work) {
  const bool solvable = logpdf::mult_normal_solvable(d, uplo);
  for (ptrdiff_t j = 0; j < k; ++j) {
    const size_t component = static_cast<size_t>(j);
    const double log_w = logpdf::log_weight(w[j]);
    const double *mu = zero_mean ? nullptr : means + component * stride(d);
    const double *factor = factor_of(factors, component, d);
    double value;
    if (solvable) {
      logpdf::mult_normal_point_differences<zero_mean>(work, x, mu, d);
      value = logpdf::mult_normal_logpdf_of_differences(work, x, mu, factor, d, uplo);
    } else {
      value = zero_mean
                  ? logpdf::mult_normal_zero_mean_logpdf(x, factor, d, uplo, work)
                  : logpdf::mult_normal_logpdf(x, mu, factor, d, uplo, work);
    }
    components[j] = log_w + value;
  }
  *result = logpdf::logsumexp(components, k);
}

// The batch forms; means null for the zero-mean form.
void mixture_n(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
               int k, const double *w, const double *means,
               const double *factors, int d, int uplo, double *components,
               double *work) {
  if (n <= 0) return;
  const size_t m = stride(d), cells = k > 0 ? static_cast<size_t>(k) : 0;
  // One report per component for a rejected code, as K per-point calls
  // print; every cell is then NaN and work holds the last differences.
  if (!logpdf::is_triangle_code(uplo)) {
    for (size_t j = 0; j < cells; ++j) logpdf::report_mult_normal_bad_code();
  }
  if (k <= 0 || !logpdf::mult_normal_solvable(d, uplo)) {
    if (k > 0) {
      logpdf::mult_normal_differences(n, x, ldx, mean_of(means, cells - 1, d), d, work);
    }
    // Rows from the last to row 0, which may be the weights themselves.
    for (ptrdiff_t i = n - 1; i >= 0; --i) {
      double *row = components + static_cast<size_t>(i) * cells;
      for (size_t j = 0; j < cells; ++j) row[j] = logpdf::log_weight(w[j]) + logpdf::kNaN;
      result[i] = logpdf::logsumexp(row, k);
    }
    return;
  }
  const ptrdiff_t block = logpdf::mult_normal_block_points(d);
  // Blocks from the last to the one holding point 0.
  for (ptrdiff_t first = (n - 1) / block * block; first >= 0; first -= block) {
    const ptrdiff_t count = n - first < block ? n - first : block;
    double *values = result + first;
    double *cell = components + static_cast<size_t>(first) * cells;
    for (size_t j = 0; j < cells; ++j) {
      const double log_w = logpdf::log_weight(w[j]);
      logpdf::mult_normal_logpdf_block(values, count, x + first * ldx, ldx,
                                       mean_of(means, j, d), factor_of(factors, j, d),
                                       d, uplo, work + static_cast<size_t>(first) * m);
      for (ptrdiff_t i = 0; i < count; ++i) {
        cell[static_cast<size_t>(i) * cells + j] = log_w + values[i];
      }
    }
    for (ptrdiff_t i = 0; i < count; ++i) {
      values[i] = logpdf::logsumexp(cell + static_cast<size_t>(i) * cells, k);
    }
  }
}

}  // namespace

extern "C" {

void comp_mixt_zero_mean_mult_normal_logpdf(double *result, const double *x,
                                            int k, const double *w,
                                            const double *factors, int d,
                                            int uplo, double *components,
                                            double *work) {
  mixture<true>(result, x, k, w, nullptr, factors, d, uplo, components, work);
}

void comp_mixt_mult_normal_logpdf(double *result, const double *x, int k,
                                  const double *w, const double *means,
                                  const double *factors, int d, int uplo,
                                  double *components, double *work) {
  mixture<false>(result, x, k, w, means, factors, d, uplo, components, work);
}

void comp_mixt_zero_mean_mult_normal_logpdf_n(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
    const double *w, const double *factors, int d, int uplo, double *components,
    double *work) {
  mixture_n(result, n, x, ldx, k, w, nullptr, factors, d, uplo, components,
            work);
}

void comp_mixt_mult_normal_logpdf_n(double *result, ptrdiff_t n,
                                    const double *x, ptrdiff_t ldx, int k,
                                    const double *w, const double *means,
                                    const double *factors, int d, int uplo,
                                    double *components, double *work) {
  mixture_n(result, n, x, ldx, k, w, means, factors, d, uplo, components, work);
}

}  // extern "C"
