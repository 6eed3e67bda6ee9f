// Wishart and inverse-Wishart log-densities: the documented order of
// operations bit for bit where the solve is exact, true values elsewhere and
// at huge nu, the solved matrix left in work, and one cblas_dtrsm per call.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "float_checks.h"
#include "law_calls.h"
#include "logpdf.h"
#include "reference/wishart_cases.h"

// Counts the library's BLAS calls: these definitions come first in the
// process, so the library's undefined cblas symbols bind to them; they pass
// each call on to the CBLAS linked after them.  (The CBLAS enumerations are
// ints in the calling convention.)  The linker records the CBLAS as needed
// only for a symbol taken from it, hence the reference to cblas_dscal.
extern "C" void cblas_dscal(int n, double alpha, double *x, int incx);

namespace {
int dtrsm_calls = 0;
int dtrsv_calls = 0;
void (*const volatile keep_cblas_needed)(int, double, double *, int) = cblas_dscal;
}  // namespace

extern "C" void cblas_dtrsm(int layout, int side, int uplo, int trans, int diag, int m, int n,
                            double alpha, const double *a, int lda, double *b, int ldb) {
  using Dtrsm = decltype(&cblas_dtrsm);
  static const Dtrsm next = reinterpret_cast<Dtrsm>(dlsym(RTLD_NEXT, "cblas_dtrsm"));
  ++dtrsm_calls;
  next(layout, side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb);
}

extern "C" void cblas_dtrsv(int layout, int uplo, int trans, int diag, int n, const double *a,
                            int lda, double *x, int incx) {
  using Dtrsv = decltype(&cblas_dtrsv);
  static const Dtrsv next = reinterpret_cast<Dtrsv>(dlsym(RTLD_NEXT, "cblas_dtrsv"));
  ++dtrsv_calls;
  next(layout, uplo, trans, diag, n, a, lda, x, incx);
}

// Notes memmove calls given a null pointer, which the C library leaves
// undefined even for a count of 0.  Sanitizer runtimes bring their own
// memmove and check it there, so this one is left out under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOGPDF_TEST_MEMMOVE 0
#else
#define LOGPDF_TEST_MEMMOVE 1
namespace {
int null_memmoves = 0;
}  // namespace

extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void *memmove(
    void *destination, const void *source, size_t count) {
  // The C library declares both arguments non-null; read them through
  // volatile copies so that the test for null is not folded away.
  const void *volatile checked_destination = destination;
  const void *volatile checked_source = source;
  if (checked_destination == nullptr || checked_source == nullptr) ++null_memmoves;
  auto *to = static_cast<volatile unsigned char *>(destination);
  const auto *from = static_cast<const unsigned char *>(source);
  if (to < from) {
    for (size_t k = 0; k < count; ++k) to[k] = from[k];
  } else {
    for (size_t k = count; k > 0; --k) to[k - 1] = from[k - 1];
  }
  return destination;
}
#endif

namespace {

using logpdf_test::bit_identical;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using logpdf_test::Law;

const Law &law_of(bool inverse) {
  return inverse ? logpdf_test::kInvWishart : logpdf_test::kWishart;
}

// The per-point call of a Wishart law: reals nu; arrays the X factor and the
// scale factor; ints p and the two codes.
void wishart_call(const Law &law, double *result, const double *x_factor,
                  const double *scale_factor, double nu, int p, int x_uplo, int scale_uplo,
                  double *work) {
  const double *const factors[] = {x_factor, scale_factor};
  law.point(&nu, factors, {p, x_uplo, scale_uplo}, result, work);
}

// The factor as the library receives it for a triangle code: the lower form
// for code 122, its transpose for code 121.
std::vector<double> factor_for_code(const double *lower, int p, int uplo) {
  const size_t n = static_cast<size_t>(p);
  std::vector<double> f(lower, lower + n * n);
  if (uplo == LOGPDF_UPPER) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) f[i * n + j] = lower[j * n + i];
    }
  }
  return f;
}

struct Evaluation {
  double value;
  std::vector<double> work;
  int dtrsm_calls;
};

// One call with the factors given in lower form and passed with the codes,
// from work filled with NaN.
Evaluation evaluate(const Law &law, const double *a, const double *b, double nu, int p,
                    int x_uplo, int scale_uplo) {
  const std::vector<double> x_factor = factor_for_code(a, p, x_uplo);
  const std::vector<double> scale_factor = factor_for_code(b, p, scale_uplo);
  Evaluation e{kNaN, std::vector<double>(x_factor.size(), kNaN), 0};
  const int before = dtrsm_calls;
  wishart_call(law, &e.value, x_factor.data(), scale_factor.data(), nu, p, x_uplo, scale_uplo,
               e.work.data());
  e.dtrsm_calls = dtrsm_calls - before;
  return e;
}

constexpr int kCodes[] = {LOGPDF_LOWER, LOGPDF_UPPER};

// Within kWishartBound of the true value.
testing::AssertionResult near_true(double value, double expected) {
  return logpdf_test::near_value(value, expected, logpdf_test::kWishartBound);
}

// The factors' solve is exact, so W and the value are the same bits with any
// BLAS: the documented order's bits below the Bartlett threshold, the true
// value past it (where the order is the library's own); every pair of
// codes; one cblas_dtrsm and no cblas_dtrsv per call.
TEST(Wishart, ExactSolvesGiveTheDocumentedValuesAndW) {
  for (const auto &c : logpdf_reference::k_wishart_exact) {
    for (int x_uplo : kCodes) {
      for (int scale_uplo : kCodes) {
        SCOPED_TRACE(testing::Message() << law_of(c.inverse).name << " p=" << c.p << " nu="
                                        << c.nu << " codes " << x_uplo << ", " << scale_uplo);
        const int dtrsv_before = dtrsv_calls;
        const Evaluation e = evaluate(law_of(c.inverse), c.a, c.b, c.nu, c.p, x_uplo, scale_uplo);
        EXPECT_TRUE(c.bits ? bit_identical(e.value, c.value) : near_true(e.value, c.value));
        for (size_t k = 0; k < e.work.size(); ++k) {
          EXPECT_TRUE(bit_identical(e.work[k], c.w[k])) << "work[" << k << "]";
        }
        EXPECT_EQ(e.dtrsm_calls, 1);
        EXPECT_EQ(dtrsv_calls, dtrsv_before);
      }
    }
  }
}

// A zero of either sign above the copied factor's diagonal is a zero: past
// the Bartlett threshold (p = 2, nu = 40) W is still lower triangular with
// -0 there, and the value has the same bits as with +0.
TEST(Wishart, NegativeZeroAboveTheDiagonalIsZero) {
  const double identity[25] = {1.0, 0.0, 0.0, 1.0};
  for (bool inverse : {false, true}) {
    SCOPED_TRACE(law_of(inverse).name);
    const double positive[25] = {2.0, 0.0, 1.0, 2.0}, negative[25] = {2.0, -0.0, 1.0, 2.0};
    // The copied factor is X's for the Wishart, the scale's for the inverse.
    const Evaluation plus = evaluate(law_of(inverse), inverse ? identity : positive,
                                     inverse ? positive : identity, 40.0, 2, LOGPDF_LOWER,
                                     LOGPDF_LOWER);
    const Evaluation minus = evaluate(law_of(inverse), inverse ? identity : negative,
                                      inverse ? negative : identity, 40.0, 2, LOGPDF_LOWER,
                                      LOGPDF_LOWER);
    EXPECT_TRUE(bit_identical(minus.value, plus.value));
  }
}

// A non-zero entry beyond the copied factor's diagonal counts wherever it
// sits, below the Bartlett threshold and past it (which it rules out), in
// every row from p = 4 on, where the sum of squares stops each row at its
// diagonal once the whole triangle beyond it has tested zero.  The factor
// solved against is the identity, so W is the copied factor exactly, and
// an entry u = 2^10 beyond the diagonal takes u^2/2 = 2^19 off the value
// of the same matrix without it.  Everything else is the same arithmetic
// on values below 2^19 in magnitude, so the two values' difference is
// u^2/2 to within a few ulps of 2^19 (1e-10); 1e-6 relative leaves room
// for the direct sum's cancellation past the threshold (nu = p + 40, terms
// below 1e3, each within an ulp).  A row whose entries were passed over
// would leave the two values equal.
TEST(Wishart, AnEntryBeyondTheCopiedDiagonalCountsInEveryRow) {
  constexpr double kEntry = 1024.0;
  for (bool inverse : {false, true}) {
    for (int p : {4, 5, 8, 9}) {
      const size_t n = static_cast<size_t>(p);
      std::vector<double> identity(n * n, 0.0), copied(n * n, 0.0);
      for (size_t i = 0; i < n; ++i) {
        identity[i * n + i] = 1.0;
        for (size_t j = 0; j < i; ++j) copied[i * n + j] = 0.25 * static_cast<double>(i + j);
        copied[i * n + i] = 1.0 + 0.125 * static_cast<double>(i);
      }
      for (double nu : {p + 2.5, p + 40.0}) {
        for (size_t row = 0; row + 1 < n; ++row) {
          for (size_t column : {row + 1, n - 1}) {
            for (int uplo : kCodes) {
              SCOPED_TRACE(testing::Message() << law_of(inverse).name << " p=" << p << " nu=" << nu
                                              << " entry (" << row << ", " << column << ") code "
                                              << uplo);
              std::vector<double> with_entry = copied;
              with_entry[row * n + column] = kEntry;
              // The copied factor is X's for the Wishart, the scale's for the inverse.
              const auto value = [&](const std::vector<double> &factor) {
                return evaluate(law_of(inverse), inverse ? identity.data() : factor.data(),
                                inverse ? factor.data() : identity.data(), nu, p, uplo, uplo)
                    .value;
              };
              const double drop = value(copied) - value(with_entry);
              EXPECT_NEAR(drop, kEntry * kEntry / 2, 1e-6 * (kEntry * kEntry / 2));
            }
          }
        }
      }
    }
  }
}

TEST(Wishart, RandomFactorsMeetTheTrueValues) {
  for (const auto &c : logpdf_reference::k_wishart_near) {
    for (int x_uplo : kCodes) {
      for (int scale_uplo : kCodes) {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " nu=" << c.nu << " codes " << x_uplo
                                        << ", " << scale_uplo);
        EXPECT_TRUE(near_true(
            evaluate(logpdf_test::kWishart, c.a, c.b, c.nu, c.p, x_uplo, scale_uplo).value,
            c.wishart));
        EXPECT_TRUE(near_true(
            evaluate(logpdf_test::kInvWishart, c.a, c.b, c.nu, c.p, x_uplo, scale_uplo).value,
            c.inv_wishart));
      }
    }
  }
}

// check(e) for the case (law, p, nu, A and B in lower form) evaluated with
// every pair of triangle codes.
template <typename Case, typename Check>
void for_every_code_pair(const Case &c, Check check) {
  for (int x_uplo : kCodes) {
    for (int scale_uplo : kCodes) {
      SCOPED_TRACE(testing::Message() << law_of(c.inverse).name << " p=" << c.p << " nu=" << c.nu
                                      << " codes " << x_uplo << ", " << scale_uplo);
      check(evaluate(law_of(c.inverse), c.a, c.b, c.nu, c.p, x_uplo, scale_uplo));
    }
  }
}

// From the threshold up to nu = 1e300 near the mode, where the documented
// order loses digits (and its value is not what the library gives).
TEST(Wishart, HugeDegreesOfFreedomMeetTheTrueValues) {
  for (const auto &c : logpdf_reference::k_wishart_huge_dof) {
    for_every_code_pair(c, [&](const Evaluation &e) {
      EXPECT_TRUE(near_true(e.value, c.value));
      EXPECT_FALSE(bit_identical(e.value, c.direct));
      EXPECT_EQ(e.dtrsm_calls, 1);
    });
  }
}

// From nu = 2^1000 to the largest double, where the direct sum's terms and
// the Bartlett form's squares leave the double range: near the mode, far
// below it, with r_i^2 past the largest double and with the copied
// factor's other triangle not zero.
TEST(Wishart, DegreesOfFreedomUpToTheLargestDoubleMeetTheTrueValues) {
  for (const auto &c : logpdf_reference::k_wishart_beyond_range) {
    for_every_code_pair(c, [&](const Evaluation &e) { EXPECT_TRUE(near_true(e.value, c.value)); });
  }
}

TEST(Wishart, OneByOneIsTheGammaAndInverseGammaLaw) {
  // X = x and scale s as 1x1 factors sqrt(x), sqrt(s): the Wishart is the
  // gamma law with shape nu/2 and rate 1/(2s), the inverse Wishart the
  // inverse-gamma law with shape nu/2 and scale s/2; below and above the
  // large-shape forms.
  struct Case {
    double x, s, nu;
  };
  const Case cases[] = {{1.0, 1.0, 3.0}, {2.5, 0.75, 4.5}, {0.2, 3.0, 0.5},
                        {40.0, 0.01, 12.25}, {1.0, 1.0 / 300.0, 300.0}, {9e6, 1e-3, 1e4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " s=" << c.s << " nu=" << c.nu);
    const double x_factor = std::sqrt(c.x);
    const double scale_factor = std::sqrt(c.s);
    double work;
    double wishart = 0.0;
    double gamma = 0.0;
    comp_wishart_logpdf(&wishart, &x_factor, &scale_factor, c.nu, 1, LOGPDF_LOWER,
                        LOGPDF_LOWER, &work);
    comp_gamma_logpdf(&gamma, c.x, c.nu / 2, 1 / (2 * c.s));
    EXPECT_TRUE(near_true(wishart, gamma));

    double inv_wishart = 0.0;
    double inv_gamma = 0.0;
    comp_inv_wishart_logpdf(&inv_wishart, &x_factor, &scale_factor, c.nu, 1, LOGPDF_UPPER,
                            LOGPDF_UPPER, &work);
    comp_inv_gamma_logpdf(&inv_gamma, c.x, c.nu / 2, c.s / 2);
    EXPECT_TRUE(near_true(inv_wishart, inv_gamma));
  }
}

// An empty matrix may come as null pointers: with p < 1 nothing is read or
// written, for either triangle code, and no memmove sees the null pointers.
TEST(Wishart, EmptyMatrixReadsNothing) {
  for (const Law *law : {&logpdf_test::kWishart, &logpdf_test::kInvWishart}) {
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      SCOPED_TRACE(testing::Message() << law->name << ", code " << uplo);
      double value = 0.0;
#if LOGPDF_TEST_MEMMOVE
      const int before = null_memmoves;
#endif
      wishart_call(*law, &value, nullptr, nullptr, 3.0, 0, uplo, uplo, nullptr);
      EXPECT_TRUE(std::isnan(value));
#if LOGPDF_TEST_MEMMOVE
      EXPECT_EQ(null_memmoves, before);
#endif
    }
  }
}

}  // namespace
