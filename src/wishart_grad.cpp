// Gradient twins of the Wishart and inverse-Wishart log-densities.  Both
// values have the form
//   v = c_T(nu) T_top + c_B(nu) T_bottom - (nu p / 2) ln 2 - G(nu) - ||W||^2 / 2,
//   W = L_bottom^-1 C,
// C the copied factor ("top": A for the Wishart, B for the inverse) in its
// lower-triangular orientation as a whole array, L_bottom the
// lower-triangular form of the factor solved against, T_top and T_bottom
// their diagonal log-sums, with c_T = nu - p - 1, c_B = -nu (Wishart) or
// c_T = nu, c_B = -(nu + p + 1) (inverse Wishart).  With
// Y = L_bottom^-T W (one more cblas_dtrsm):
//   dv/dC = -Y + diag(c_T / c_ii),  every element of the array;
//   dv/dL_bottom = (Y W^T restricted to the lower triangle) + diag(c_B / l_ii),
//   the triangle the code names, 0 in the other;
//   dv/dnu = sum_i (ln t_i - psi(alpha_i)) / 2,
// t_i = r_i^2 / 2 with r_i = top_ii / bottom_ii the diagonal of W, and
// alpha_i = nu/2 - i/2 the shapes of G's terms: the diagonal log-sums, the
// ln 2 term and psi's large values pair into differences that keep their
// digits for huge nu (detail/digamma.h), as the value's Bartlett form does;
// ln r_i comes from the diagonals' logarithms where r_i leaves the range.
// From nu = 2^1000 on, where the value takes its huge-dof form, the
// diagonal cells of dv/dC and dv/dL_bottom, whose two terms are each about
// nu over a diagonal entry, are formed at a quarter of their size.
// The value, its diagnostic lines and W in work are the value twin's; where
// the value is not finite every cell is NaN.
#include <cblas.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "detail/constants.h"
#include "detail/digamma.h"
#include "detail/gradient.h"
#include "detail/triangle_code.h"
#include "detail/wishart.h"
#include "logpdf.h"

namespace {

// The copied factor and the one solved against, each with its code, its
// diagonal log-sum's coefficient and its gradient array (null: not formed).
struct Factor {
  const double *array;
  int uplo;
  double coefficient;
  double *grad;
};

// s[r][c] = s[r][c] + sum_k y[r*m + k] * w[c*m + k] for k = begin .. end-1
// in order, r < R, c < C: R*C independent sums kept in registers.
template <size_t R, size_t C>
inline void add_dot_block(double (&s)[R][C], const double *y, const double *w, size_t m,
                          size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) {
    for (size_t r = 0; r < R; ++r) {
      for (size_t c = 0; c < C; ++c) s[r][c] = s[r][c] + y[r * m + k] * w[c * m + k];
    }
  }
}

// The number of leading entries of row j of W that can be nonzero: j + 1
// when the row is zero beyond its diagonal (always, when the copied
// factor's other triangle holds zeros), m otherwise.
inline size_t row_terms(const double *w, size_t j, size_t m) {
  return logpdf::row_zero_beyond_diagonal(w, j, m) ? j + 1 : m;
}

// The R x C block of Z = Y W^T at rows i.., columns j.., each cell
// z_ij = sum_k Y_ik W_jk over row j's terms in k order onto 0, stored at
// z[i*m + j] where i >= j.
template <size_t R, size_t C>
inline void product_block(double *z, const double *y, const double *w, size_t m, size_t i,
                          size_t j, const size_t (&terms)[C], size_t common) {
  double s[R][C] = {};
  add_dot_block<R, C>(s, y + i * m, w + j * m, m, 0, common);
  for (size_t c = 0; c < C; ++c) {
    if (terms[c] == common) continue;
    double column[R][1];
    for (size_t r = 0; r < R; ++r) column[r][0] = s[r][c];
    add_dot_block<R, 1>(column, y + i * m, w + (j + c) * m, m, common, terms[c]);
    for (size_t r = 0; r < R; ++r) s[r][c] = column[r][0];
  }
  for (size_t r = 0; r < R; ++r) {
    for (size_t c = 0; c < C; ++c) {
      if (i + r >= j + c) z[(i + r) * m + j + c] = s[r][c];
    }
  }
}

// The last rows i .. m-1 of columns j .., fewer than R + 1 of them, as one
// block.
template <size_t R, size_t C>
inline void product_last_rows(double *z, const double *y, const double *w, size_t m, size_t i,
                              size_t j, const size_t (&terms)[C], size_t common) {
  if constexpr (R > 0) {
    if (m - i == R) {
      product_block<R, C>(z, y, w, m, i, j, terms, common);
    } else {
      product_last_rows<R - 1, C>(z, y, w, m, i, j, terms, common);
    }
  }
}

// Columns j .. j+C-1 of the lower triangle of Z, four rows at a time, with
// the terms that all C rows of W share summed together first.
template <size_t C>
inline void product_columns(double *z, const double *y, const double *w, size_t m, size_t j) {
  size_t terms[C];
  size_t common = m;
  for (size_t c = 0; c < C; ++c) {
    terms[c] = row_terms(w, j + c, m);
    if (terms[c] < common) common = terms[c];
  }
  size_t i = j;
  for (; i + 4 <= m; i += 4) product_block<4, C>(z, y, w, m, i, j, terms, common);
  product_last_rows<3, C>(z, y, w, m, i, j, terms, common);
}

// z = the lower triangle of Y W^T (z[i*m + j], j <= i), two columns at a
// time; the strict upper triangle of z is left as it was.
void lower_product(double *z, const double *y, const double *w, size_t m) {
  size_t j = 0;
  for (; j + 2 <= m; j += 2) product_columns<2>(z, y, w, m, j);
  if (j < m) product_columns<1>(z, y, w, m, j);
}

// Diagonal cell j of dv/dL for huge nu: (Y W^T)_jj + c / l_jj at a quarter
// of its size, where each of the two terms (about nu / l_jj) can leave the
// double range while their sum stays in it.
double huge_dof_bottom_diagonal(const double *y, const double *w, size_t m, size_t j, double c,
                                double l) {
  double sum = 0.0;
  const size_t terms = row_terms(w, j, m);
  for (size_t k = 0; k < terms; ++k) sum = sum + (0.25 * y[j * m + k]) * w[j * m + k];
  return 4.0 * (sum + (0.25 * c) / l);
}

// Transposes the m*m array z in place.
void transpose_in_place(double *z, size_t m) {
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < i; ++j) {
      const double upper = z[j * m + i];
      z[j * m + i] = z[i * m + j];
      z[i * m + j] = upper;
    }
  }
}

// Sets the strict upper triangle of the m*m array z to 0 and moves its lower
// triangle into the factor's layout for its code: in place for 122,
// transposed for 121.
void move_to_factor_layout(double *z, int uplo, size_t m) {
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = i + 1; j < m; ++j) z[i * m + j] = 0.0;
  }
  if (uplo == CblasUpper) transpose_in_place(z, m);
}

void wishart_grad(double value, const Factor &top, const Factor &bottom, double *grad_nu,
                  double nu, int p, double *work) {
  const size_t m = p > 0 ? static_cast<size_t>(p) : 0;
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(top.grad, static_cast<ptrdiff_t>(m * m));
    logpdf::set_nan(bottom.grad, static_cast<ptrdiff_t>(m * m));
    logpdf::set_nan(grad_nu, 1);
    if (m > 0) logpdf::set_nan(work + m * m, static_cast<ptrdiff_t>(m * m));  // no Y
    return;
  }
  const double *w = work;
  double *y = work + m * m;
  const bool huge = logpdf::dof_is_huge(nu);
  memcpy(y, w, m * m * sizeof(double));
  cblas_dtrsm(CblasRowMajor, CblasLeft, static_cast<CBLAS_UPLO>(bottom.uplo),
              logpdf::transposed_form_transpose(bottom.uplo), CblasNonUnit, p, p, 1.0,
              bottom.array, p, y, p);
  if (top.grad != nullptr) {
    for (size_t i = 0; i < m; ++i) {
      for (size_t j = 0; j < m; ++j) top.grad[i * m + j] = -y[i * m + j];
    }
    for (size_t i = 0; i < m; ++i) {
      const double c = top.array[i * (m + 1)], y_ii = y[i * (m + 1)];
      top.grad[i * (m + 1)] =
          huge ? 4.0 * ((0.25 * top.coefficient) / c - 0.25 * y_ii) : top.coefficient / c - y_ii;
    }
    if (top.uplo == CblasUpper) transpose_in_place(top.grad, m);
  }
  if (bottom.grad != nullptr) {
    lower_product(bottom.grad, y, w, m);
    for (size_t j = 0; j < m; ++j) {
      const double l = bottom.array[j * (m + 1)];
      bottom.grad[j * (m + 1)] = huge ? huge_dof_bottom_diagonal(y, w, m, j, bottom.coefficient, l)
                                      : bottom.grad[j * (m + 1)] + bottom.coefficient / l;
    }
    move_to_factor_layout(bottom.grad, bottom.uplo, m);
  }
  if (grad_nu != nullptr) {
    // The shapes alpha_i step down by 1/2, so alpha_(i-2) = alpha_i + 1 (to
    // rounding): where alpha_(i-2) is below 10, so that its shape term is
    // psi(alpha_(i-2)) itself, and alpha_i > 0, psi(alpha_i) follows from it
    // as psi(alpha_i + 1) - 1/alpha_i, the step digamma takes below 10.
    double psi_two_before[2] = {0.0, 0.0};
    double sum = 0.0;
    for (size_t i = 0; i < m; ++i) {
      const double r = logpdf::bartlett_ratio(top.array, bottom.array, i, m);
      const double log_r = logpdf::log_bartlett_ratio(top.array, bottom.array, i, m, r);
      const double alpha = logpdf::gamma_shape(nu, static_cast<int>(i) + 1);
      const double t = (r * r) * 0.5;
      const bool follows =
          i >= 2 && alpha > 0.0 && logpdf::gamma_shape(nu, static_cast<int>(i) - 1) < 10.0;
      const double shape_term = follows ? psi_two_before[i % 2] - 1.0 / alpha
                                        : logpdf::digamma_shape_term(alpha);
      psi_two_before[i % 2] = shape_term;
      sum = sum + logpdf::log_minus_digamma(t, 2.0 * log_r - logpdf::kLn2, alpha, shape_term);
    }
    *grad_nu = 0.5 * sum;
  }
}

}  // namespace

extern "C" {

void comp_wishart_logpdf_grad(double *result, double *grad_a, double *grad_b, double *grad_nu,
                              const double *a, const double *b, double nu, int p, int uplo_a,
                              int uplo_b, double *work) {
  comp_wishart_logpdf(result, a, b, nu, p, uplo_a, uplo_b, work);
  wishart_grad(*result, {a, uplo_a, (nu - p) - 1.0, grad_a}, {b, uplo_b, -nu, grad_b}, grad_nu,
               nu, p, work);
}

void comp_inv_wishart_logpdf_grad(double *result, double *grad_a, double *grad_b,
                                  double *grad_nu, const double *a, const double *b, double nu,
                                  int p, int uplo_a, int uplo_b, double *work) {
  comp_inv_wishart_logpdf(result, a, b, nu, p, uplo_a, uplo_b, work);
  wishart_grad(*result, {b, uplo_b, nu, grad_b}, {a, uplo_a, -((p + nu) + 1.0), grad_a},
               grad_nu, nu, p, work);
}

}  // extern "C"
