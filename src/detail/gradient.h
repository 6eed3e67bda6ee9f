// What every gradient entry point shares: the NaN rule for points whose
// value is not finite, and the batch twins' cells.  A batch input that
// differs per point (inc != 0) gets one cell per point, seed[i] times the
// point's partial; a shared input (inc == 0) one cell, the sum of those
// products over the points in index order, by Neumaier's compensated
// summation.
#ifndef LOGPDF_DETAIL_GRADIENT_H
#define LOGPDF_DETAIL_GRADIENT_H

#include <math.h>
#include <stddef.h>

#include "constants.h"

namespace logpdf {

inline bool is_finite(double value) { return __builtin_isfinite(value); }

// Sets the count cells at grad to NaN (nothing for a null grad).
inline void set_nan(double *grad, ptrdiff_t count) {
  if (grad == nullptr) return;
  for (ptrdiff_t j = 0; j < count; ++j) grad[j] = kNaN;
}

// Point i's term of a batch gradient: seed[i] times its partial, the
// partial itself for a null seed (all ones).
inline double seeded(const double *seed, ptrdiff_t i, double partial) {
  return seed == nullptr ? partial : seed[i] * partial;
}

// One step of Neumaier's compensated sum: sum += term, and the addition's
// rounding error added to compensation.  The error comes from Knuth's
// two-sum, which forms the same exact error as Neumaier's ordered
// difference without a branch, so that loops of additions keep the
// pipeline full.  T is double, or a vector of doubles summed lane by lane.
template <typename T>
inline void add_compensated(T &sum, T &compensation, const T &term) {
  const T next = sum + term;
  const T term_part = next - sum;
  compensation = compensation + ((sum - (next - term_part)) + (term - term_part));
  sum = next;
}

// Neumaier's compensated sum: the running sum and the rounding errors of
// its additions, kept apart and added at the end.  Once the sum is not
// finite it is the result as it stands (inf, or NaN from a NaN term).
struct CompensatedSum {
  double sum = 0.0;
  double compensation = 0.0;

  void add(double term) { add_compensated(sum, compensation, term); }

  double total() const { return is_finite(sum) ? sum + compensation : sum; }
};

// The gradient cells of a batch over the inputs of a scalar law with
// `kInputs` strided inputs: grad[a] (null: not formed) and the input's
// increment inc[a].
template <int kInputs>
struct BatchGradient {
  double *grad[kInputs];
  ptrdiff_t inc[kInputs];
  const double *seed;  // null: all ones
  CompensatedSum shared[kInputs];

  // Point i's partials, partials[a] for input a.
  void add_point(ptrdiff_t i, const double *partials) {
    for (int a = 0; a < kInputs; ++a) {
      if (grad[a] == nullptr) continue;
      const double term = seeded(seed, i, partials[a]);
      if (inc[a] != 0) {
        grad[a][i] = term;
      } else {
        shared[a].add(term);
      }
    }
  }

  // Stores the shared inputs' sums.
  void finish() {
    for (int a = 0; a < kInputs; ++a) {
      if (grad[a] != nullptr && inc[a] == 0) grad[a][0] = shared[a].total();
    }
  }
};

// Two doubles, one per lane of a vector; and a mask of lanes, all bits set
// in the lanes it keeps.
typedef double DoublePair __attribute__((vector_size(2 * sizeof(double))));
typedef long long LaneMask __attribute__((vector_size(2 * sizeof(long long))));

// The sums of the cells of two shared inputs (inc == 0) of a batch, one
// input per lane, so that the two compensated sums proceed together: lane
// by lane the operations of CompensatedSum, in point order.  The lane of a
// null gradient adds +0 in place of its terms, so that terms nobody asked
// for raise no FP exception flag (their seeds are masked to +0 too).
struct SharedPairSum {
  double *grad[2];
  LaneMask wanted;
  DoublePair sum{}, compensation{};

  SharedPairSum(double *first, double *second)
      : grad{first, second}, wanted{first != nullptr ? -1LL : 0, second != nullptr ? -1LL : 0} {}

  // Point i's partials, the two inputs' in their lanes.
  void add_point(const double *seed, ptrdiff_t i, DoublePair partials) {
    const DoublePair kept = masked(partials);
    const DoublePair terms = seed == nullptr ? kept : masked(DoublePair{seed[i], seed[i]}) * kept;
    add_compensated(sum, compensation, terms);
  }

  // The lanes asked for, +0 in the others.
  DoublePair masked(DoublePair lanes) const {
    return reinterpret_cast<DoublePair>(reinterpret_cast<LaneMask>(lanes) & wanted);
  }

  // Stores the sums asked for.
  void finish() const {
    for (int lane = 0; lane < 2; ++lane) {
      if (grad[lane] != nullptr) {
        *grad[lane] = CompensatedSum{sum[lane], compensation[lane]}.total();
      }
    }
  }
};

// The cells of a batch over a scalar law whose first input, the point x,
// may differ per point, and whose next two are shared: x's as
// BatchGradient forms them, the other two's in the lanes of a
// SharedPairSum.
struct PointAndSharedPair {
  BatchGradient<1> point;
  SharedPairSum pair;
  const double *seed;  // null: all ones

  PointAndSharedPair(double *grad_x, ptrdiff_t incx, double *grad_first, double *grad_second,
                     const double *seed)
      : point{{grad_x}, {incx}, seed, {}}, pair(grad_first, grad_second), seed(seed) {}

  // Point i's partials with respect to x and the two shared inputs.
  void add_point(ptrdiff_t i, const double *partials) {
    point.add_point(i, partials);
    pair.add_point(seed, i, DoublePair{partials[1], partials[2]});
  }

  void finish() {
    point.finish();
    pair.finish();
  }
};

}  // namespace logpdf

#endif
