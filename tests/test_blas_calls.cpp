// The CBLAS calls each multivariate entry point makes: this program defines
// cblas_dtrsv and cblas_dtrsm itself, so the library's references bind
// here; each definition counts the call and forwards it to the CBLAS that
// comes next in the search order.
#include <gtest/gtest.h>
#include <cblas.h>
#include <dlfcn.h>

#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "entry_point_calls.h"
#include "logpdf.h"
#include "stdout_capture.h"

namespace {

// The CBLAS definitions below add to these counters, and each measurement zeroes them just before
// its call, so a count belongs to one entry point call.
int trsv_calls = 0, trsm_calls = 0;

// RTLD_NEXT searches the objects after the one containing this call, which skips the definitions
// in this program; a plain lookup by name could find them again and recurse without end. The
// result is null when no later object defines the name.
template <typename Function>
Function next_definition(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void cblas_dtrsv(CBLAS_LAYOUT layout, CBLAS_UPLO uplo, CBLAS_TRANSPOSE trans, CBLAS_DIAG diag,
                 const int n, const double *a, const int lda, double *x,
                 const int incx) {
  using Trsv = void (*)(CBLAS_LAYOUT, CBLAS_UPLO, CBLAS_TRANSPOSE, CBLAS_DIAG, int,
                        const double *, int, double *, int);
  static const Trsv next = next_definition<Trsv>("cblas_dtrsv");
  ++trsv_calls;
  next(layout, uplo, trans, diag, n, a, lda, x, incx);
}

void cblas_dtrsm(CBLAS_LAYOUT layout, CBLAS_SIDE side, CBLAS_UPLO uplo, CBLAS_TRANSPOSE trans,
                 CBLAS_DIAG diag, const int m, const int n, const double alpha,
                 const double *a, const int lda, double *b, const int ldb) {
  using Trsm = void (*)(CBLAS_LAYOUT, CBLAS_SIDE, CBLAS_UPLO, CBLAS_TRANSPOSE, CBLAS_DIAG,
                        int, int, double, const double *, int, double *,
                        int);
  static const Trsm next = next_definition<Trsm>("cblas_dtrsm");
  ++trsm_calls;
  next(layout, side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb);
}

// Any other BLAS routine the library might reach for (level 1 to 3) is
// counted here and never forwarded: the entry points make no such call.
int other_calls = 0;
double cblas_ddot(const int, const double *, const int, const double *,
                  const int) { return ++other_calls, 0.0; }
double cblas_dnrm2(const int, const double *, const int) { return ++other_calls, 0.0; }
double cblas_dasum(const int, const double *, const int) { return ++other_calls, 0.0; }
void cblas_dcopy(const int, const double *, const int, double *, const int) {
  ++other_calls;
}
void cblas_daxpy(const int, const double, const double *, const int, double *,
                 const int) { ++other_calls; }
void cblas_dscal(const int, const double, double *, const int) { ++other_calls; }
void cblas_dtrmv(CBLAS_LAYOUT, CBLAS_UPLO, CBLAS_TRANSPOSE, CBLAS_DIAG, const int,
                 const double *, const int, double *, const int) { ++other_calls; }
void cblas_dgemv(CBLAS_LAYOUT, CBLAS_TRANSPOSE, const int, const int, const double,
                 const double *, const int, const double *, const int, const double,
                 double *, const int) { ++other_calls; }
void cblas_dgemm(CBLAS_LAYOUT, CBLAS_TRANSPOSE, CBLAS_TRANSPOSE, const int,
                 const int, const int, const double, const double *, const int,
                 const double *, const int, const double, double *, const int) {
  ++other_calls;
}
void cblas_dtrmm(CBLAS_LAYOUT, CBLAS_SIDE, CBLAS_UPLO, CBLAS_TRANSPOSE, CBLAS_DIAG,
                 const int, const int, const double, const double *, const int,
                 double *, const int) { ++other_calls; }

}  // extern "C"

namespace {

// One row drives four entry points: the normal with and without a mean, and the two mixtures.
struct Case {
  const char *name;
  // The triangle code is a plain int so that a row can hold an invalid one, such as 0 or 7.
  int d, uplo;
  std::size_t n;   // points; 0 for the per-point call
  // Counts for a single normal; the test multiplies them by K for the mixtures. By the 16384 / d
  // rule in the note below, a block at d = 20 holds up to 819 points, so 300 points still make one
  // dtrsm.
  int trsv, trsm;  // calls expected
};

// The normal at d = 8 per point; in batches at d = 3 and 8 (substitution,
// no BLAS) and at d = 20 (one dtrsm for one block), with a bad code and
// d = 0 (no BLAS).  The mixtures of K = 3 make K times as many.
const Case kCases[] = {
    {"per point", 8, LOGPDF_LOWER, 0, 1, 0},       {"per point, upper", 8, LOGPDF_UPPER, 0, 1, 0},
    {"per point, bad code", 8, 0, 0, 0, 0},         {"per point, d = 0", 0, LOGPDF_LOWER, 0, 0, 0},
    {"batch, d = 3", 3, LOGPDF_LOWER, 100, 0, 0},   {"batch, d = 8", 8, LOGPDF_UPPER, 100, 0, 0},
    {"batch, d = 20", 20, LOGPDF_LOWER, 1, 0, 1},   {"batch, d = 20, upper", 20, LOGPDF_UPPER, 300, 0, 1},
    {"batch, bad code", 20, 7, 10, 0, 0},           {"batch, d = 0", 0, LOGPDF_LOWER, 10, 0, 0},
    // The edge of the substitution, and at d = 600 one block of the least
    // block size, 32 points, although 16384 / d is 27.
    {"batch, d = 16", 16, LOGPDF_LOWER, 40, 0, 0},  {"batch, d = 17", 17, LOGPDF_UPPER, 40, 0, 1},
    {"batch, d = 600", 600, LOGPDF_LOWER, 32, 0, 1},
};

// Runs each row through the per-point or the batch entry points and compares the three counters
// with the expected triple.
TEST(BlasCalls, OneSolvePerPointOrPerBlockAndNoneWithoutAFactor) {
  // Checked first and with ASSERT, since the wrappers would otherwise jump through a null pointer.
  ASSERT_NE(next_definition<void *>("cblas_dtrsv"), nullptr);
  ASSERT_NE(next_definition<void *>("cblas_dtrsm"), nullptr);
  constexpr int k = 3;
  // A fixed seed gives the same inputs on each run.
  std::mt19937_64 random(6);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // At d = 0 the buffers are still sized for dimension 1, so the pointers are valid while c.d
    // itself is passed as 0. In the same way n = 0, the mark of the per-point call, still
    // allocates one point.
    const std::size_t m = c.d > 0 ? static_cast<std::size_t>(c.d) : 1;
    const std::size_t n = c.n > 0 ? c.n : 1;
    const std::vector<double> x = logpdf_test::random_vector(static_cast<int>(n * m), random);
    const std::vector<double> means = logpdf_test::random_vector(static_cast<int>(k * m), random);
    std::vector<double> factors;
    // Appends k factors one after another. The mixtures take all of them, while the normal is
    // given the same pointer without a component count.
    for (int j = 0; j < k; ++j) {
      factors = logpdf_test::joined(factors, logpdf_test::random_lower_factor(static_cast<int>(m), random));
    }
    const std::vector<double> w = {0.25, 0.25, 0.5};
    // The mixtures get n * k cells, room for a value per point and component, and work holds one
    // copy of the whole batch of points.
    std::vector<double> values(n), cells(n * k), work(n * m);
    const ptrdiff_t points = static_cast<ptrdiff_t>(n), ldx = static_cast<ptrdiff_t>(m);
    // Zeroes all three counters, runs the call under capture_stdout, and returns the counts in the
    // order dtrsv, dtrsm, others. Without the reset, the counts of earlier calls would add up.
    const auto calls_of = [&](auto call) {
      trsv_calls = trsm_calls = other_calls = 0;
      logpdf_test::capture_stdout(call);
      return std::vector<int>{trsv_calls, trsm_calls, other_calls};
    };
    // The trailing 0 demands that no other BLAS routine is called. A per-point row of {1, 0, 0}
    // becomes {3, 0, 0} for the mixtures.
    const std::vector<int> normal = {c.trsv, c.trsm, 0}, mixture = {k * c.trsv, k * c.trsm, 0};
    if (c.n == 0) {
      EXPECT_EQ(calls_of([&] {
        comp_mult_normal_logpdf(values.data(), x.data(), means.data(), factors.data(), c.d, c.uplo,
                                work.data());
      }), normal);
      EXPECT_EQ(calls_of([&] {
        comp_mult_normal_zero_mean_logpdf(values.data(), x.data(), factors.data(), c.d, c.uplo,
                                          work.data());
      }), normal);
      EXPECT_EQ(calls_of([&] {
        comp_mixt_mult_normal_logpdf(values.data(), x.data(), k, w.data(), means.data(),
                                     factors.data(), c.d, c.uplo, cells.data(), work.data());
      }), mixture);
      EXPECT_EQ(calls_of([&] {
        comp_mixt_zero_mean_mult_normal_logpdf(values.data(), x.data(), k, w.data(), factors.data(),
                                               c.d, c.uplo, cells.data(), work.data());
      }), mixture);
      // Per-point rows stop here; their batch counts are not what the row states.
      continue;
    }
    // The distance between points, ldx, equals the dimension, so the points are packed without
    // gaps.
    EXPECT_EQ(calls_of([&] {
      comp_mult_normal_logpdf_n(values.data(), points, x.data(), ldx, means.data(), factors.data(),
                                c.d, c.uplo, work.data());
    }), normal);
    EXPECT_EQ(calls_of([&] {
      comp_mult_normal_zero_mean_logpdf_n(values.data(), points, x.data(), ldx, factors.data(), c.d,
                                          c.uplo, work.data());
    }), normal);
    // One solve per component and block: 300 points at d = 20 with K = 3 must give 3 dtrsm calls,
    // not 900.
    EXPECT_EQ(calls_of([&] {
      comp_mixt_mult_normal_logpdf_n(values.data(), points, x.data(), ldx, k, w.data(),
                                     means.data(), factors.data(), c.d, c.uplo, cells.data(),
                                     work.data());
    }), mixture);
    EXPECT_EQ(calls_of([&] {
      comp_mixt_zero_mean_mult_normal_logpdf_n(values.data(), points, x.data(), ldx, k, w.data(),
                                               factors.data(), c.d, c.uplo, cells.data(),
                                               work.data());
    }), mixture);
  }
}

// The Wishart laws make one dtrsm when both triangle codes are good and
// p >= 1, whatever nu; none for a bad code or p < 1.  X = A A^T with
// A = [[2, 0], [1, 2]], the identity scale.
TEST(BlasCalls, WishartSolvesOnceOrNotAtAll) {
  constexpr int kLower = LOGPDF_LOWER, kUpper = LOGPDF_UPPER;
  // Both diagonals are non-zero, so the factors stay invertible whichever triangle a code selects.
  const double a[] = {2, 0, 1, 2}, identity[] = {1, 0, 0, 1};
  struct WishartCase {
    const char *name;
    double nu;
    int p, x_uplo, scale_uplo, trsm;
  };
  // The rows with nu at or below p - 1, or NaN, still expect one solve: the count depends on the
  // codes and p alone. Where p < 1 meets a bad code or a small nu, the expectation stays 0.
  const WishartCase cases[] = {
      {"valid", 5, 2, kLower, kUpper, 1},
      {"nu = p - 1", 1, 2, kLower, kLower, 1},
      {"nu = p - 1.5", 0.5, 2, kUpper, kLower, 1},
      {"nu NaN", std::numeric_limits<double>::quiet_NaN(), 2, kLower, kLower, 1},
      {"bad X code", 5, 2, 0, kLower, 0},
      {"bad scale code", 5, 2, kLower, 120, 0},
      {"both codes bad", 5, 2, 0, -1, 0},
      {"both codes bad, nu too small", 0.5, 2, 123, 0, 0},
      {"p = 0", 3, 0, kLower, kLower, 0},
      {"p = 0, nu = p - 1", -1, 0, kLower, kLower, 0},
      {"p = -2, nu = p - 3", -5, -2, kLower, kUpper, 0},
      {"p = -1, bad X code", 3, -1, 0, kLower, 0},
  };
  // The two entry points share one signature, so a single loop over function pointers covers both.
  for (const auto entry : {comp_wishart_logpdf, comp_inv_wishart_logpdf}) {
    for (const WishartCase &c : cases) {
      SCOPED_TRACE(testing::Message() << (entry == comp_wishart_logpdf ? "" : "inverse, ")
                                      << c.name);
      // Four doubles are p * p for the largest p in the table, 2.
      double value = 0.0, work[4] = {0, 0, 0, 0};
      trsv_calls = trsm_calls = 0;
      logpdf_test::capture_stdout(
          [&] { entry(&value, a, identity, c.nu, c.p, c.x_uplo, c.scale_uplo, work); });
      EXPECT_EQ(trsm_calls, c.trsm);
      // The solve has a matrix on the right-hand side; doing it column by column would show up
      // here as dtrsv calls.
      EXPECT_EQ(trsv_calls, 0);
    }
  }
}

}  // namespace

// The gradient twins: per point one more dtrsv than the value twin (two per
// mixture component) and for the Wishart pair one more dtrsm; in batches
// the value batch's calls (above d = 16 one dtrsm per block of the value
// batch: 300 points at d = 20, one; the mixtures' per component one per
// 256 rows of z solved again besides, 3 + 3 * 2) and, above d = 64, one
// dtrsm per block for u (d = 65: blocks of 252 points, two each); none for
// a bad code, d < 1 or p < 1.
TEST(BlasCalls, GradientTwinsSolveOnceMoreOrNotAtAll) {
  struct GradientCase {
    const char *law;
    int d, uplo;
    std::size_t n;  // points; 0 for the per-point call
    int trsv, trsm;
  };
  const GradientCase cases[] = {
      {"mult_normal", 8, LOGPDF_LOWER, 0, 2, 0},          {"mult_normal", 8, 0, 0, 0, 0},
      {"mult_normal_zero_mean", 0, LOGPDF_UPPER, 0, 0, 0}, {"mixt_mult_normal", 4, LOGPDF_UPPER, 0, 6, 0},
      {"mixt_zero_mean_mult_normal", 4, 7, 0, 0, 0},       {"wishart", 3, LOGPDF_LOWER, 0, 0, 2},
      {"inv_wishart", 3, LOGPDF_UPPER, 0, 0, 2},           {"wishart", 3, 0, 0, 0, 0},
      {"inv_wishart", 0, LOGPDF_LOWER, 0, 0, 0},           {"dirichlet", 3, 0, 0, 0, 0},
      {"mult_normal", 8, LOGPDF_UPPER, 300, 0, 0},         {"mult_normal", 20, LOGPDF_LOWER, 300, 0, 1},
      {"mult_normal", 65, LOGPDF_LOWER, 300, 0, 4},        {"mult_normal_zero_mean", 20, 0, 300, 0, 0},
      {"mixt_mult_normal", 3, LOGPDF_LOWER, 300, 0, 0},    {"mixt_zero_mean_mult_normal", 20, LOGPDF_UPPER, 300, 0, 9},
      {"dirichlet", 3, 0, 300, 0, 0},
  };
  std::mt19937_64 random(8);
  for (const GradientCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.law << ", d = " << c.d << ", code " << c.uplo
                                    << ", n = " << c.n);
    const logpdf_test::MultivariateLaw law{c.law, c.d, 3, c.uplo, c.uplo};
    std::vector<double> in = logpdf_test::random_vector(static_cast<int>(law.inputs()), random);
    for (double &v : in) v = 1.0 + 0.25 * v;
    const std::size_t n = c.n > 0 ? c.n : 1, m = law.m();
    const std::vector<double> points = logpdf_test::random_vector(static_cast<int>(n * m), random);
    std::vector<double> results(n), grad(std::max(law.inputs(), n * m)), shared(law.inputs()),
        work(2 * n * law.work() + 1), components(n * law.cells() + 1);
    trsv_calls = trsm_calls = other_calls = 0;
    logpdf_test::capture_stdout([&] {
      if (c.n == 0) {
        law.grad(in.data(), results.data(), grad.data(), work.data(), components.data());
      } else {
        law.batch_grad(in.data(), static_cast<std::ptrdiff_t>(n), points.data(), c.d, nullptr,
                       results.data(), grad.data(), shared.data(), work.data(), components.data());
      }
    });
    EXPECT_EQ((std::vector<int>{trsv_calls, trsm_calls, other_calls}),
              (std::vector<int>{c.trsv, c.trsm, 0}));
  }
}
