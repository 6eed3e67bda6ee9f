// What the Dirichlet's value and gradient batches share: the choice of the
// large-concentration form, defined in dirichlet.cpp beside the value
// twins, and the direct form's batch loop, so that the gradient batch takes
// each ln x_j from the value's own loop.
#ifndef LOGPDF_DETAIL_DIRICHLET_H
#define LOGPDF_DETAIL_DIRICHLET_H

#include <math.h>
#include <stddef.h>

#include "log_gamma.h"

namespace logpdf {

// Whether the value twins take the large-concentration form for alpha
// (every concentration positive, the largest from kLargeShape on) at the
// points inside the positive orthant.
bool dirichlet_takes_large_form(const double *alpha, int k);

// Categories whose lgamma(alpha_j) and alpha_j - 1 a batch holds at once.
constexpr int kDirichletCategoryBlock = 64;

// The direct form's batch: every point's sum starts from lgamma(S), S the
// index-order sum alpha_sum, and takes
//   (alpha_j - 1) ln x_j - lgamma(alpha_j)
// in index order, the categories in blocks whose lgamma(alpha_j) and
// alpha_j - 1 are held while every point's running sum, kept in result,
// takes the block's terms: each point's additions are those of the
// single-point call.  visitor.begin_block(first, count) opens a block of
// categories, visitor.cell(i, j, x_ij, ln x_ij) sees every cell of it (j
// counted from first), visitor.end_block() closes it.
template <typename Visitor>
void dirichlet_direct_batch(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
                            const double *alpha, int k, double alpha_sum, Visitor &visitor) {
  const double log_gamma_sum = log_gamma(alpha_sum);
  for (ptrdiff_t i = 0; i < n; ++i) result[i] = log_gamma_sum;
  for (int first = 0; first < k; first += kDirichletCategoryBlock) {
    const int count = k - first < kDirichletCategoryBlock ? k - first : kDirichletCategoryBlock;
    double exponent[kDirichletCategoryBlock], log_gamma_alpha[kDirichletCategoryBlock];
    for (int j = 0; j < count; ++j) {
      exponent[j] = alpha[first + j] - 1.0;
      log_gamma_alpha[j] = log_gamma(alpha[first + j]);
    }
    visitor.begin_block(first, count);
    for (ptrdiff_t i = 0; i < n; ++i) {
      const double *point = x + i * ldx + first;
      double sum = result[i];
      for (int j = 0; j < count; ++j) {
        const double log_x = log(point[j]);
        sum = (exponent[j] * log_x - log_gamma_alpha[j]) + sum;
        visitor.cell(i, j, point[j], log_x);
      }
      result[i] = sum;
    }
    visitor.end_block();
  }
}

}  // namespace logpdf

#endif
