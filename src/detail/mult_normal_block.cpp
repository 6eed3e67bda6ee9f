// The multivariate normal's batch solver: the points are taken in blocks
// whose rows of work stay in cache.  A block is solved by one cblas_dtrsm,
// Z F^T = X - mu, or, at small d where a BLAS call costs more than the
// solve, by forward substitution in the library, several points at a time.
// Either way each point's sums run in the per-point order: the normal terms
// of z_0 .. z_{d-1}, then minus ln f_00 .. ln f_{d-1,d-1}, so a point's
// value differs from the per-point call's only by the rounding of its
// solve.
#include "mult_normal_block.h"

#include <cblas.h>
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fixed_dimension.h"
#include "mult_normal.h"
#include "normal.h"

namespace {

// Largest d solved by substitution in the library; above it one
// cblas_dtrsm per block is faster.
constexpr int kMaxSubstitutionDimension = 16;

// Doubles of work in one block of points.
constexpr ptrdiff_t kBlockDoubles = 16384;

// Diagonal logarithms formed at a time (each once per block) and then
// subtracted from every point's sum of the block.
constexpr size_t kLogChunk = 64;

// Points substituted together, one lane each of a vector of doubles (the
// compiler splits it into what the target's vector unit takes).
constexpr size_t kGroup = 8;
typedef double Lanes __attribute__((vector_size(kGroup * sizeof(double))));
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// Log-densities of kLanes points (rows x + g*ldx) by forward substitution:
//   z_i = (r_i - t_i0 z_0 - ... - t_i,i-1 z_{i-1}) / t_ii,
// where r = x - mu and t_ij is L_ij (code 122) or U_ji (code 121), then the
// sums of the normal terms and minus the diagonal logarithms.  The points
// are the lanes of a tile, coordinate i of lane g at tile[i][g], so each step
// is one operation on independent lanes and its rounding does not depend on
// how many of them a vector unit takes at once.  z goes to the rows of work.
// probe gains the lanes' sums less themselves, folded to a pair: +0 where
// every sum is finite, NaN otherwise.
// With kByReciprocal the division by t_ii is a multiplication by
// reciprocal[i] = 1 / t_ii, which costs a fraction of a division and is
// within an ulp of it.  kDimension is d when it is fixed at compile time, 0
// otherwise.
template <size_t kLanes, bool kUpper, bool kByReciprocal, size_t kDimension>
void substitute_lanes(double *result, const double *x, ptrdiff_t ldx,
                      const double *mu, const double *factor, size_t dimension,
                      const double *reciprocal, const double *log_diagonal,
                      double *work, Pair &probe) {
  static_assert(kGroup == 8, "the fold below takes eight lanes");
  const size_t d = kDimension != 0 ? kDimension : dimension;
  Lanes tile[kMaxSubstitutionDimension];
  for (size_t i = 0; i < d; ++i) {
    Lanes r = {};
    for (size_t g = 0; g < kLanes; ++g) {
      const double coordinate = x[static_cast<ptrdiff_t>(g) * ldx + static_cast<ptrdiff_t>(i)];
      r[g] = mu == nullptr ? coordinate : coordinate - mu[i];
    }
    tile[i] = r;
  }
  for (size_t i = 0; i < d; ++i) {
    Lanes z = tile[i];
    for (size_t j = 0; j < i; ++j) {
      const double t = kUpper ? factor[j * d + i] : factor[i * d + j];
      z = z - t * tile[j];
    }
    tile[i] = kByReciprocal ? z * reciprocal[i] : z / factor[i * (d + 1)];
  }
  Lanes sum = {};
  for (size_t i = 0; i < d; ++i) {
    const Lanes z = tile[i];
    for (size_t g = 0; g < kLanes; ++g) sum[g] = sum[g] + logpdf::std_normal_logpdf(z[g]);
  }
  for (size_t i = 0; i < d; ++i) sum = sum - log_diagonal[i];
  for (size_t g = 0; g < kLanes; ++g) {
    result[g] = sum[g];
    for (size_t i = 0; i < d; ++i) work[g * d + i] = tile[i][g];
  }
  const Lanes t = sum - sum;
  const Pair low = __builtin_shufflevector(t, t, 0, 1) + __builtin_shufflevector(t, t, 2, 3);
  const Pair high = __builtin_shufflevector(t, t, 4, 5) + __builtin_shufflevector(t, t, 6, 7);
  probe = probe + (low + high);
}

// Whether every one of result[0 .. n-1] is finite, from the exponent
// fields: adding 1 to an exponent field of all ones, and to no other,
// carries into the sign bit.  Integer operations, which the compiler may
// regroup and vectorise.
bool all_finite(const double *result, ptrdiff_t n) {
  constexpr uint64_t kExponent = 0x7ff0000000000000, kExponentOne = 0x0010000000000000;
  uint64_t carries = 0;
  for (ptrdiff_t p = 0; p < n; ++p) {
    uint64_t bits;
    memcpy(&bits, result + p, sizeof bits);
    carries |= (bits & kExponent) + kExponentOne;
  }
  return carries >> 63 == 0;
}

// Points of a solved block whose value is not finite, again at half scale.
void redo_points_beyond_range(double *result, ptrdiff_t n, const double *x,
                              ptrdiff_t ldx, const double *mu,
                              const double *factor, int d, int uplo,
                              double *work) {
  const size_t m = static_cast<size_t>(d);
  for (ptrdiff_t p = 0; p < n; ++p) {
    if (!(fabs(result[p]) <= DBL_MAX)) {
      result[p] = logpdf::mult_normal_logpdf_at_half_scale(
          x + p * ldx, mu, factor, d, uplo, work + static_cast<size_t>(p) * m);
    }
  }
}

// A block of points by substitution, kGroup points at a time; whether
// every value is finite (lanes left unused by the last points may also
// say no).
template <bool kUpper, bool kByReciprocal, size_t kDimension>
bool substitute_points(double *result, ptrdiff_t n, const double *x,
                       ptrdiff_t ldx, const double *mu, const double *factor,
                       size_t d, const double *reciprocal,
                       const double *log_diagonal, double *work) {
  const size_t points = static_cast<size_t>(n);
  Pair probe = {};
  size_t p = 0;
  for (; p + kGroup <= points; p += kGroup) {
    substitute_lanes<kGroup, kUpper, kByReciprocal, kDimension>(
        result + p, x + static_cast<ptrdiff_t>(p) * ldx, ldx, mu, factor, d,
        reciprocal, log_diagonal, work + p * d, probe);
  }
  for (; p < points; ++p) {
    substitute_lanes<1, kUpper, kByReciprocal, kDimension>(
        result + p, x + static_cast<ptrdiff_t>(p) * ldx, ldx, mu, factor, d,
        reciprocal, log_diagonal, work + p * d, probe);
  }
  return probe[0] + probe[1] == 0.0;
}

// The diagonal's reciprocals and logarithms, once per block, then the
// points.  The reciprocals are used only where every one of them is a
// normal double; otherwise (a diagonal element zero, subnormal, beyond
// 1 / DBL_MIN, infinite or NaN) the points are divided, so the special
// values are those of the per-point solve.  Whether every value is finite.
template <bool kUpper, size_t kDimension>
bool substitute_block(double *result, ptrdiff_t n, const double *x,
                      ptrdiff_t ldx, const double *mu, const double *factor,
                      size_t d, double *work) {
  double reciprocal[kMaxSubstitutionDimension], log_diagonal[kMaxSubstitutionDimension];
  bool normal = true;
  for (size_t i = 0; i < d; ++i) {
    reciprocal[i] = 1.0 / factor[i * (d + 1)];
    normal = normal && fabs(reciprocal[i]) >= DBL_MIN && fabs(reciprocal[i]) <= DBL_MAX;
    log_diagonal[i] = log(factor[i * (d + 1)]);
  }
  if (normal) {
    return substitute_points<kUpper, true, kDimension>(result, n, x, ldx, mu, factor, d,
                                                       reciprocal, log_diagonal, work);
  }
  return substitute_points<kUpper, false, kDimension>(result, n, x, ldx, mu, factor, d,
                                                      reciprocal, log_diagonal, work);
}

// The substitution with d fixed at compile time where d <= 8.
template <bool kUpper>
bool substitute_block(double *result, ptrdiff_t n, const double *x,
                      ptrdiff_t ldx, const double *mu, const double *factor,
                      size_t d, double *work) {
  return logpdf::with_fixed_dimension(
      d,
      [&](auto dimension) {
        return substitute_block<kUpper, decltype(dimension)::value>(result, n, x, ldx, mu,
                                                                    factor, d, work);
      },
      [&] { return substitute_block<kUpper, 0>(result, n, x, ldx, mu, factor, d, work); });
}

// result[g] = the sum of the normal terms of row g of z (m doubles each),
// for kRows rows at once: each row's sum is a chain of dependent additions,
// and the chains of several rows overlap.
template <size_t kRows>
void sum_normal_terms(double *result, const double *z, size_t m) {
  double sum[kRows] = {};
  for (size_t i = 0; i < m; ++i) {
    for (size_t g = 0; g < kRows; ++g) sum[g] = sum[g] + logpdf::std_normal_logpdf(z[g * m + i]);
  }
  for (size_t g = 0; g < kRows; ++g) result[g] = sum[g];
}

// result[g] minus log_diagonal[0 .. count-1] in turn, for kRows rows.
template <size_t kRows>
void subtract_logs(double *result, const double *log_diagonal, size_t count) {
  double sum[kRows];
  for (size_t g = 0; g < kRows; ++g) sum[g] = result[g];
  for (size_t i = 0; i < count; ++i) {
    for (size_t g = 0; g < kRows; ++g) sum[g] = sum[g] - log_diagonal[i];
  }
  for (size_t g = 0; g < kRows; ++g) result[g] = sum[g];
}

// A block of points by one cblas_dtrsm, Z F^T = X - mu with the points as
// the rows of work, then each row's sums.
void solve_block(double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
                 const double *mu, const double *factor, int d, int uplo,
                 double *work) {
  const size_t m = static_cast<size_t>(d);
  const size_t points = static_cast<size_t>(n);
  logpdf::mult_normal_differences(n, x, ldx, mu, d, work);
  cblas_dtrsm(CblasRowMajor, CblasRight, static_cast<CBLAS_UPLO>(uplo),
              uplo == CblasUpper ? CblasNoTrans : CblasTrans, CblasNonUnit,
              static_cast<int>(n), d, 1.0, factor, d, work, d);
  size_t p = 0;
  for (; p + kGroup <= points; p += kGroup) sum_normal_terms<kGroup>(result + p, work + p * m, m);
  for (; p < points; ++p) sum_normal_terms<1>(result + p, work + p * m, m);
  for (size_t first = 0; first < m; first += kLogChunk) {
    const size_t count = m - first < kLogChunk ? m - first : kLogChunk;
    double log_diagonal[kLogChunk];
    for (size_t i = 0; i < count; ++i) log_diagonal[i] = log(factor[(first + i) * (m + 1)]);
    for (p = 0; p + kGroup <= points; p += kGroup) {
      subtract_logs<kGroup>(result + p, log_diagonal, count);
    }
    for (; p < points; ++p) subtract_logs<1>(result + p, log_diagonal, count);
  }
}

}  // namespace

namespace logpdf {

ptrdiff_t mult_normal_block_points(int d) {
  const ptrdiff_t points = kBlockDoubles / d;
  return points > 32 ? points : 32;
}

void mult_normal_differences(ptrdiff_t n, const double *x, ptrdiff_t ldx,
                             const double *mu, int d, double *work) {
  if (d < 1) return;  // rows of no elements: x and work may be null
  const size_t m = static_cast<size_t>(d);
  for (ptrdiff_t p = 0; p < n; ++p) {
    const double *point = x + p * ldx;
    double *row = work + static_cast<size_t>(p) * m;
    if (mu == nullptr) {
      for (size_t i = 0; i < m; ++i) row[i] = point[i];
    } else {
      for (size_t i = 0; i < m; ++i) row[i] = point[i] - mu[i];
    }
  }
}

void mult_normal_logpdf_block(double *result, ptrdiff_t n, const double *x,
                              ptrdiff_t ldx, const double *mu,
                              const double *factor, int d, int uplo,
                              double *work) {
  const size_t m = static_cast<size_t>(d);
  bool finite;
  if (d > kMaxSubstitutionDimension) {
    solve_block(result, n, x, ldx, mu, factor, d, uplo, work);
    finite = all_finite(result, n);
  } else if (uplo == CblasUpper) {
    finite = substitute_block<true>(result, n, x, ldx, mu, factor, m, work);
  } else {
    finite = substitute_block<false>(result, n, x, ldx, mu, factor, m, work);
  }
  if (!finite) {
    redo_points_beyond_range(result, n, x, ldx, mu, factor, d, uplo, work);
  }
}

}  // namespace logpdf
