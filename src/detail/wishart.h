// The steps shared by the Wishart and inverse-Wishart log-densities, whose
// factors A (of X) and B (of the scale) arrive as triangular Cholesky
// factors, with L_A and L_B their lower-triangular forms (the factor for
// code 122, its transpose for code 121):
//   TA = sum_i ln a_ii and TB = sum_i ln b_ii, the diagonal log-sums;
//   G = ln Gamma_p(nu/2) = p (p-1)/4 ln pi + sum_{j=1..p} lgamma(nu/2 + (1-j)/2);
//   ||W||^2, the sum of squares of W = L_B^-1 L_A (Wishart) or L_A^-1 L_B
//   (inverse Wishart), one copy into work and one cblas_dtrsm.
// For large nu, where the terms proportional to nu and G cancel, the
// Bartlett form pairs W's diagonal with G's lgamma terms instead, and for
// huge nu the huge-dof form does so at a quarter of the terms' size.
#ifndef LOGPDF_DETAIL_WISHART_H
#define LOGPDF_DETAIL_WISHART_H

#include <cblas.h>
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "constants.h"
#include "deviance.h"
#include "large_shape_gamma.h"
#include "log_gamma.h"
#include "stirling_error.h"
#include "triangle_code.h"

namespace logpdf {

// sum = log(factor_ii) * coefficient + sum, for i = 0 .. p-1 in order.
inline double add_log_diagonal(double sum, const double *factor,
                               double coefficient, size_t p) {
  for (size_t i = 0; i < p; ++i) {
    sum = log(factor[i * (p + 1)]) * coefficient + sum;
  }
  return sum;
}

// sum + ((p * -0.5) * nu) * ln 2, the term -(nu p / 2) ln 2.
inline double add_log_two_term(double sum, double nu, int p) {
  return sum + ((p * -0.5) * nu) * kLn2;
}

// The shape of G's j-th lgamma term, nu/2 + (1-j)/2, j = 1 .. p.
inline double gamma_shape(double nu, int j) { return 0.5 * (1 - j) + 0.5 * nu; }

// G = ln Gamma_p(nu / 2), the multivariate gamma function.
inline double log_multivariate_gamma_half(double nu, int p) {
  const double pd = p;
  double g = ((pd * 0.25) * (pd - 1.0)) * kLnPi;
  for (int j = 1; j <= p; ++j) g = g + log_gamma(gamma_shape(nu, j));
  return g;
}

// Copies the factor into work in its lower-triangular form: straight for
// code 122, transposed for code 121 (uplo must be one of them).
inline void copy_lower(double *work, const double *factor, int uplo, size_t p) {
  if (uplo == CblasLower) {
    // p = 0 copies nothing; memmove must not see the null pointers that an
    // empty matrix may come with.
    if (p > 0) memmove(work, factor, p * p * sizeof(double));
    return;
  }
  for (size_t i = 0; i < p; ++i) {
    for (size_t j = 0; j < p; ++j) work[i * p + j] = factor[j * p + i];
  }
}

// work = L^-1 work in place, L the factor's lower-triangular form (uplo a
// triangle code, p >= 1).
inline void solve_lower(double *work, const double *factor, int uplo, int p) {
  cblas_dtrsm(CblasRowMajor, CblasLeft, static_cast<CBLAS_UPLO>(uplo),
              lower_form_transpose(uplo), CblasNonUnit, p, p, 1.0, factor, p,
              work, p);
}

// The bit patterns of the n doubles less their sign bits, or-ed together:
// 0 exactly when every one of them is a zero of either sign (a subnormal,
// infinite or NaN entry leaves a bit set).
inline uint64_t unsigned_bits(const double *v, size_t n) {
  uint64_t bits = 0;
  for (size_t k = 0; k < n; ++k) {
    uint64_t b;
    memcpy(&b, v + k, sizeof b);
    bits |= b;
  }
  return bits << 1;
}

// Whether row i of the p*p matrix is zero beyond its diagonal.
inline bool row_zero_beyond_diagonal(const double *w, size_t i, size_t p) {
  return unsigned_bits(w + i * p + i + 1, p - i - 1) == 0;
}

// Whether every row of the p*p matrix is zero beyond its diagonal, tested
// with one or-reduction over the whole triangle.
inline bool zero_beyond_diagonal(const double *w, size_t p) {
  uint64_t bits = 0;
  for (size_t i = 0; i < p; ++i) bits |= unsigned_bits(w + i * p + i + 1, p - i - 1);
  return bits == 0;
}

// sum = sum + (w * -0.5) * w for every entry w of the p*p matrix, row by
// row.  A zero entry adds -0, which leaves any sum unchanged in
// round-to-nearest, so where every entry beyond the diagonal is zero (as
// the solve leaves them for a lower-triangular right-hand side) each row
// may stop at its diagonal, with the bits of the sum over all entries.
// From p = 4 on the rows stop there, and the entries beyond the diagonal
// are tested along the way, in the same pass; where one is not zero, the
// sum over all entries is formed again.  Below p = 4 the sum over all
// entries takes fewer operations than the test.
inline double add_squares(double sum, const double *w, size_t p) {
  if (p >= 4) {
    double lower = sum;
    uint64_t beyond = 0;
    for (size_t i = 0; i < p; ++i) {
      for (size_t j = 0; j <= i; ++j) lower = lower + (w[i * p + j] * -0.5) * w[i * p + j];
      beyond |= unsigned_bits(w + i * p + i + 1, p - i - 1);
    }
    if (beyond == 0) return lower;
  }
  for (size_t k = 0; k < p * p; ++k) sum = sum + (w[k] * -0.5) * w[k];
  return sum;
}

// The Bartlett form.  When W is lower triangular its diagonal is
// r_i = top_ii / bottom_ii (top the factor copied into work, bottom the one
// solved against), and with t_i = r_i^2 / 2 and the shapes
// alpha_i = nu/2 - i/2 (i = 0 .. p-1) of G's terms, both log-densities are
//   sum_i [(alpha_i ln t_i - t_i - lgamma(alpha_i)) + i ln r_i] - (p+1) TA
//   - p (p-1)/4 ln 2pi - (sum of squares of W below its diagonal) / 2,
// every term proportional to nu inside the gamma kernels, which
// log_gamma_kernel forms without them for large shapes.

// r_i, the i-th diagonal entry of W.
inline double bartlett_ratio(const double *top, const double *bottom, size_t i,
                             size_t p) {
  return top[i * (p + 1)] / bottom[i * (p + 1)];
}

// ln r_i: the logarithm of the quotient r while it is a normal double, and
// the difference of the diagonals' logarithms where it left the range.
inline double log_bartlett_ratio(const double *top, const double *bottom, size_t i,
                                 size_t p, double r) {
  if (r >= DBL_MIN && r <= DBL_MAX) return log(r);
  return log(top[i * (p + 1)]) - log(bottom[i * (p + 1)]);
}

// alpha ln t - t - lgamma(alpha), the kernel of a gamma density, at the
// shape alpha = half + offset, half = nu/2, offset = -i/2.  Beyond
// nu = 2^53 that sum is rounded, which would move the kernel by about
// offset ln(t/alpha); the kernel is then expanded about half instead:
//   K(h + d, t) = K(h, t) + d ln(t/h) - d (d-1) / (2h) + O(d^3 / h^2).
inline double bartlett_kernel(double half, double offset, double t) {
  const double alpha = half + offset;
  if (alpha < kLargeShape) return (alpha * log(t) - t) - log_gamma(alpha);
  if (alpha - half == offset) return log_gamma_kernel(alpha, t);
  return log_gamma_kernel(half, t) +
         (offset * log(t / half) - (offset * (offset - 1.0)) / (2.0 * half));
}

// Whether the Bartlett form replaces the direct sum: once the total shape
// sum_i alpha_i = nu p/2 - p (p-1)/4 reaches kLargeShape.  W must be
// lower triangular, as it is when the copied factor's other triangle holds
// zeros, and every large-shaped kernel near its mode (see
// large_shape_near_mode).
// The total shape is summed first, so that ordinary nu costs no pass over
// work, and before it each of its p terms is at most nu/2: where p nu/2 is
// at most kLargeShape/2, their rounded sum cannot reach kLargeShape, and
// small nu p cost no sum either.
inline bool bartlett_form_applies(const double *work, const double *top,
                                  const double *bottom, double nu, size_t p) {
  if (static_cast<double>(p) * (0.5 * nu) <= 0.5 * kLargeShape) return false;
  double total_shape = 0.0;
  for (size_t i = 0; i < p; ++i) {
    total_shape = total_shape + gamma_shape(nu, static_cast<int>(i) + 1);
  }
  if (!(total_shape >= kLargeShape) || !zero_beyond_diagonal(work, p)) return false;
  for (size_t i = 0; i < p; ++i) {
    const double alpha = gamma_shape(nu, static_cast<int>(i) + 1);
    const double r = bartlett_ratio(top, bottom, i, p);
    if (alpha >= kLargeShape && !large_shape_near_mode(alpha, (r * r) * 0.5)) return false;
  }
  return true;
}

// The Bartlett form's value; x_factor is A, work holds W.
inline double bartlett_form(const double *work, const double *top,
                            const double *bottom, const double *x_factor,
                            double nu, size_t p) {
  const double pd = static_cast<double>(p);
  double sum = -(((pd * 0.25) * (pd - 1.0)) * kLn2Pi);
  for (size_t i = 0; i < p; ++i) {
    const double offset = 0.5 * -static_cast<double>(i);
    const double r = bartlett_ratio(top, bottom, i, p);
    sum = sum + (bartlett_kernel(0.5 * nu, offset, (r * r) * 0.5) +
                   static_cast<double>(i) * log(r));
  }
  sum = add_log_diagonal(sum, x_factor, -(pd + 1.0), p);
  for (size_t i = 0; i < p; ++i) {
    for (size_t j = 0; j < i; ++j) sum = sum + (work[i * p + j] * -0.5) * work[i * p + j];
  }
  return sum;
}

// From nu = 2^1000 on, neither form above holds up: the direct sum's terms
// (nu - p - 1) TA and lgamma(nu/2) leave the double range from about
// nu = 5e305 on, the Bartlett form's squares r_i^2 near the mode from
// nu = 1.8e308 on, and points outside its window around the mode or with
// a copied factor whose other triangle is not zero take the direct sum.
constexpr double kHugeDof = 0x1p1000;

// Whether nu takes the huge-dof form: 2^1000 <= nu <= DBL_MAX.
inline bool dof_is_huge(double nu) { return nu >= kHugeDof && nu <= DBL_MAX; }

// A kernel's deviance at a quarter of its size: x = h/4 and m = t/4 of a kernel's
// shape h and point t = r^2/2, m = ((r/2)^2)/2 exact, with log_m = ln m from
// log_r = ln r where m left the range.  Inside the window
// m/x in [2^-64, 2^64] it is deviance(x, m); outside, where it exceeds
// 43 x, x (ln x - ln m) + m - x, which has no cancellation to speak of and
// needs no quotient that could leave the range.  An m beyond the range
// gives +inf: only there can x ln(x/m) reach -inf.
inline double quarter_deviance(double x, double m, double log_m) {
  if (m > 0x1p-64 * x && m < 0x1p64 * x) return deviance(x, m);
  if (m == kInfinity) return m;
  return x * (log(x) - log_m) + m - x;
}

// The huge-dof form: the Bartlett form with every kernel expanded about
// h = nu/2 as bartlett_kernel does beyond nu = 2^53, its deviance and the
// squares of W taken at a quarter of their size, where they stay in the
// double range up to t_i = 4 DBL_MAX (beyond it the value is below
// -DBL_MAX):
//   sum_i [(ln h - ln 2pi)/2 - stirling_error(h) + i ln r_i
//          + d_i ln(t_i/h) - d_i (d_i - 1)/(2h)] - (p+1) TA - p (p-1)/4 ln 2pi
//   - 4 [sum_i deviance(h/4, t_i/4) + Q/8],
// d_i = -i/2, t_i = r_i^2/2 and Q = ||W||^2 - sum_i r_i^2: the squares of
// W off its diagonal and, where W_ii is not r_i (the copied factor's other
// triangle not zero), (W_ii - r_i)(W_ii + r_i).  The terms whose
// coefficient is 0 are left out, so that a zero diagonal gives -inf.
// x_factor is A, work holds W.
inline double huge_dof_form(const double *work, const double *top, const double *bottom,
                            const double *x_factor, double nu, size_t p) {
  const double pd = static_cast<double>(p);
  const double half = 0.5 * nu, quarter_half = 0.125 * nu;
  const double log_quarter_half = log(quarter_half);
  const double kernel_constant = (0.5 * log(half) - 0.5 * kLn2Pi) - stirling_error(half);
  double sum = -(((pd * 0.25) * (pd - 1.0)) * kLn2Pi);
  double quarter = 0.0;  // the bracket multiplied by 4
  for (size_t i = 0; i < p; ++i) {
    const double r = bartlett_ratio(top, bottom, i, p);
    const double log_r = log_bartlett_ratio(top, bottom, i, p, r);
    const double half_r = 0.5 * r;
    const double m = (half_r * half_r) * 0.5;
    const double log_m = m >= DBL_MIN && m <= DBL_MAX ? log(m) : 2.0 * log_r - 3.0 * kLn2;
    quarter = quarter + quarter_deviance(quarter_half, m, log_m);
    sum = sum + kernel_constant;
    if (i > 0) {
      const double offset = 0.5 * -static_cast<double>(i);
      const double ratio = m / quarter_half;
      const double log_ratio =
          ratio >= DBL_MIN && ratio <= DBL_MAX ? log(ratio) : log_m - log_quarter_half;
      sum = sum + ((static_cast<double>(i) * log_r + offset * log_ratio) -
                   (offset * (offset - 1.0)) / (2.0 * half));
    }
    for (size_t j = 0; j < p; ++j) {
      const double w = work[i * p + j];
      if (j != i) {
        quarter = quarter + ((0.5 * w) * (0.5 * w)) * 0.5;
      } else if (w != r) {
        quarter = quarter + ((0.5 * w - half_r) * (0.5 * w + half_r)) * 0.5;
      }
    }
  }
  sum = add_log_diagonal(sum, x_factor, -(pd + 1.0), p);
  return sum - 4.0 * quarter;
}

}  // namespace logpdf

#endif
