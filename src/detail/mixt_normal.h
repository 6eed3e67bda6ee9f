// What the univariate mixtures' value and gradient twins share, defined in
// mixt_normal.cpp beside the value twins: the weight check, so that both
// print the same line from the same site, and the batch's component cells,
// so that both store the same bits.
#ifndef LOGPDF_DETAIL_MIXT_NORMAL_H
#define LOGPDF_DETAIL_MIXT_NORMAL_H

#include <stddef.h>

namespace logpdf {

// Prints one line when k <= 0 or when the weights, added in index order,
// do not sum to exactly 1.0.
void check_mixture_weights(const double *w, int k);

// Cells i*k + j of the points i = first .. first+count-1 (k >= 1), for the
// mixture with means mu (null: zero means), component by component, each
// component's log w_j and log sigma_j formed once: cell i*k + j is
//   log w_j + (phi term(z_ij) - log sigma_j),
// the per-point call's operations on the same values.
void mixture_cells(ptrdiff_t first, ptrdiff_t count, const double *x,
                   ptrdiff_t incx, int k, const double *w, const double *mu,
                   const double *sigma, double *components);

}  // namespace logpdf

#endif
