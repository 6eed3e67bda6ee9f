// Gradient twins of the multivariate normal log-densities, per point and in
// batches (the partials in detail/mult_normal_grad.h).  The value and z
// come from the value twin, bit for bit; u = Sigma^-1 (x - mu) from one
// more triangular solve with the transposed factor, F^T u = z.  The batch
// forms take the value batch's blocks one at a time: the value, then every
// point's row of u (backward substitution in the library up to d = 64,
// several points at once, one cblas_dtrsm per block above), grad_x and the
// shared sums while the block's rows are in cache, each shared cell a
// compensated sum over the points in index order.  At d <=
// kMaxFixedDimension, d is fixed at compile time (FixedSharedSums) and all
// the sums are formed on the way; above it the first SharedGradient::kChunk
// cells are, and any further ones follow from the rows of z and u in work.
// The substitution and the shared sums are compiled twice, for the x86-64
// baseline (SSE2) and for AVX2, which runs where the processor and the
// operating system support it (usable_vector_unit), with the same bits.
#include <cblas.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <utility>

#include "detail/constants.h"
#include "detail/fixed_dimension.h"
#include "detail/gradient.h"
#include "detail/mult_normal.h"
#include "detail/mult_normal_block.h"
#include "detail/mult_normal_grad.h"
#include "logpdf.h"

// The AVX2 variants' attribute; elsewhere than on x86 they are the baseline
// code again, never chosen (usable_vector_unit gives the baseline there).
#if defined(__x86_64__) || defined(__i386__)
#define LOGPDF_AVX2_VARIANT __attribute__((target("avx2"), flatten))
#else
#define LOGPDF_AVX2_VARIANT __attribute__((flatten))
#endif

namespace {

// Largest d whose rows of u are solved by substitution in the library (a
// tile of kTilePoints rows, 8 KB, on the stack); one cblas_dtrsm per block of
// rows above.
constexpr size_t kMaxSubstitutionDimension = 64;

// Points substituted together at a fixed d, one lane each of a vector of
// doubles (the compiler splits it into what the target's vector unit takes
// and keeps the tile in registers).
constexpr size_t kLanes = 8;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// u_i = F^-T z_i for kLanes rows by backward substitution,
//   u_a = (z_a - sum_{b > a} f_ba u_b) / f_aa,  a = d-1 .. 0,  b ascending,
// with d = kDimension fixed at compile time, the rows as the lanes of a
// tile, coordinate a of lane g at tile[a][g], so that each step is one
// operation on independent lanes whose rounding does not depend on how
// many of them a vector unit takes at once.  With kByReciprocal the
// division by f_aa is a multiplication by reciprocal[a] = 1 / f_aa, which
// costs a fraction of a division and is within an ulp of it.
template <bool kUpper, bool kByReciprocal, size_t kDimension>
void substitute_transposed_lanes(double *u, const double *z, const double *factor,
                                 const double *reciprocal) {
  constexpr size_t d = kDimension;
  Lanes tile[d];
  for (size_t a = 0; a < d; ++a) {
    Lanes column = {};
    for (size_t g = 0; g < kLanes; ++g) column[g] = z[g * d + a];
    tile[a] = column;
  }
  for (size_t a = d; a-- > 0;) {
    Lanes s = tile[a];
    for (size_t b = a + 1; b < d; ++b) {
      const double f = kUpper ? factor[a * d + b] : factor[b * d + a];
      s = s - f * tile[b];
    }
    tile[a] = kByReciprocal ? s * reciprocal[a] : s / factor[a * (d + 1)];
  }
  for (size_t g = 0; g < kLanes; ++g) {
    for (size_t a = 0; a < d; ++a) u[g * d + a] = tile[a][g];
  }
}

// The same for d known only at run time (at most kMaxSubstitutionDimension)
// and kTilePoints = 16 rows, so that each step's chain of subtractions runs in
// several independent vectors of the unit's width kWidth (coordinate a of
// point p in lane p % kWidth of tile[a][p / kWidth]), which stay in
// registers; with kPartial only the first rows of them are read (the other
// lanes 0) and stored.  With kPointCells, row p of grad_x = weight[p] * -u_p
// goes out with u.
constexpr size_t kTilePoints = 16;

template <bool kUpper, bool kByReciprocal, size_t kWidth, bool kPartial, bool kPointCells>
void substitute_transposed_vectors(double *u, double *grad_x, const double *z,
                                   const double *weight, size_t rows, const double *factor,
                                   const double *reciprocal, size_t d) {
  using Cells = logpdf::Cells<kWidth>;
  constexpr size_t kVectors = kTilePoints / kWidth;
  Cells tile[kMaxSubstitutionDimension][kVectors];
  for (size_t a = 0; a < d; ++a) {
    for (size_t v = 0; v < kVectors; ++v) {
      for (size_t g = 0; g < kWidth; ++g) {
        const size_t p = v * kWidth + g;
        tile[a][v][g] = !kPartial || p < rows ? z[p * d + a] : 0.0;
      }
    }
  }
  for (size_t a = d; a-- > 0;) {
    Cells s[kVectors];
    for (size_t v = 0; v < kVectors; ++v) s[v] = tile[a][v];
    for (size_t b = a + 1; b < d; ++b) {
      const double f = kUpper ? factor[a * d + b] : factor[b * d + a];
      for (size_t v = 0; v < kVectors; ++v) s[v] = s[v] - f * tile[b][v];
    }
    for (size_t v = 0; v < kVectors; ++v) {
      tile[a][v] = kByReciprocal ? s[v] * reciprocal[a] : s[v] / factor[a * (d + 1)];
    }
  }
  for (size_t p = 0; p < (kPartial ? rows : kTilePoints); ++p) {
    for (size_t a = 0; a < d; ++a) {
      const double ua = tile[a][p / kWidth][p % kWidth];
      u[p * d + a] = ua;
      if (kPointCells) grad_x[p * d + a] = weight[p] * -ua;
    }
  }
}

// grad_x's count rows (null: none) = weight[i] * -u_i, rows d apart.
inline void store_point_cells(double *grad_x, const double *u, const double *weight,
                              size_t count, size_t d) {
  for (size_t i = 0; grad_x != nullptr && i < count; ++i) {
    for (size_t a = 0; a < d; ++a) grad_x[i * d + a] = weight[i] * -u[i * d + a];
  }
}

// The count rows in tiles: at a fixed d (kDimension) kLanes at a time, the
// last rows copied into a tile of their own (its other lanes 0), then
// grad_x's rows; at a run-time d (kDimension 0) kTilePoints at a time, grad_x's
// rows with them.
template <bool kUpper, bool kByReciprocal, size_t kDimension, size_t kWidth, bool kPointCells>
void substitute_transposed_tiles(double *u, double *grad_x, const double *z,
                                 const double *weight, size_t count, const double *factor,
                                 const double *reciprocal, size_t d) {
  size_t first = 0;
  if constexpr (kDimension != 0) {
    for (; first + kLanes <= count; first += kLanes) {
      substitute_transposed_lanes<kUpper, kByReciprocal, kDimension>(
          u + first * d, z + first * d, factor, reciprocal);
    }
    if (first < count) {
      const size_t rest = (count - first) * d;
      double z_rest[kLanes * kDimension] = {}, u_rest[kLanes * kDimension];
      for (size_t c = 0; c < rest; ++c) z_rest[c] = z[first * d + c];
      substitute_transposed_lanes<kUpper, kByReciprocal, kDimension>(u_rest, z_rest, factor,
                                                                     reciprocal);
      for (size_t c = 0; c < rest; ++c) u[first * d + c] = u_rest[c];
    }
    if (kPointCells) store_point_cells(grad_x, u, weight, count, d);
  } else {
    for (; first + kTilePoints <= count; first += kTilePoints) {
      substitute_transposed_vectors<kUpper, kByReciprocal, kWidth, false, kPointCells>(
          u + first * d, kPointCells ? grad_x + first * d : nullptr, z + first * d,
          kPointCells ? weight + first : nullptr, kTilePoints, factor, reciprocal, d);
    }
    if (first == count) return;
    substitute_transposed_vectors<kUpper, kByReciprocal, kWidth, true, kPointCells>(
        u + first * d, kPointCells ? grad_x + first * d : nullptr, z + first * d,
        kPointCells ? weight + first : nullptr, count - first, factor, reciprocal, d);
  }
}

// The reciprocals of the diagonal, used where every one of them is a normal
// double (as in the value's substitution); otherwise the rows are divided.
template <bool kUpper, size_t kDimension, size_t kWidth, bool kPointCells>
void substitute_transposed_rows(double *u, double *grad_x, const double *z,
                                const double *weight, size_t count, const double *factor,
                                size_t dimension) {
  const size_t d = kDimension != 0 ? kDimension : dimension;
  double reciprocal[kDimension != 0 ? kDimension : kMaxSubstitutionDimension];
  bool normal = true;
  for (size_t a = 0; a < d; ++a) {
    reciprocal[a] = 1.0 / factor[a * (d + 1)];
    normal = normal && fabs(reciprocal[a]) >= DBL_MIN && fabs(reciprocal[a]) <= DBL_MAX;
  }
  if (normal) {
    substitute_transposed_tiles<kUpper, true, kDimension, kWidth, kPointCells>(
        u, grad_x, z, weight, count, factor, reciprocal, d);
  } else {
    substitute_transposed_tiles<kUpper, false, kDimension, kWidth, kPointCells>(
        u, grad_x, z, weight, count, factor, reciprocal, d);
  }
}

// substitute_transposed_rows with d fixed at compile time (kFixed, 1 <= d
// <= kMaxFixedDimension) or not (kMaxFixedDimension < d <=
// kMaxSubstitutionDimension), grad_x's rows formed unless grad_x is null,
// compiled for the baseline with two lanes to a vector and, below,
// for AVX2 with four (every call inlined into it; the fixed and the
// run-time d apart, so that neither's registers crowd the other's).
template <bool kUpper, size_t kWidth, bool kFixed>
void substitute_transposed_any_rows(double *u, double *grad_x, const double *z,
                                    const double *weight, size_t count, const double *factor,
                                    size_t d) {
  const auto rows = [&](auto dimension) {
    constexpr size_t kDimension = decltype(dimension)::value;
    if (grad_x == nullptr) {
      substitute_transposed_rows<kUpper, kDimension, kWidth, false>(u, grad_x, z, weight, count,
                                                                    factor, d);
    } else {
      substitute_transposed_rows<kUpper, kDimension, kWidth, true>(u, grad_x, z, weight, count,
                                                                   factor, d);
    }
  };
  if constexpr (kFixed) {
    logpdf::with_fixed_dimension(d, rows, [] {});
  } else {
    rows(std::integral_constant<size_t, 0>());
  }
}

template <bool kUpper, bool kFixed>
LOGPDF_AVX2_VARIANT void substitute_transposed_any_rows_avx2(
    double *u, double *grad_x, const double *z, const double *weight, size_t count,
    const double *factor, size_t d) {
  substitute_transposed_any_rows<kUpper, 4, kFixed>(u, grad_x, z, weight, count, factor, d);
}

template <bool kUpper, bool kFixed>
void substitute_transposed_on(double *u, double *grad_x, const double *z, const double *weight,
                              size_t count, const double *factor, size_t d,
                              logpdf::VectorUnit unit) {
  if (unit == logpdf::VectorUnit::kAvx2) {
    substitute_transposed_any_rows_avx2<kUpper, kFixed>(u, grad_x, z, weight, count, factor, d);
  } else {
    substitute_transposed_any_rows<kUpper, 2, kFixed>(u, grad_x, z, weight, count, factor, d);
  }
}

// substitute_transposed_on at the triangle code's form and d.
void substitute_transposed(double *u, double *grad_x, const double *z, const double *weight,
                           size_t count, const double *factor, size_t d, int uplo,
                           logpdf::VectorUnit unit) {
  const bool fixed = d <= static_cast<size_t>(logpdf::kMaxFixedDimension);
  if (uplo == CblasUpper && fixed) {
    substitute_transposed_on<true, true>(u, grad_x, z, weight, count, factor, d, unit);
  } else if (uplo == CblasUpper) {
    substitute_transposed_on<true, false>(u, grad_x, z, weight, count, factor, d, unit);
  } else if (fixed) {
    substitute_transposed_on<false, true>(u, grad_x, z, weight, count, factor, d, unit);
  } else {
    substitute_transposed_on<false, false>(u, grad_x, z, weight, count, factor, d, unit);
  }
}

// Points whose weights and rows of grad_x are formed at a time.
constexpr ptrdiff_t kWeightPoints = logpdf::SharedGradient::kPoints;

// For the count points from first: weight[i] = seed[first + i] (1 for a
// null seed), NaN where the value is not finite.  Whether some value is not
// finite.
bool point_weights(double *weight, const double *result, const double *seed, ptrdiff_t first,
                   ptrdiff_t count) {
  bool all_finite = true;
  for (ptrdiff_t i = 0; i < count; ++i) {
    const ptrdiff_t point = first + i;
    const bool finite = logpdf::is_finite(result[point]);
    all_finite = all_finite && finite;
    weight[i] = finite ? logpdf::seeded(seed, point, 1.0) : logpdf::kNaN;
  }
  return !all_finite;
}

// The batch twins where the code and d are solvable, block by block of the
// value batch's blocks while their rows are in cache: the values (the value
// batch's own block calls, so its bits), u, grad_x's rows and the shared
// sums, all of them at d <= kMaxFixedDimension (FixedSharedSums) and the
// first SharedGradient::kChunk cells above, the further cells afterwards
// from the rows of z and u in work.
void mult_normal_n_grad_blocks(double *result, ptrdiff_t n, const double *x,
                               ptrdiff_t ldx, const double *mu, const double *factor,
                               int d, int uplo, double *work, const double *seed,
                               double *grad_x, const logpdf::SharedGradient &shared,
                               double *grad_mu, double *grad_factor) {
  const size_t m = static_cast<size_t>(d);
  double *z = work, *u = work + static_cast<size_t>(n) * m;
  const ptrdiff_t block = logpdf::mult_normal_block_points(d);
  const bool fixed = d <= logpdf::kMaxFixedDimension;
  logpdf::BlockSharedSums sums(shared);
  bool any_not_finite = false;
  for (ptrdiff_t first = 0; first < n; first += block) {
    const ptrdiff_t count = n - first < block ? n - first : block;
    const size_t offset = static_cast<size_t>(first) * m;
    logpdf::mult_normal_logpdf_block(result + first, count, x + first * ldx, ldx, mu, factor,
                                     d, uplo, z + offset);
    // At a fixed d the block's rows of u at once, grad_x's from them
    // (quicker there than from the substitution's tiles); otherwise with
    // grad_x's, as many at a time as the weights take.
    if (fixed) logpdf::solve_transposed_rows(u + offset, z + offset, count, factor, d, uplo);
    for (ptrdiff_t start = first; start < first + count; start += kWeightPoints) {
      const ptrdiff_t points =
          first + count - start < kWeightPoints ? first + count - start : kWeightPoints;
      const size_t rows = static_cast<size_t>(start) * m;
      double *const point_cells = grad_x == nullptr ? nullptr : grad_x + rows;
      double weight[kWeightPoints];
      any_not_finite = point_weights(weight, result, seed, start, points) || any_not_finite;
      if (fixed) {
        store_point_cells(point_cells, u + rows, weight, static_cast<size_t>(points), m);
      } else {
        logpdf::solve_transposed_rows(u + rows, point_cells, z + rows, weight, points, factor, d,
                                      uplo);
      }
      sums.add(z + rows, u + rows, weight, points);
    }
  }
  sums.store(
      n, z, u,
      [result, seed](ptrdiff_t i) {
        return logpdf::is_finite(result[i]) ? logpdf::seeded(seed, i, 1.0) : logpdf::kNaN;
      },
      grad_mu, grad_factor, any_not_finite);
}

// The batch twins; mu null for the zero mean.
void mult_normal_n_grad(double *result, ptrdiff_t n, const double *x,
                        ptrdiff_t ldx, const double *mu, const double *factor,
                        int d, int uplo, double *work, const double *seed,
                        double *grad_x, double *grad_mu, double *grad_factor) {
  if (n <= 0) return;
  if (logpdf::mult_normal_solvable(d, uplo)) {
    const logpdf::SharedGradient shared{factor, d, uplo, grad_mu != nullptr,
                                        grad_factor != nullptr};
    mult_normal_n_grad_blocks(result, n, x, ldx, mu, factor, d, uplo, work, seed, grad_x,
                              shared, grad_mu, grad_factor);
    return;
  }
  if (mu == nullptr) {
    comp_mult_normal_zero_mean_logpdf_n(result, n, x, ldx, factor, d, uplo, work);
  } else {
    comp_mult_normal_logpdf_n(result, n, x, ldx, mu, factor, d, uplo, work);
  }
  const size_t m = d > 0 ? static_cast<size_t>(d) : 0;
  const size_t points = static_cast<size_t>(n);
  logpdf::set_nan(grad_x, static_cast<ptrdiff_t>(points * m));
  logpdf::set_nan(grad_mu, static_cast<ptrdiff_t>(m));
  logpdf::set_nan(grad_factor, static_cast<ptrdiff_t>(m * m));
  logpdf::set_nan(work + points * m, static_cast<ptrdiff_t>(points * m));  // no u
}

// The per-point twins; mu null for the zero mean.
void mult_normal_grad(double *result, double *grad_x, double *grad_mu,
                      double *grad_factor, const double *x, const double *mu,
                      const double *factor, int d, int uplo, double *work) {
  const double value = mu == nullptr
                           ? logpdf::mult_normal_zero_mean_logpdf(x, factor, d, uplo, work)
                           : logpdf::mult_normal_logpdf(x, mu, factor, d, uplo, work);
  *result = value;
  const size_t m = d > 0 ? static_cast<size_t>(d) : 0;
  if (!logpdf::is_finite(value)) {
    logpdf::set_nan(grad_x, static_cast<ptrdiff_t>(m));
    logpdf::set_nan(grad_mu, static_cast<ptrdiff_t>(m));
    logpdf::set_nan(grad_factor, static_cast<ptrdiff_t>(m * m));
    logpdf::set_nan(work + m, static_cast<ptrdiff_t>(m));  // no u
    return;
  }
  logpdf::solve_transposed(factor, d, uplo, work);
  const double *u = work + m;
  for (size_t a = 0; a < m; ++a) {
    if (grad_x != nullptr) grad_x[a] = -u[a];
    if (grad_mu != nullptr) grad_mu[a] = u[a];
  }
  if (grad_factor != nullptr) {
    logpdf::store_factor_gradient(grad_factor, factor, d, uplo, work, u);
  }
}

}  // namespace

namespace logpdf {

void solve_transposed(const double *factor, int d, int uplo, double *work) {
  const size_t m = static_cast<size_t>(d);
  for (size_t a = 0; a < m; ++a) work[m + a] = work[a];
  cblas_dtrsv(CblasRowMajor, static_cast<CBLAS_UPLO>(uplo), logpdf::transposed_form_transpose(uplo),
              CblasNonUnit, d, factor, d, work + m, 1);
}

void store_factor_gradient(double *grad_factor, const double *factor, int d,
                           int uplo, const double *z, const double *u) {
  const size_t m = static_cast<size_t>(d);
  for (size_t a = 0; a < m; ++a) {
    for (size_t b = 0; b < m; ++b) {
      // Lower form: element (a, b) for b <= a; upper: its transpose.
      const size_t row = uplo == CblasUpper ? b : a, column = uplo == CblasUpper ? a : b;
      grad_factor[a * m + b] = column <= row ? u[row] * z[column] : 0.0;
    }
    grad_factor[a * (m + 1)] = u[a] * z[a] - 1.0 / factor[a * (m + 1)];
  }
}

VectorUnit usable_vector_unit() {
  // 0 until the first call has checked, then 1 + the unit; every caller
  // stores the same value, atomically, so the cache is race-free.  The
  // check itself takes microseconds in a virtual machine (cpuid traps).
  static int checked_unit = 0;
  const int known = __atomic_load_n(&checked_unit, __ATOMIC_RELAXED);
  if (known != 0) return static_cast<VectorUnit>(known - 1);
  bool avx2 = false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_OSXSAVE) && (ecx & bit_AVX)) {
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    // The XMM and YMM register states, bits 1 and 2 of XCR0.
    const bool saved = (xcr0_low & 0x6) == 0x6;
    avx2 = saved && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2);
  }
#endif
  const VectorUnit unit = avx2 ? VectorUnit::kAvx2 : VectorUnit::kBaseline;
  __atomic_store_n(&checked_unit, static_cast<int>(unit) + 1, __ATOMIC_RELAXED);
  return unit;
}

void solve_transposed_rows(double *u, const double *z, ptrdiff_t count,
                           const double *factor, int d, int uplo, VectorUnit unit) {
  solve_transposed_rows(u, nullptr, z, nullptr, count, factor, d, uplo, unit);
}

void solve_transposed_rows(double *u, double *grad_x, const double *z, const double *weight,
                           ptrdiff_t count, const double *factor, int d, int uplo,
                           VectorUnit unit) {
  const size_t m = static_cast<size_t>(d);
  const size_t rows = static_cast<size_t>(count);
  if (m <= kMaxSubstitutionDimension) {
    substitute_transposed(u, grad_x, z, weight, rows, factor, m, uplo, unit);
    return;
  }
  for (size_t i = 0; i < rows * m; ++i) u[i] = z[i];
  // Rows: u_i^T F = z_i^T, F the lower form.
  cblas_dtrsm(CblasRowMajor, CblasRight, static_cast<CBLAS_UPLO>(uplo),
              lower_form_transpose(uplo), CblasNonUnit, static_cast<int>(count), d, 1.0,
              factor, d, u, d);
  store_point_cells(grad_x, u, weight, rows, m);
}

size_t SharedGradient::cells() const {
  const size_t m = d > 0 ? static_cast<size_t>(d) : 0;
  return (with_mean ? m : 0) + (with_factor ? m * (m + 1) / 2 : 0);
}

namespace {

// Calls segment(row, begin, end, cell) for the pieces of the cells
// [first, last) that lie in one row: row -1 is the mean's (columns begin ..
// end-1), row a >= 0 the lower form's row a; cell is the first one's index.
template <typename Segment>
void for_each_segment(const SharedGradient &shared, size_t first, size_t last,
                      Segment segment) {
  const size_t m = static_cast<size_t>(shared.d);
  size_t row_start = 0;  // index of the current row's first cell
  const size_t rows = m + 1;
  for (size_t r = shared.with_mean ? 0 : 1; r < rows && row_start < last; ++r) {
    if (r >= 1 && !shared.with_factor) break;
    const size_t length = r == 0 ? m : r;  // row a = r - 1 has a + 1 cells
    const size_t begin = first > row_start ? first - row_start : 0;
    const size_t end = last - row_start < length ? last - row_start : length;
    if (begin < end) segment(static_cast<ptrdiff_t>(r) - 1, begin, end, row_start + begin);
    row_start += length;
  }
}

// Vectors of kWidth cells that length cells take; those of the mean's d
// cells, and the first vector of the factor's row a (row b has b + 1 cells).
constexpr size_t vectors_of(size_t length, size_t width) { return (length + width - 1) / width; }
constexpr size_t mean_vectors(size_t d, size_t width) { return vectors_of(d, width); }
constexpr size_t row_vectors_before(size_t a, size_t width) {
  size_t vectors = 0;
  for (size_t b = 0; b < a; ++b) vectors += vectors_of(b + 1, width);
  return vectors;
}

// cells = the cells p[0 .. valid-1], the last one repeated past valid:
// those lanes are never stored, and filling them from a cell already read
// needs no zeroed lanes (see load_cells).
template <size_t kWidth>
inline void load_partial_cells(Cells<kWidth> &cells, const double *p, size_t valid) {
  double lanes[kWidth];
  for (size_t g = 0; g < kWidth; ++g) lanes[g] = p[g < valid ? g : valid - 1];
  __builtin_memcpy(&cells, lanes, sizeof cells);
}

// cells = cells q .. q + kWidth - 1 of a row of kLength cells, the row's
// last cell repeated past its end: those lanes are never stored, and
// filling them from registers already loaded needs no zeroed lanes (which
// AVX2 code forms with a form of vmovq that valgrind 3.19 cannot decode).
template <size_t kLength, size_t kWidth>
void load_cells(Cells<kWidth> &cells, const double *row, size_t q) {
  for (size_t g = 0; g < kWidth; ++g) cells[g] = row[q + g < kLength ? q + g : kLength - 1];
}

// The terms of kVectors consecutive vectors of a row piece's cells at the
// count points, point after point (points of weight 0 passed over), added
// to their sums, which stay in registers meanwhile.  y is the group's first
// cell in point 0's row of u (kMean: the mean's terms w u_b) or of z (the
// factor's w (u_a z_b), u_a at ua), rows d apart.  The last vector holds
// kValid cells, the last one repeated in its other lanes (never stored),
// and its terms are w (u_a y - diagonal): diagonal holds 1 / f_aa in the
// lane of the diagonal cell (a, a) where the group ends its row, 0 in the
// others, and subtracting 0 leaves every term as it is.
template <size_t kWidth, size_t kVectors, size_t kValid, bool kMean>
void add_piece_group(double *sum, double *compensation, const double *y, const double *ua,
                     size_t d, const Cells<kWidth> &diagonal, const double *weight,
                     size_t count) {
  constexpr size_t length = (kVectors - 1) * kWidth + kValid;
  constexpr size_t last = kVectors - 1;
  Cells<kWidth> s[kVectors], c[kVectors];
  for (size_t q = 0; q < kVectors; ++q) {
    load_partial_cells<kWidth>(s[q], sum + q * kWidth, q < last ? kWidth : kValid);
    load_partial_cells<kWidth>(c[q], compensation + q * kWidth, q < last ? kWidth : kValid);
  }
  for (size_t i = 0; i < count; ++i) {
    if (weight[i] == 0.0) continue;
    const double w = weight[i], *yi = y + i * d;
    const double u_a = kMean ? 0.0 : ua[i * d];
    for (size_t q = 0; q < kVectors; ++q) {
      Cells<kWidth> yq;
      if (q < last || kValid == kWidth) {
        __builtin_memcpy(&yq, yi + q * kWidth, sizeof yq);
      } else {
        load_cells<length, kWidth>(yq, yi, q * kWidth);
      }
      const Cells<kWidth> term =
          kMean ? w * yq : (q < last ? w * (u_a * yq) : w * (u_a * yq - diagonal));
      add_compensated(s[q], c[q], term);
    }
  }
  for (size_t q = 0; q < kVectors; ++q) {
    for (size_t g = 0; g < (q < last ? kWidth : kValid); ++g) {
      sum[q * kWidth + g] = s[q][g];
      compensation[q * kWidth + g] = c[q][g];
    }
  }
}

// Vectors of a row piece whose sums are held in registers at once.
constexpr size_t kPieceGroup = 6;

// The piece's last group, of kVectors .. kPieceGroup vectors (kVectors
// counting up from 1 to the one asked for), its last vector holding kValid
// .. kWidth cells likewise.
template <size_t kWidth, bool kMean, size_t kVectors = 1, size_t kValid = 1>
void add_last_piece_group(double *sum, double *compensation, const double *y, const double *ua,
                          size_t d, size_t vectors, size_t last_valid,
                          const Cells<kWidth> &diagonal, const double *weight, size_t count) {
  if constexpr (kVectors < kPieceGroup) {
    if (vectors != kVectors) {
      add_last_piece_group<kWidth, kMean, kVectors + 1, kValid>(
          sum, compensation, y, ua, d, vectors, last_valid, diagonal, weight, count);
      return;
    }
  }
  if constexpr (kValid < kWidth) {
    if (last_valid != kValid) {
      add_last_piece_group<kWidth, kMean, kVectors, kValid + 1>(
          sum, compensation, y, ua, d, vectors, last_valid, diagonal, weight, count);
      return;
    }
  }
  add_piece_group<kWidth, kVectors, kValid, kMean>(sum, compensation, y, ua, d, diagonal, weight,
                                                   count);
}

// The terms of a row piece's length >= 1 cells at the count points (as
// add_piece_group; with_diagonal: its last cell is the diagonal, whose
// terms subtract reciprocal = 1 / f_aa), in groups of kPieceGroup vectors,
// kWidth cells each, a last vector partial where the cells do not fill it.
template <size_t kWidth, bool kMean>
void add_piece_terms(double *sum, double *compensation, const double *y, const double *ua,
                     size_t d, size_t length, bool with_diagonal, double reciprocal,
                     const double *weight, size_t count) {
  const size_t vectors = vectors_of(length, kWidth);
  const size_t last_valid = length - (vectors - 1) * kWidth;
  const Cells<kWidth> none = {};
  size_t q = 0;
  for (; vectors - q > kPieceGroup; q += kPieceGroup) {
    add_piece_group<kWidth, kPieceGroup, kWidth, kMean>(sum + q * kWidth,
                                                        compensation + q * kWidth,
                                                        y + q * kWidth, ua, d, none, weight,
                                                        count);
  }
  Cells<kWidth> diagonal = {};
  if (with_diagonal) diagonal[last_valid - 1] = reciprocal;
  add_last_piece_group<kWidth, kMean>(sum + q * kWidth, compensation + q * kWidth,
                                      y + q * kWidth, ua, d, vectors - q, last_valid, diagonal,
                                      weight, count);
}

// SharedGradient::add with kWidth cells to a vector operation, compiled for
// the baseline with two and, below, for AVX2 with four (every call inlined
// into it).  reciprocal[k] is 1 / f_aa of the k-th row piece the cells meet.
// Piece by piece of the cells, each piece's sums over all the points: the
// pieces' cells are independent, and each cell's terms still go in index
// order.
template <size_t kWidth>
void add_shared_terms(const SharedGradient &shared, SharedGradient::Sums &sums, size_t first,
                      size_t last, const double *reciprocal, const double *z, const double *u,
                      const double *weight, size_t count) {
  const size_t m = static_cast<size_t>(shared.d);
  size_t piece = 0;
  for_each_segment(shared, first, last, [&](ptrdiff_t row, size_t begin, size_t end, size_t cell) {
    double *sum = sums.sum + (cell - first), *compensation = sums.compensation + (cell - first);
    if (row < 0) {
      add_piece_terms<kWidth, true>(sum, compensation, u + begin, u, m, end - begin, false, 0.0,
                                    weight, count);
    } else {
      // Cells (a, begin .. end-1), the diagonal (a, a) last when end = a + 1.
      const size_t a = static_cast<size_t>(row);
      add_piece_terms<kWidth, false>(sum, compensation, z + begin, u + a, m, end - begin,
                                     end == a + 1, reciprocal[piece], weight, count);
    }
    ++piece;
  });
}

LOGPDF_AVX2_VARIANT void add_shared_terms_avx2(const SharedGradient &shared,
                                               SharedGradient::Sums &sums, size_t first,
                                               size_t last, const double *reciprocal,
                                               const double *z, const double *u,
                                               const double *weight, size_t count) {
  add_shared_terms<4>(shared, sums, first, last, reciprocal, z, u, weight, count);
}

}  // namespace

void SharedGradient::add(Sums &sums, size_t first, size_t last, const double *z,
                         const double *u, const double *weight, ptrdiff_t count,
                         VectorUnit unit) const {
  const size_t m = static_cast<size_t>(d);
  // The reciprocal diagonal of each row the cells meet, once per block.
  double reciprocal[SharedGradient::kChunk + 1];
  size_t pieces = 0;
  for_each_segment(*this, first, last, [&](ptrdiff_t row, size_t, size_t, size_t) {
    reciprocal[pieces++] = row < 0 ? 0.0 : 1.0 / factor[static_cast<size_t>(row) * (m + 1)];
  });
  const size_t points = static_cast<size_t>(count);
  if (unit == VectorUnit::kAvx2) {
    add_shared_terms_avx2(*this, sums, first, last, reciprocal, z, u, weight, points);
  } else {
    add_shared_terms<2>(*this, sums, first, last, reciprocal, z, u, weight, points);
  }
}

void SharedGradient::store(double *grad_mean, double *grad_factor, const Sums &sums,
                           size_t first, size_t last, bool nan_elsewhere) const {
  const size_t m = static_cast<size_t>(d);
  for_each_segment(*this, first, last, [&](ptrdiff_t row, size_t begin, size_t end, size_t cell) {
    for (size_t b = begin; b < end; ++b) {
      const size_t c = cell - first + (b - begin);
      const double total = CompensatedSum{sums.sum[c], sums.compensation[c]}.total();
      if (row < 0) {
        grad_mean[b] = total;
      } else {
        grad_factor[logpdf::lower_form_index(uplo, static_cast<size_t>(row), b, m)] = total;
      }
    }
  });
  if (last != cells() || !with_factor) return;
  const double elsewhere = nan_elsewhere ? kNaN : 0.0;
  for (size_t a = 0; a < m; ++a) {
    for (size_t b = a + 1; b < m; ++b) grad_factor[logpdf::lower_form_index(uplo, a, b, m)] = elsewhere;
  }
}

namespace {

// Point i's terms of one row of the cells, as SharedGradient::add forms
// them, added to the row's vectors of sums s and c: row kRow = d is the
// mean's, terms w u_b; row a < d the factor's lower-form row a, terms
// w (u_a z_b) for b < a and w (u_a z_a - 1 / f_aa) on the diagonal, 1 /
// f_aa from the row's diagonal vector (null for the mean's row).
template <size_t kDimension, size_t kRow, size_t kWidth>
inline void add_row_terms(Cells<kWidth> *s, Cells<kWidth> *c, const Cells<kWidth> *diagonal,
                          const double *zi, const double *ui, double w) {
  constexpr size_t d = kDimension;
  constexpr bool kMean = kRow == d;
  constexpr size_t length = kMean ? d : kRow + 1, vectors = vectors_of(length, kWidth);
  const double *row = kMean ? ui : zi;
  const double ua = ui[kMean ? 0 : kRow];
  for (size_t q = 0; q < vectors; ++q) {
    Cells<kWidth> y;
    load_cells<length, kWidth>(y, row, kWidth * q);
    const Cells<kWidth> term =
        kMean ? w * y : (q + 1 < vectors ? w * (ua * y) : w * (ua * y - *diagonal));
    logpdf::add_compensated(s[q], c[q], term);
  }
}

// kVectors vectors of sums copied into registers, add_point(s, c, i) for
// each of the count points of nonzero weight, and the sums copied back.
template <size_t kVectors, size_t kWidth, typename AddPoint>
void add_points_in_registers(Cells<kWidth> *sum, Cells<kWidth> *compensation,
                             const double *weight, size_t count, AddPoint add_point) {
  Cells<kWidth> s[kVectors], c[kVectors];
  for (size_t q = 0; q < kVectors; ++q) {
    s[q] = sum[q];
    c[q] = compensation[q];
  }
  for (size_t i = 0; i < count; ++i) {
    if (weight[i] != 0.0) add_point(s, c, i);
  }
  for (size_t q = 0; q < kVectors; ++q) {
    sum[q] = s[q];
    compensation[q] = c[q];
  }
}

// Largest number of vectors whose sums are held in registers all at once.
constexpr size_t kVectorsTogether = 6;

// The rows of the cells by position p: the mean's at 0 (row kRow = d of
// add_row_terms), then the factor's row p - 1; position p's first vector,
// and the end of a pass over the points from position begin: as many rows
// before end as kVectorsTogether vectors hold, at least one.
constexpr size_t row_at(size_t p, size_t d) { return p == 0 ? d : p - 1; }
constexpr size_t first_vector_at(size_t p, size_t d, size_t width) {
  return p == 0 ? 0 : mean_vectors(d, width) + row_vectors_before(p - 1, width);
}
constexpr size_t pass_end(size_t begin, size_t end, size_t d, size_t width) {
  size_t last = begin + 1;
  while (last < end &&
         first_vector_at(last + 1, d, width) - first_vector_at(begin, d, width) <= kVectorsTogether) {
    ++last;
  }
  return last;
}

// Point i's terms of the rows at positions kBegin + kOffsets, added to
// their sums s and c, which start at the vector of position kBegin.
template <size_t kDimension, size_t kWidth, size_t kBegin, size_t... kOffsets>
inline void add_pass_terms(std::index_sequence<kOffsets...>, Cells<kWidth> *s,
                           Cells<kWidth> *c, const Cells<kWidth> *diagonal, const double *zi,
                           const double *ui, double w) {
  constexpr size_t d = kDimension, first = first_vector_at(kBegin, d, kWidth);
  (add_row_terms<d, row_at(kBegin + kOffsets, d), kWidth>(
       s + first_vector_at(kBegin + kOffsets, d, kWidth) - first,
       c + first_vector_at(kBegin + kOffsets, d, kWidth) - first,
       kBegin + kOffsets == 0 ? nullptr : diagonal + (kBegin + kOffsets - 1), zi, ui, w),
   ...);
}

// The rows at positions kBegin .. kEnd - 1 for the count points, in passes
// over the points, each pass's sums held in registers while the points go
// by.
template <size_t kDimension, size_t kWidth, size_t kBegin, size_t kEnd>
void add_passes(Cells<kWidth> *sum, Cells<kWidth> *compensation, const Cells<kWidth> *diagonal,
                const double *z, const double *u, const double *weight, size_t count) {
  if constexpr (kBegin < kEnd) {
    constexpr size_t d = kDimension, split = pass_end(kBegin, kEnd, d, kWidth);
    constexpr size_t first = first_vector_at(kBegin, d, kWidth);
    add_points_in_registers<first_vector_at(split, d, kWidth) - first, kWidth>(
        sum + first, compensation + first, weight, count,
        [&](Cells<kWidth> *s, Cells<kWidth> *c, size_t i) {
          add_pass_terms<d, kWidth, kBegin>(std::make_index_sequence<split - kBegin>(), s, c,
                                            diagonal, z + i * d, u + i * d, weight[i]);
        });
    add_passes<d, kWidth, split, kEnd>(sum, compensation, diagonal, z, u, weight, count);
  }
}

// Every row the flags ask for: the mean's, then the factor's.
template <size_t kDimension, size_t kWidth>
void add_rows(bool with_mean, bool with_factor, Cells<kWidth> *sum, Cells<kWidth> *compensation,
              const Cells<kWidth> *diagonal, const double *z, const double *u,
              const double *weight, size_t count) {
  constexpr size_t d = kDimension;
  if (with_mean && with_factor) {
    add_passes<d, kWidth, 0, d + 1>(sum, compensation, diagonal, z, u, weight, count);
  } else if (with_mean) {
    add_passes<d, kWidth, 0, 1>(sum, compensation, diagonal, z, u, weight, count);
  } else if (with_factor) {
    add_passes<d, kWidth, 1, d + 1>(sum, compensation, diagonal, z, u, weight, count);
  }
}

// add_rows at the shared gradient's d, 1 <= d <= kMaxFixedDimension,
// compiled for the baseline with two cells to a vector and, below, for AVX2
// with four (every call inlined into it).
template <size_t kWidth>
void add_fixed_rows(const SharedGradient &shared, Cells<kWidth> *sum,
                    Cells<kWidth> *compensation, const Cells<kWidth> *diagonal,
                    const double *z, const double *u, const double *weight, size_t count) {
  with_fixed_dimension(
      static_cast<size_t>(shared.d),
      [&](auto dimension) {
        constexpr size_t d = decltype(dimension)::value;
        add_rows<d, kWidth>(shared.with_mean, shared.with_factor, sum, compensation, diagonal, z,
                            u, weight, count);
      },
      [] {});
}

LOGPDF_AVX2_VARIANT void add_fixed_rows_avx2(
    const SharedGradient &shared, Cells<4> *sum, Cells<4> *compensation,
    const Cells<4> *diagonal, const double *z, const double *u, const double *weight,
    size_t count) {
  add_fixed_rows<4>(shared, sum, compensation, diagonal, z, u, weight, count);
}

}  // namespace

FixedSharedSums::FixedSharedSums(const SharedGradient &shared, VectorUnit unit)
    : shared_(shared), unit_(unit) {
  const size_t m = static_cast<size_t>(shared.d);
  if (unit == VectorUnit::kAvx2) {
    for (size_t q = 0; q < kMaxQuadruples; ++q) {
      sum_.quadruples[q] = compensation_.quadruples[q] = Cells<4>{};
    }
    for (size_t a = 0; a < m; ++a) {
      diagonal_.quadruples[a] = Cells<4>{};
      diagonal_.quadruples[a][a % 4] = 1.0 / shared.factor[a * (m + 1)];
    }
  } else {
    for (size_t q = 0; q < kMaxPairs; ++q) sum_.pairs[q] = compensation_.pairs[q] = Cells<2>{};
    for (size_t a = 0; a < m; ++a) {
      diagonal_.pairs[a] = Cells<2>{};
      diagonal_.pairs[a][a % 2] = 1.0 / shared.factor[a * (m + 1)];
    }
  }
}

void FixedSharedSums::add(const double *z, const double *u, const double *weight,
                          ptrdiff_t count) {
  const size_t points = static_cast<size_t>(count);
  if (unit_ == VectorUnit::kAvx2) {
    add_fixed_rows_avx2(shared_, sum_.quadruples, compensation_.quadruples,
                        diagonal_.quadruples, z, u, weight, points);
  } else {
    add_fixed_rows<2>(shared_, sum_.pairs, compensation_.pairs, diagonal_.pairs, z, u, weight,
                      points);
  }
}

void FixedSharedSums::store(double *grad_mean, double *grad_factor, bool nan_elsewhere) const {
  const size_t m = static_cast<size_t>(shared_.d);
  const size_t width = unit_ == VectorUnit::kAvx2 ? 4 : 2;
  // Cell c of the vectors from first: Neumaier's total, as CompensatedSum::total.
  const auto total = [&](size_t first, size_t c) {
    const size_t q = first + c / width, g = c % width;
    const CompensatedSum cell =
        unit_ == VectorUnit::kAvx2
            ? CompensatedSum{sum_.quadruples[q][g], compensation_.quadruples[q][g]}
            : CompensatedSum{sum_.pairs[q][g], compensation_.pairs[q][g]};
    return cell.total();
  };
  if (shared_.with_mean) {
    for (size_t b = 0; b < m; ++b) grad_mean[b] = total(0, b);
  }
  if (!shared_.with_factor) return;
  const size_t first_factor_vector = mean_vectors(m, width);
  for (size_t a = 0; a < m; ++a) {
    for (size_t b = 0; b < m; ++b) {
      grad_factor[lower_form_index(shared_.uplo, a, b, m)] =
          b <= a ? total(first_factor_vector + row_vectors_before(a, width), b)
                 : (nan_elsewhere ? kNaN : 0.0);
    }
  }
}

BlockSharedSums::BlockSharedSums(const SharedGradient &shared)
    : shared_(shared),
      fixed_(shared.d <= kMaxFixedDimension),
      first_last_(shared.cells() < SharedGradient::kChunk ? shared.cells()
                                                         : SharedGradient::kChunk),
      fixed_sums_(fixed_ ? FixedSharedSums(shared) : FixedSharedSums()) {
  // Only the cells summed on the way are read; at a fixed d none.
  if (fixed_) return;
  for (size_t c = 0; c < first_last_; ++c) sums_.sum[c] = sums_.compensation[c] = 0.0;
}

void BlockSharedSums::add(const double *z, const double *u, const double *weight,
                          ptrdiff_t count) {
  if (fixed_) {
    fixed_sums_.add(z, u, weight, count);
  } else {
    shared_.add(sums_, 0, first_last_, z, u, weight, count);
  }
}

}  // namespace logpdf

extern "C" {

void comp_mult_normal_zero_mean_logpdf_grad(double *result, double *grad_x,
                                            double *grad_factor, const double *x,
                                            const double *factor, int d, int uplo,
                                            double *work) {
  mult_normal_grad(result, grad_x, nullptr, grad_factor, x, nullptr, factor, d, uplo, work);
}

void comp_mult_normal_logpdf_grad(double *result, double *grad_x, double *grad_mu,
                                  double *grad_factor, const double *x, const double *mu,
                                  const double *factor, int d, int uplo, double *work) {
  mult_normal_grad(result, grad_x, grad_mu, grad_factor, x, mu, factor, d, uplo, work);
}

void comp_mult_normal_zero_mean_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                                              ptrdiff_t ldx, const double *factor, int d,
                                              int uplo, double *work, const double *seed,
                                              double *grad_x, double *grad_factor) {
  mult_normal_n_grad(result, n, x, ldx, nullptr, factor, d, uplo, work, seed, grad_x,
                     nullptr, grad_factor);
}

void comp_mult_normal_logpdf_n_grad(double *result, ptrdiff_t n, const double *x,
                                    ptrdiff_t ldx, const double *mu, const double *factor,
                                    int d, int uplo, double *work, const double *seed,
                                    double *grad_x, double *grad_mu, double *grad_factor) {
  mult_normal_n_grad(result, n, x, ldx, mu, factor, d, uplo, work, seed, grad_x, grad_mu,
                     grad_factor);
}

}  // extern "C"
