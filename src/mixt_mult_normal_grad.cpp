// Gradient twins of the multivariate normal mixtures
//   log p(x),  p(x) = sum_j w_j N_j(x),  N_j = N(x; mu_j, Sigma_j)
// (mu_j = 0 in the zero-mean form), through the responsibilities
// r_j = w_j N_j(x) / p(x) = exp(cell_j - value), cell_j the component
// buffer's log w_j + log N_j(x).  With u_j = Sigma_j^-1 (x - mu_j) and
// component j's own factor gradient G_j (detail/mult_normal_grad.h):
//   d/dx = -sum_j r_j u_j,  d/dmu_j = r_j u_j,  d/dF_j = r_j G_j,
//   d/dw_j = N_j(x) / p(x) = exp(log N_j(x) - value),
// the last the plain partial, with no constraint that the weights sum to 1.
// A weight of 0 has cell -inf and r_j = 0: its component's cells are 0,
// without a solve, and its d/dw_j stays finite.  The values, the cells and
// the diagnostic lines are the value twin's; where the value is not finite
// every partial is NaN.
//
// Per point, each component is solved once for its value and once more for
// u_j; its G_j and u_j go to its own cells of grad_factors and grad_means and
// are scaled by r_j once the value is known, while d/dx is summed with the
// weights exp(cell_j - c) for the largest cell c seen so far, rescaled when
// c grows and by exp(c - value) at the end.  The batch twins sum the shared
// gradients over the points in index order by compensated summation.  At
// d <= kMaxFixedDimension with at most kFusedComponents components and no
// weight below kLeastDividedWeight they take blocks of points one at a time
// (mixture_n_grad_fused): values, z, u, the responsibilities from the
// log-sum-exp's own exponentials, and the sums.  Otherwise they take the
// value twin's batch first, then component by component solve z and u for
// every point again.
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "detail/gradient.h"
#include "detail/logsumexp.h"
#include "detail/mult_normal.h"
#include "detail/mult_normal_block.h"
#include "detail/mult_normal_grad.h"
#include "logpdf.h"

namespace {

// The gradient arrays of a mixture, any of them null: not formed.
struct MixtureGradient {
  double *x, *w, *means, *factors;
};

void set_all_nan(const MixtureGradient &grad, size_t k, size_t m) {
  logpdf::set_nan(grad.x, static_cast<ptrdiff_t>(m));
  logpdf::set_nan(grad.w, static_cast<ptrdiff_t>(k));
  logpdf::set_nan(grad.means, static_cast<ptrdiff_t>(k * m));
  logpdf::set_nan(grad.factors, static_cast<ptrdiff_t>(k * m * m));
}

// Multiplies count cells by r, or sets them to 0 where r is 0 (whatever the
// component's own gradient was).
void scale_cells(double *cells, size_t count, double r) {
  if (cells == nullptr) return;
  for (size_t i = 0; i < count; ++i) cells[i] = r == 0.0 ? 0.0 : r * cells[i];
}

// The per-point twins; means null for the zero means.
void mixture_grad(double *result, const MixtureGradient &grad, const double *x, int k,
                  const double *w, const double *means, const double *factors, int d,
                  int uplo, double *components, double *work) {
  const size_t m = d > 0 ? static_cast<size_t>(d) : 0;
  const size_t cells = k > 0 ? static_cast<size_t>(k) : 0;
  const bool solvable = logpdf::mult_normal_solvable(d, uplo);
  for (size_t a = 0; grad.x != nullptr && a < m; ++a) grad.x[a] = 0.0;
  double shift = -logpdf::kInfinity;  // the largest finite cell so far
  for (size_t j = 0; j < cells; ++j) {
    const double *factor = factors + j * m * m;
    const double log_w = logpdf::log_weight(w[j]);
    const double log_density =
        means == nullptr ? logpdf::mult_normal_zero_mean_logpdf(x, factor, d, uplo, work)
                         : logpdf::mult_normal_logpdf(x, means + j * m, factor, d, uplo, work);
    const double cell = log_w + log_density;
    components[j] = cell;
    if (grad.w != nullptr) grad.w[j] = log_density;  // until the value is known
    if (!solvable || !(cell > -logpdf::kInfinity && cell < logpdf::kInfinity)) {
      continue;
    }
    logpdf::solve_transposed(factor, d, uplo, work);
    const double *u = work + m;
    if (grad.means != nullptr) {
      for (size_t a = 0; a < m; ++a) grad.means[j * m + a] = u[a];
    }
    if (grad.factors != nullptr) {
      logpdf::store_factor_gradient(grad.factors + j * m * m, factor, d, uplo, work, u);
    }
    if (grad.x != nullptr) {
      if (cell > shift) {
        const double rescale = shift == -logpdf::kInfinity ? 0.0 : exp(shift - cell);
        for (size_t a = 0; a < m; ++a) grad.x[a] = rescale * grad.x[a];
        shift = cell;
      }
      const double weight = exp(cell - shift);
      for (size_t a = 0; weight != 0.0 && a < m; ++a) grad.x[a] = grad.x[a] - weight * u[a];
    }
  }
  const double value = logpdf::logsumexp(components, k);
  *result = value;
  if (!logpdf::is_finite(value)) {
    set_all_nan(grad, cells, m);
    logpdf::set_nan(work + m, static_cast<ptrdiff_t>(m));  // no u
    return;
  }
  if (grad.x != nullptr) {
    const double rescale = exp(shift - value);
    for (size_t a = 0; a < m; ++a) grad.x[a] = rescale * grad.x[a];
  }
  for (size_t j = 0; j < cells; ++j) {
    const double r = exp(components[j] - value);
    if (grad.w != nullptr) grad.w[j] = exp(grad.w[j] - value);
    scale_cells(grad.means == nullptr ? nullptr : grad.means + j * m, m, r);
    scale_cells(grad.factors == nullptr ? nullptr : grad.factors + j * m * m, m * m, r);
  }
}

// Point i's weight in the sums of component j's gradients: seed[i] times
// r = exp(cell - value), NaN where the value is not finite.
double responsibility_weight(const double *seed, ptrdiff_t i, double cell, double value) {
  return logpdf::is_finite(value) ? logpdf::seeded(seed, i, exp(cell - value)) : logpdf::kNaN;
}

// The least weight whose batch d/dw_j is formed as r / w_j.
constexpr double kLeastDividedWeight = 0x1p-900;

// Most components of mixture_n_grad_fused, and most points it takes at a
// time; its stack holds the rows of z of all components but the last (and
// the rows of u of one), kFusedDoubles doubles each, which bounds the points
// further at larger d and k.
constexpr size_t kFusedComponents = 4;
constexpr ptrdiff_t kFusedPoints = 128;
constexpr size_t kFusedDoubles = 1024;

// Whether mixture_n_grad_fused takes the batch: a solvable code, d at most
// kMaxFixedDimension, 1 to kFusedComponents components and every weight at
// least kLeastDividedWeight.
bool fused(int k, const double *w, int d, int uplo) {
  if (!logpdf::mult_normal_solvable(d, uplo) || d > logpdf::kMaxFixedDimension || k < 1 ||
      static_cast<size_t>(k) > kFusedComponents) {
    return false;
  }
  for (int j = 0; j < k; ++j) {
    if (!(w[j] >= kLeastDividedWeight)) return false;
  }
  return true;
}

// The batch twins where fused() says so, block by block while their rows are
// in cache: each component's values and z by the value batch's
// block calls and its cells log w_j + log N_j (the value batch's bits), the
// values by log-sum-exp (its bits too), keeping the exponentials
// e_j = exp(cell_j - shift) and their sum s, then per component u, the
// responsibilities r_j = e_j (1 / s) (no further exponential; within a few
// ulps of exp(cell_j - value)), d/dw_j's terms r_j (1 / w_j), grad_x and
// the shared sums.  z and u of the last component go to work, the others' to the stack.
void mixture_n_grad_fused(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
                          int k, const double *w, const double *means,
                          const double *factors, int d, int uplo, double *components,
                          double *work, const double *seed, const MixtureGradient &grad) {
  const size_t m = static_cast<size_t>(d), cells = static_cast<size_t>(k);
  const size_t points = static_cast<size_t>(n);
  double log_w[kFusedComponents], reciprocal_w[kFusedComponents];
  logpdf::FixedSharedSums sums[kFusedComponents];
  logpdf::CompensatedSum sum_w[kFusedComponents];
  for (size_t j = 0; j < cells; ++j) {
    log_w[j] = logpdf::log_weight(w[j]);
    reciprocal_w[j] = 1.0 / w[j];
    sums[j] = logpdf::FixedSharedSums(logpdf::SharedGradient{
        factors + j * m * m, d, uplo, grad.means != nullptr, grad.factors != nullptr});
  }
  const size_t rows_kept = (cells > 1 ? cells - 1 : 1) * m;
  const ptrdiff_t block = kFusedDoubles / rows_kept < static_cast<size_t>(kFusedPoints)
                              ? static_cast<ptrdiff_t>(kFusedDoubles / rows_kept)
                              : kFusedPoints;
  bool any_not_finite = false;
  for (ptrdiff_t first = 0; first < n; first += block) {
    const ptrdiff_t count = n - first < block ? n - first : block;
    const size_t offset = static_cast<size_t>(first) * m;
    double *cell = components + static_cast<size_t>(first) * cells;
    double z_rest[kFusedDoubles], u_rest[kFusedDoubles];
    const auto z_of = [&](size_t j) {
      return j + 1 == cells ? work + offset : z_rest + j * static_cast<size_t>(block) * m;
    };
    for (size_t j = 0; j < cells; ++j) {
      double log_density[kFusedPoints];
      logpdf::mult_normal_logpdf_block(log_density, count, x + first * ldx, ldx,
                                       means == nullptr ? nullptr : means + j * m,
                                       factors + j * m * m, d, uplo, z_of(j));
      for (ptrdiff_t i = 0; i < count; ++i) {
        cell[static_cast<size_t>(i) * cells + j] = log_w[j] + log_density[i];
      }
    }
    // exponential[i][j] = e_j and reciprocal_sum[i] = 1 / s of point i.
    double exponential[kFusedPoints][kFusedComponents], reciprocal_sum[kFusedPoints];
    for (ptrdiff_t i = 0; i < count; ++i) {
      const logpdf::LogSumExp lse =
          logpdf::logsumexp_terms(cell + static_cast<size_t>(i) * cells, k, exponential[i]);
      result[first + i] = lse.value;
      if (!logpdf::is_finite(lse.value)) continue;
      reciprocal_sum[i] = 1.0 / lse.sum;
    }
    for (size_t j = 0; j < cells; ++j) {
      const double *z = z_of(j);
      double *u = j + 1 == cells ? work + points * m + offset : u_rest;
      logpdf::solve_transposed_rows(u, z, count, factors + j * m * m, d, uplo);
      double weight[kFusedPoints];
      for (ptrdiff_t i = 0; i < count; ++i) {
        const bool finite = logpdf::is_finite(result[first + i]);
        any_not_finite = any_not_finite || !finite;
        weight[i] = finite ? logpdf::seeded(seed, first + i, exponential[i][j] * reciprocal_sum[i])
                           : logpdf::kNaN;
      }
      for (ptrdiff_t i = 0; grad.w != nullptr && i < count; ++i) {
        sum_w[j].add(weight[i] * reciprocal_w[j]);
      }
      for (ptrdiff_t i = 0; grad.x != nullptr && i < count; ++i) {
        double *row = grad.x + offset + static_cast<size_t>(i) * m;
        const double *ui = u + static_cast<size_t>(i) * m;
        if (!logpdf::is_finite(result[first + i])) {
          for (size_t a = 0; a < m; ++a) row[a] = logpdf::kNaN;
          continue;
        }
        const double r = weight[i];
        if (r == 0.0) {
          for (size_t a = 0; j == 0 && a < m; ++a) row[a] = 0.0;
          continue;
        }
        for (size_t a = 0; a < m; ++a) row[a] = (j == 0 ? 0.0 : row[a]) - r * ui[a];
      }
      sums[j].add(z, u, weight, count);
    }
  }
  for (size_t j = 0; j < cells; ++j) {
    if (grad.w != nullptr) grad.w[j] = sum_w[j].total();
    sums[j].store(grad.means == nullptr ? nullptr : grad.means + j * m,
                  grad.factors == nullptr ? nullptr : grad.factors + j * m * m, any_not_finite);
  }
}

// The batch twins; means null for the zero means.
void mixture_n_grad(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
                    const double *w, const double *means, const double *factors, int d,
                    int uplo, double *components, double *work, const double *seed,
                    const MixtureGradient &grad) {
  if (n <= 0) return;
  if (fused(k, w, d, uplo)) {
    mixture_n_grad_fused(result, n, x, ldx, k, w, means, factors, d, uplo, components, work,
                         seed, grad);
    return;
  }
  if (means == nullptr) {
    comp_mixt_zero_mean_mult_normal_logpdf_n(result, n, x, ldx, k, w, factors, d, uplo,
                                             components, work);
  } else {
    comp_mixt_mult_normal_logpdf_n(result, n, x, ldx, k, w, means, factors, d, uplo,
                                   components, work);
  }
  const size_t m = d > 0 ? static_cast<size_t>(d) : 0;
  const size_t cells = k > 0 ? static_cast<size_t>(k) : 0;
  const size_t points = static_cast<size_t>(n);
  if (k <= 0 || !logpdf::mult_normal_solvable(d, uplo)) {
    logpdf::set_nan(grad.x, static_cast<ptrdiff_t>(points * m));
    logpdf::set_nan(grad.w, static_cast<ptrdiff_t>(cells));
    logpdf::set_nan(grad.means, static_cast<ptrdiff_t>(cells * m));
    logpdf::set_nan(grad.factors, static_cast<ptrdiff_t>(cells * m * m));
    logpdf::set_nan(work + points * m, static_cast<ptrdiff_t>(points * m));  // no u
    return;
  }
  bool any_not_finite = false;
  for (size_t i = 0; i < points; ++i) {
    const bool finite = logpdf::is_finite(result[i]);
    any_not_finite = any_not_finite || !finite;
    for (size_t a = 0; grad.x != nullptr && a < m; ++a) {
      grad.x[i * m + a] = finite ? 0.0 : logpdf::kNaN;
    }
  }
  double *z = work, *u = work + points * m;
  // Points solved at a time: as many as the weights take, fewer where the
  // block solver takes fewer.
  constexpr ptrdiff_t kPoints = logpdf::SharedGradient::kPoints;
  const ptrdiff_t block = logpdf::mult_normal_block_points(d) < kPoints
                              ? logpdf::mult_normal_block_points(d) : kPoints;
  for (size_t j = 0; j < cells; ++j) {
    const double *mean = means == nullptr ? nullptr : means + j * m;
    const double *factor = factors + j * m * m;
    const logpdf::SharedGradient shared{factor, d, uplo, grad.means != nullptr,
                                        grad.factors != nullptr};
    double *const mean_grad = grad.means == nullptr ? nullptr : grad.means + j * m;
    double *const factor_grad = grad.factors == nullptr ? nullptr : grad.factors + j * m * m;
    // z_i, u_i and r_i of every point, d/dx, d/dw_j and the first chunk of
    // the shared gradients of mu_j and F_j (at d <= kMaxFixedDimension all
    // of them) in one pass.
    // d/dw_j's term seed r / w_j (seed N_j / p), a division instead of a
    // second exponential, where w_j is at least kLeastDividedWeight: there r's
    // rounding (relative 2^-53 (1 + |cell - value|), or 2^-1075 absolute
    // where r underflows) divided by w_j stays below 2^-175 of 1 beside the
    // exponential's own.  Smaller weights (0 among them) take
    // exp(log N_j - value).
    const bool divide_by_weight = w[j] >= kLeastDividedWeight;
    logpdf::CompensatedSum sum_w;
    logpdf::BlockSharedSums sums(shared);
    for (ptrdiff_t first = 0; first < n; first += block) {
      const ptrdiff_t count = n - first < block ? n - first : block;
      const size_t offset = static_cast<size_t>(first) * m;
      double log_density[kPoints], weight[kPoints];
      logpdf::mult_normal_logpdf_block(log_density, count, x + first * ldx, ldx, mean, factor,
                                       d, uplo, z + offset);
      logpdf::solve_transposed_rows(u + offset, z + offset, count, factor, d, uplo);
      // The weights first, then d/dw_j's terms (in log_density's place)
      // and their sum, then grad_x: loops without calls in between, which
      // keep the sums' chains of additions in registers.
      for (ptrdiff_t i = 0; i < count; ++i) {
        const size_t point = static_cast<size_t>(first + i);
        weight[i] = responsibility_weight(seed, first + i, components[point * cells + j],
                                          result[point]);
      }
      if (grad.w != nullptr) {
        for (ptrdiff_t i = 0; i < count; ++i) {
          const double value = result[first + i];
          log_density[i] =
              divide_by_weight ? weight[i] / w[j]
              : logpdf::is_finite(value)
                  ? logpdf::seeded(seed, first + i, exp(log_density[i] - value))
                  : logpdf::kNaN;
        }
        for (ptrdiff_t i = 0; i < count; ++i) sum_w.add(log_density[i]);
      }
      for (ptrdiff_t i = 0; grad.x != nullptr && i < count; ++i) {
        const size_t point = static_cast<size_t>(first + i);
        if (weight[i] == 0.0 || !logpdf::is_finite(result[point])) continue;
        for (size_t a = 0; a < m; ++a) {
          grad.x[point * m + a] = grad.x[point * m + a] - weight[i] * u[point * m + a];
        }
      }
      sums.add(z + offset, u + offset, weight, count);
    }
    if (grad.w != nullptr) grad.w[j] = sum_w.total();
    // Every cell's total, the further chunks summed from the rows of z and
    // u in work.
    sums.store(
        n, z, u,
        [=](ptrdiff_t i) {
          return responsibility_weight(seed, i, components[static_cast<size_t>(i) * cells + j],
                                       result[i]);
        },
        mean_grad, factor_grad, any_not_finite);
  }
}

}  // namespace

extern "C" {

void comp_mixt_zero_mean_mult_normal_logpdf_grad(double *result, double *grad_x,
                                                 double *grad_w, double *grad_factors,
                                                 const double *x, int k, const double *w,
                                                 const double *factors, int d, int uplo,
                                                 double *components, double *work) {
  mixture_grad(result, {grad_x, grad_w, nullptr, grad_factors}, x, k, w, nullptr, factors, d,
               uplo, components, work);
}

void comp_mixt_mult_normal_logpdf_grad(double *result, double *grad_x, double *grad_w,
                                       double *grad_means, double *grad_factors,
                                       const double *x, int k, const double *w,
                                       const double *means, const double *factors, int d,
                                       int uplo, double *components, double *work) {
  mixture_grad(result, {grad_x, grad_w, grad_means, grad_factors}, x, k, w, means, factors, d,
               uplo, components, work);
}

void comp_mixt_zero_mean_mult_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k, const double *w,
    const double *factors, int d, int uplo, double *components, double *work,
    const double *seed, double *grad_x, double *grad_w, double *grad_factors) {
  mixture_n_grad(result, n, x, ldx, k, w, nullptr, factors, d, uplo, components, work, seed,
                 {grad_x, grad_w, nullptr, grad_factors});
}

void comp_mixt_mult_normal_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                                         ptrdiff_t ldx, int k, const double *w,
                                         const double *means, const double *factors, int d,
                                         int uplo, double *components, double *work,
                                         const double *seed, double *grad_x, double *grad_w,
                                         double *grad_means, double *grad_factors) {
  mixture_n_grad(result, n, x, ldx, k, w, means, factors, d, uplo, components, work, seed,
                 {grad_x, grad_w, grad_means, grad_factors});
}

}  // extern "C"
