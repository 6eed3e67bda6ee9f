// Gradient twins of the Dirichlet log-density
//   v = lgamma(S) - sum_j lgamma(alpha_j) + sum_j (alpha_j - 1) ln x_j,
//   S = sum_j alpha_j:
//   dv/dx_j = (alpha_j - 1) / x_j,
//   dv/dalpha_j = psi(S) - psi(alpha_j) + ln x_j.
// From S = 10 on the second is formed as
//   (ln(S x_j) - psi(alpha_j)) - (ln S - psi(S)),
// both differences free of psi's large values (detail/digamma.h), so that
// near the mode of large concentrations, where S x_j is close to alpha_j
// and the partial close to 0, it keeps its digits.  The value is the value
// twin's; where it is not finite every cell is NaN.  The batch twin forms
// each category's terms of alpha once (below S = 10 the whole
// psi(S) - psi(alpha_j)), takes ln x_j from the value's own loop in the
// direct form, and a point's cells have the bits of the per-point call's.
#include <math.h>
#include <stddef.h>

#include "detail/constants.h"
#include "detail/digamma.h"
#include "detail/dirichlet.h"
#include "detail/gradient.h"
#include "logpdf.h"

namespace {

// What the partials take of S: S = scale * s, ln S and ln S - psi(S)
// (psi(S) below S = 10, as digamma_shape_term gives them).  Concentrations
// whose sum leaves the double range take S at half scale (scale 2), where
// ln S - psi(S) = 1/(2S) + tail(S) is 1/(2S) to within 2^-2000.
struct TotalTerms {
  double s, log_s, shape_term, scale;
};

TotalTerms total_terms(const double *alpha, int k) {
  double s = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) s = s + alpha[j];
  if (s == logpdf::kInfinity) {
    double half = 0.0;
    for (ptrdiff_t j = 0; j < k; ++j) half = half + 0.5 * alpha[j];
    if (half < logpdf::kInfinity) return {half, log(half) + logpdf::kLn2, 0.25 / half, 2.0};
  }
  return {s, log(s), logpdf::digamma_shape_term(s), 1.0};
}

// Whether dv/dalpha_j takes the large-S difference.
bool takes_large_total(const TotalTerms &total) {
  return total.s >= 10.0 && total.s < logpdf::kInfinity;
}

// dv/dalpha_j at x_j (log_x = ln x_j), from alpha_j's digamma_shape_term
// when takes_large_total, else from category_term = psi(S) - psi(alpha_j).
double alpha_partial(const TotalTerms &total, double alpha, double alpha_term,
                     double category_term, double x, double log_x) {
  if (takes_large_total(total)) {
    return logpdf::log_minus_digamma(total.s * x * total.scale, total.log_s + log_x, alpha,
                                     alpha_term) -
           total.shape_term;
  }
  return category_term + log_x;
}

// The batch's gradient cells, category block by category block: row i of
// grad_x seed[i] times (alpha_j - 1) / x_j, and grad_alpha[j] the
// compensated sum of seed[i] times dv/dalpha_j over the points.  The NaN
// rule is applied afterwards, once every point's value is known.
struct BatchCells {
  TotalTerms total;
  const double *alpha, *seed;
  size_t categories;
  double *grad_x, *grad_alpha;
  int first = 0, count = 0;
  double alpha_term[logpdf::kDirichletCategoryBlock] = {};
  double category_term[logpdf::kDirichletCategoryBlock] = {};
  logpdf::CompensatedSum sums[logpdf::kDirichletCategoryBlock] = {};

  void begin_block(int block_first, int block_count) {
    first = block_first;
    count = block_count;
    for (int j = 0; j < count; ++j) {
      alpha_term[j] = logpdf::digamma_shape_term(alpha[first + j]);
      category_term[j] = total.shape_term - alpha_term[j];
      sums[j] = logpdf::CompensatedSum();
    }
  }

  void cell(ptrdiff_t i, int j, double x, double log_x) {
    const double a = alpha[first + j];
    if (grad_x != nullptr) {
      grad_x[static_cast<size_t>(i) * categories + static_cast<size_t>(first + j)] =
          logpdf::seeded(seed, i, (a - 1.0) / x);
    }
    if (grad_alpha != nullptr) {
      sums[j].add(logpdf::seeded(
          seed, i, alpha_partial(total, a, alpha_term[j], category_term[j], x, log_x)));
    }
  }

  void end_block() {
    for (int j = 0; grad_alpha != nullptr && j < count; ++j) {
      grad_alpha[first + j] = sums[j].total();
    }
  }
};

}  // namespace

extern "C" {

void comp_dirichlet_logpdf_grad(double *result, double *grad_x, double *grad_alpha,
                                const double *x, const double *alpha, int k) {
  comp_dirichlet_logpdf(result, x, alpha, k);
  if (!logpdf::is_finite(*result)) {
    logpdf::set_nan(grad_x, k);
    logpdf::set_nan(grad_alpha, k);
    return;
  }
  const TotalTerms total = total_terms(alpha, k);
  for (ptrdiff_t j = 0; j < k; ++j) {
    if (grad_x != nullptr) grad_x[j] = (alpha[j] - 1.0) / x[j];
    if (grad_alpha != nullptr) {
      const double alpha_term = logpdf::digamma_shape_term(alpha[j]);
      grad_alpha[j] = alpha_partial(total, alpha[j], alpha_term, total.shape_term - alpha_term,
                                    x[j], log(x[j]));
    }
  }
}

// grad_x: n*k cells, row i point i's; grad_alpha: k shared cells.
void comp_dirichlet_logpdf_n_grad(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
                                  const double *alpha, int k, const double *seed,
                                  double *grad_x, double *grad_alpha) {
  if (n <= 0) return;
  const size_t categories = k > 0 ? static_cast<size_t>(k) : 0;
  BatchCells cells{total_terms(alpha, k), alpha, seed, categories, grad_x, grad_alpha};
  if (logpdf::dirichlet_takes_large_form(alpha, k)) {
    // The value's large-concentration form, point by point; the cells from
    // ln x_j formed again.
    comp_dirichlet_logpdf_n(result, n, x, ldx, alpha, k);
    for (int first = 0; first < k; first += logpdf::kDirichletCategoryBlock) {
      const int count = k - first < logpdf::kDirichletCategoryBlock
                            ? k - first
                            : logpdf::kDirichletCategoryBlock;
      cells.begin_block(first, count);
      for (ptrdiff_t i = 0; i < n; ++i) {
        const double *point = x + i * ldx + first;
        for (int j = 0; j < count; ++j) cells.cell(i, j, point[j], log(point[j]));
      }
      cells.end_block();
    }
  } else {
    // S itself (the half-scale sum doubled is S's rounding, +inf where S
    // overflows), the value's lgamma(S).
    const double alpha_sum = cells.total.s * cells.total.scale;
    logpdf::dirichlet_direct_batch(result, n, x, ldx, alpha, k, alpha_sum, cells);
  }
  // The NaN rule: a point whose value is not finite gets NaN cells and
  // makes every shared cell NaN.
  bool every_value_finite = true;
  for (ptrdiff_t i = 0; i < n; ++i) {
    if (logpdf::is_finite(result[i])) continue;
    every_value_finite = false;
    logpdf::set_nan(grad_x == nullptr ? nullptr : grad_x + static_cast<size_t>(i) * categories,
                    k);
  }
  if (!every_value_finite) logpdf::set_nan(grad_alpha, k);
}

}  // extern "C"
