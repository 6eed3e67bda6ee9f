// The procedure shared by the Wishart and inverse-Wishart log-densities.
// Both are
//   c1 * sum_i ln f1_ii - (nu p / 2) ln 2 [+ c2 * sum_i ln f2_ii] - G
//   [+ c2 * sum_i ln f2_ii] - ||W||^2 / 2,
// with G = ln Gamma_p(nu/2) = p (p-1)/4 ln pi + sum_{j=1..p} lgamma(nu/2 + (1-j)/2)
// and W = L_solved^-1 L_copied, where L is the lower-triangular form of a
// factor (the factor for code 122, its transpose for code 121).  The two
// laws differ in the coefficients, in which factor enters each diagonal sum,
// in which factor is copied and which solved against, in whether the second
// diagonal sum comes before or after G, and in the degrees-of-freedom check;
// WishartForm carries those differences.
#ifndef LOGPDF_WISHART_PROCEDURE_H
#define LOGPDF_WISHART_PROCEDURE_H

#include <cblas.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "constants.h"
#include "log_gamma.h"
#include "report.h"

namespace logpdf {

// A triangular factor and the site that reports a bad triangle code for it.
struct TriangularFactor {
  const double *values;
  int uplo;
  ReportSite bad_code;
};

// A diagonal log-sum: coefficient * sum_i log(factor_ii).
struct DiagonalSum {
  const double *factor;
  double coefficient;
};

struct WishartForm {
  // The degrees-of-freedom check reports nu - p + 1 <= 0 when true and
  // nu - p + 1 < 0 when false.
  bool dof_reports_at_zero;
  ReportSite low_dof;
  DiagonalSum first_sum;
  DiagonalSum second_sum;
  bool second_sum_after_gamma;
  TriangularFactor copied;         // copied into work, lower orientation
  TriangularFactor solved_against; // work is solved against it
};

// slot = log(factor_ii) * coefficient + slot, for i = 0 .. p-1 in order.
inline double add_diagonal_sum(double slot, DiagonalSum sum, size_t p) {
  for (size_t i = 0; i < p; ++i) {
    slot = log(sum.factor[i * (p + 1)]) * sum.coefficient + slot;
  }
  return slot;
}

// ln Gamma_p(nu / 2), the multivariate gamma function.
inline double log_multivariate_gamma_half(double nu, int p) {
  const double pd = p;
  double g = ((pd * 0.25) * (pd - 1.0)) * kLnPi;
  for (int j = 1; j <= p; ++j) g = g + log_gamma(0.5 * (1 - j) + 0.5 * nu);
  return g;
}

// Copies the factor into work as a lower-triangular matrix (straight for
// code 122, transposed for code 121).  Returns false after reporting any
// other code, with work untouched.
inline bool copy_lower(double *work, const TriangularFactor &factor, size_t p) {
  if (factor.uplo == CblasLower) {
    // p = 0 copies nothing; memmove must not see the null pointers that an
    // empty matrix may come with.
    if (p > 0) memmove(work, factor.values, p * p * sizeof(double));
  } else if (factor.uplo == CblasUpper) {
    for (size_t i = 0; i < p; ++i) {
      for (size_t j = 0; j < p; ++j) work[i * p + j] = factor.values[j * p + i];
    }
  } else {
    report(factor.bad_code);
    return false;
  }
  return true;
}

// True when all n doubles are zero, of either sign: their bit patterns less
// the sign bit, or-ed together, are 0.
inline bool all_zero(const double *v, size_t n) {
  uint64_t bits = 0;
  for (size_t k = 0; k < n; ++k) {
    uint64_t b;
    memcpy(&b, v + k, sizeof b);
    bits |= b << 1;
  }
  return bits == 0;
}

// slot = slot + (w * -0.5) * w for every entry w of the p*p matrix, row by
// row.  A zero entry adds -0, which leaves any sum unchanged in
// round-to-nearest, so a row whose entries beyond the diagonal are all zero
// (as the solve leaves them for a lower-triangular right-hand side) stops
// at the diagonal.
inline double add_squares(double slot, const double *w, size_t p) {
  for (size_t i = 0; i < p; ++i) {
    const double *row = w + i * p;
    const size_t count = all_zero(row + i + 1, p - i - 1) ? i + 1 : p;
    for (size_t j = 0; j < count; ++j) slot = slot + (row[j] * -0.5) * row[j];
  }
  return slot;
}

// Returns the log-density; work (p*p doubles) holds W on return.  A bad
// triangle code, or p < 1, gives NaN after the reports, without a BLAS call.
inline double wishart_procedure(const WishartForm &form, double nu, int p,
                                double *work) {
  const double dof_margin = (nu - p) + 1.0;
  if (form.dof_reports_at_zero ? dof_margin <= 0.0 : dof_margin < 0.0) {
    report(form.low_dof);
  }
  const size_t n = p > 0 ? static_cast<size_t>(p) : 0;
  const bool copied = copy_lower(work, form.copied, n);
  const int solve_uplo = form.solved_against.uplo;
  const bool solvable = solve_uplo == CblasLower || solve_uplo == CblasUpper;
  if (!solvable) report(form.solved_against.bad_code);
  if (!copied || !solvable || p < 1) return kNaN;

  double slot = add_diagonal_sum(0.0, form.first_sum, n);
  slot = slot + ((p * -0.5) * nu) * kLn2;
  if (!form.second_sum_after_gamma) slot = add_diagonal_sum(slot, form.second_sum, n);
  slot = slot - log_multivariate_gamma_half(nu, p);
  if (form.second_sum_after_gamma) slot = add_diagonal_sum(slot, form.second_sum, n);

  // L_solved W = L_copied: solve with L for code 122, with U^T for code 121.
  cblas_dtrsm(CblasRowMajor, CblasLeft, static_cast<CBLAS_UPLO>(solve_uplo),
              solve_uplo == CblasUpper ? CblasTrans : CblasNoTrans,
              CblasNonUnit, p, p, 1.0, form.solved_against.values, p, work, p);
  return add_squares(slot, work, n);
}

}  // namespace logpdf

#endif
