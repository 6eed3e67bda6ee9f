// Gradients of the multivariate normal log-density
//   v = -(d/2) ln 2pi - z^T z / 2 - sum_i ln f_ii,  F z = x - mu,
// F the factor's lower-triangular form (L for code 122, U^T for code 121),
// shared by the multivariate normal's gradient twins and the multivariate
// mixtures' (mult_normal_grad.cpp).  With u = Sigma^-1 (x - mu) = F^-T z:
//   dv/dx = -u,  dv/dmu = u,  dv/dF_ab = u_a z_b - [a == b] / f_aa  (a >= b),
// so the element (a, b) of a lower factor gets u_a z_b and the element
// (b, a) of an upper one z_b u_a, minus the reciprocal diagonal on the
// diagonal; the triangle the solves never read gets 0.
#ifndef LOGPDF_DETAIL_MULT_NORMAL_GRAD_H
#define LOGPDF_DETAIL_MULT_NORMAL_GRAD_H

#include <stddef.h>

#include "fixed_dimension.h"
#include "gradient.h"

namespace logpdf {

// u = F^-T z by one cblas_dtrsv: z is work[0 .. d-1], u goes to
// work[d .. 2d-1].  The code and d must be solvable.
void solve_transposed(const double *factor, int d, int uplo, double *work);

// grad_factor (d*d) = the factor's gradient at z and u, laid out as the
// factor.
void store_factor_gradient(double *grad_factor, const double *factor, int d,
                           int uplo, const double *z, const double *u);

// The vector units the fixed-d batch kernels are compiled for: the x86-64
// baseline's SSE2 (two doubles per operation) and AVX2 (four), each lane
// doing the same IEEE operations in the same order, so that both give the
// same bits.  No FMA: AVX2 is taken without it.
enum class VectorUnit { kBaseline, kAvx2 };

// AVX2 where the processor has it and the operating system saves its
// registers (cpuid leaves 1 and 7, xgetbv), otherwise the baseline.
VectorUnit usable_vector_unit();

// Rows u_i = F^-T z_i for count points, z_i and u_i d doubles each, back to
// back: backward substitution on the given vector unit up to d = 64, with
// the same bits on either, one cblas_dtrsm above.
void solve_transposed_rows(double *u, const double *z, ptrdiff_t count,
                           const double *factor, int d, int uplo,
                           VectorUnit unit = usable_vector_unit());

// The same, and with u the batch's rows of grad_x (unless grad_x is null):
// row i = weight[i] * -u_i, weight[i] the seed (NaN where the value is not
// finite), so that u is read once while it is in registers.
void solve_transposed_rows(double *u, double *grad_x, const double *z, const double *weight,
                           ptrdiff_t count, const double *factor, int d, int uplo,
                           VectorUnit unit = usable_vector_unit());

// The cells of one normal's shared gradient in a batch: the mean's d cells
// (when with_mean), then (when with_factor) the factor's lower-form
// triangle row by row, element (a, b) for b = 0 .. a.
struct SharedGradient {
  const double *factor;
  int d;
  int uplo;
  bool with_mean;
  bool with_factor;

  // Cells summed at a time, so that their compensated sums fit on the
  // stack, and points whose weights are formed at a time.
  static constexpr size_t kChunk = 1024;
  static constexpr ptrdiff_t kPoints = 256;

  // The compensated sums (as CompensatedSum) of up to kChunk consecutive
  // cells, the running sums and their compensations in arrays of their own,
  // so that neighbouring cells are summed in the lanes of one vector.
  struct Sums {
    double sum[kChunk];
    double compensation[kChunk];
  };

  size_t cells() const;

  // For the cells [first, last), at most kChunk of them, sums' cell c -
  // first += weight[i] times cell c's partial at point i, for the count
  // points of a block (rows of z and u, d doubles each), each cell's terms
  // in the points' index order; points of weight 0 are passed over.  The
  // cells of a row go several to a vector operation on the given unit (two
  // on the baseline, four with AVX2), their sums held in registers while
  // the points go by, with the bits of one CompensatedSum per cell.
  void add(Sums &sums, size_t first, size_t last, const double *z, const double *u,
           const double *weight, ptrdiff_t count, VectorUnit unit = usable_vector_unit()) const;

  // Stores the totals of the cells [first, last) in grad_mean (d cells)
  // and grad_factor (d*d, the factor's layout).  With last == cells() it
  // also fills the triangle the solves never read: 0, or NaN when
  // nan_elsewhere.
  void store(double *grad_mean, double *grad_factor, const Sums &sums, size_t first,
             size_t last, bool nan_elsewhere) const;

  // The cells from first_cell on, summed over the n points (rows of z and
  // u) kChunk cells at a time, point i weighted by weight_of(i), and stored.
  template <typename Weight>
  void sum_and_store(size_t first_cell, ptrdiff_t n, const double *z, const double *u,
                     Weight weight_of, double *grad_mean, double *grad_factor,
                     bool nan_elsewhere) const;
};

// kWidth doubles operated on as one, lane by lane.
template <size_t kWidth>
struct CellVector {
  typedef double type __attribute__((vector_size(kWidth * sizeof(double))));
};
template <size_t kWidth>
using Cells = typename CellVector<kWidth>::type;

// Every cell of a shared gradient at d <= kMaxFixedDimension, summed as
// SharedGradient::add sums them (the same terms, in index order, by the same
// compensated sum) but several cells to a vector operation, two on the
// baseline, four with AVX2: the mean's cells in vectors, then each row a of
// the factor's lower form, cells (a, 0 .. a), in vectors of its own; a row
// whose length is not a multiple of the width fills its last vector with
// terms that are never stored.
class FixedSharedSums {
 public:
  FixedSharedSums() = default;
  explicit FixedSharedSums(const SharedGradient &shared, VectorUnit unit = usable_vector_unit());

  // Adds the terms of count points (rows of z and u, weights as for
  // SharedGradient::add; points of weight 0 are passed over).
  void add(const double *z, const double *u, const double *weight, ptrdiff_t count);

  // Stores every cell's total, and the unread triangle as SharedGradient::store.
  void store(double *grad_mean, double *grad_factor, bool nan_elsewhere) const;

 private:
  // Vectors at d = kMaxFixedDimension: 4 pairs of the mean's and 20 of the
  // factor's, or 2 and 12 quadruples.
  static constexpr size_t kMaxPairs = 24, kMaxQuadruples = 14;
  SharedGradient shared_;
  VectorUnit unit_;
  union {
    Cells<2> pairs[kMaxPairs];
    Cells<4> quadruples[kMaxQuadruples];
  } sum_, compensation_;
  // Row a's vector of 1 / f_aa, in the lane of cell (a, a) in the row's last
  // vector, 0 in the others.
  union {
    Cells<2> pairs[kMaxFixedDimension];
    Cells<4> quadruples[kMaxFixedDimension];
  } diagonal_;
};

// One normal's shared sums in a batch taken block by block: every cell on
// the way at d <= kMaxFixedDimension (FixedSharedSums), the first
// SharedGradient::kChunk cells above it, and the further cells at the end
// from the rows of z and u of all the points.
class BlockSharedSums {
 public:
  explicit BlockSharedSums(const SharedGradient &shared);

  // Adds the terms of a block's count points (as FixedSharedSums::add).
  void add(const double *z, const double *u, const double *weight, ptrdiff_t count);

  // Sums the further cells over the n points (rows of z and u, point i
  // weighted by weight_of(i)), and stores every cell's total and the
  // unread triangle (as SharedGradient::store).
  template <typename Weight>
  void store(ptrdiff_t n, const double *z, const double *u, Weight weight_of,
             double *grad_mean, double *grad_factor, bool nan_elsewhere) const;

 private:
  SharedGradient shared_;
  bool fixed_;
  size_t first_last_;  // the end of the cells summed on the way
  FixedSharedSums fixed_sums_;
  SharedGradient::Sums sums_;
};

template <typename Weight>
void BlockSharedSums::store(ptrdiff_t n, const double *z, const double *u, Weight weight_of,
                            double *grad_mean, double *grad_factor, bool nan_elsewhere) const {
  if (fixed_) {
    fixed_sums_.store(grad_mean, grad_factor, nan_elsewhere);
    return;
  }
  shared_.store(grad_mean, grad_factor, sums_, 0, first_last_, nan_elsewhere);
  shared_.sum_and_store(first_last_, n, z, u, weight_of, grad_mean, grad_factor, nan_elsewhere);
}

template <typename Weight>
void SharedGradient::sum_and_store(size_t first_cell, ptrdiff_t n, const double *z,
                                   const double *u, Weight weight_of, double *grad_mean,
                                   double *grad_factor, bool nan_elsewhere) const {
  const size_t m = static_cast<size_t>(d), total = cells();
  for (; first_cell < total; first_cell += kChunk) {
    const size_t last_cell = total - first_cell < kChunk ? total : first_cell + kChunk;
    Sums sums = {};
    for (ptrdiff_t first = 0; first < n; first += kPoints) {
      const ptrdiff_t count = n - first < kPoints ? n - first : kPoints;
      double weight[kPoints];
      for (ptrdiff_t i = 0; i < count; ++i) weight[i] = weight_of(first + i);
      const size_t offset = static_cast<size_t>(first) * m;
      add(sums, first_cell, last_cell, z + offset, u + offset, weight, count);
    }
    store(grad_mean, grad_factor, sums, first_cell, last_cell, nan_elsewhere);
  }
}

}  // namespace logpdf

#endif
