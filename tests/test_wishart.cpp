// Wishart and inverse-Wishart log-densities: the documented order of
// operations bit for bit where the solve is exact, true values elsewhere and
// at huge nu, the solved matrix left in work, one cblas_dtrsm per call, and
// the diagnostic reports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "float_checks.h"
#include "logpdf.h"
#include "reference/wishart_cases.h"
#include "report_sites.h"
#include "stdout_capture.h"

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
using logpdf_test::capture_stdout;
using logpdf_test::lines_of;
using logpdf_test::report_line;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using WishartEntryPoint = void (*)(double *, const double *, const double *,
                                   double, int, int, int, double *);

struct Law {
  const char *name;
  WishartEntryPoint logpdf;
};

const Law kWishart = {"wishart", comp_wishart_logpdf};
const Law kInvWishart = {"inv_wishart", comp_inv_wishart_logpdf};

const Law &law_of(bool inverse) { return inverse ? kInvWishart : kWishart; }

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
  law.logpdf(&e.value, x_factor.data(), scale_factor.data(), nu, p, x_uplo, scale_uplo,
             e.work.data());
  e.dtrsm_calls = dtrsm_calls - before;
  return e;
}

constexpr int kCodes[] = {LOGPDF_LOWER, LOGPDF_UPPER};

// The factors' solve is exact, so W and the value are the same bits with any
// BLAS; every pair of codes; one cblas_dtrsm and no cblas_dtrsv per call.
TEST(Wishart, ExactSolvesGiveTheDocumentedBitsAndW) {
  for (const auto &c : logpdf_reference::k_wishart_exact) {
    for (int x_uplo : kCodes) {
      for (int scale_uplo : kCodes) {
        SCOPED_TRACE(testing::Message() << law_of(c.inverse).name << " p=" << c.p << " nu="
                                        << c.nu << " codes " << x_uplo << ", " << scale_uplo);
        const int dtrsv_before = dtrsv_calls;
        const Evaluation e = evaluate(law_of(c.inverse), c.a, c.b, c.nu, c.p, x_uplo, scale_uplo);
        EXPECT_TRUE(bit_identical(e.value, c.value));
        for (size_t k = 0; k < e.work.size(); ++k) {
          EXPECT_TRUE(bit_identical(e.work[k], c.w[k])) << "work[" << k << "]";
        }
        EXPECT_EQ(e.dtrsm_calls, 1);
        EXPECT_EQ(dtrsv_calls, dtrsv_before);
      }
    }
  }
}

// Relative distance (of max(1, |true|)) to the true value; the worst
// measured is 9e-16.
constexpr double kNearTolerance = 2e-15;

testing::AssertionResult near_true(double value, double expected) {
  const double bound = kNearTolerance * std::fmax(1.0, std::fabs(expected));
  if (std::fabs(value - expected) <= bound) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::setprecision(17) << value << " vs " << expected;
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

TEST(Wishart, RandomFactorsMeetTheTrueValues) {
  for (const auto &c : logpdf_reference::k_wishart_near) {
    for (int x_uplo : kCodes) {
      for (int scale_uplo : kCodes) {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " nu=" << c.nu << " codes " << x_uplo
                                        << ", " << scale_uplo);
        EXPECT_TRUE(near_true(evaluate(kWishart, c.a, c.b, c.nu, c.p, x_uplo, scale_uplo).value,
                              c.wishart));
        EXPECT_TRUE(near_true(
            evaluate(kInvWishart, c.a, c.b, c.nu, c.p, x_uplo, scale_uplo).value, c.inv_wishart));
      }
    }
  }
}

// From the threshold up to nu = 1e300 near the mode, where the documented
// order loses digits (and its value is not what the library gives).
TEST(Wishart, HugeDegreesOfFreedomMeetTheTrueValues) {
  for (const auto &c : logpdf_reference::k_wishart_huge_dof) {
    for (int x_uplo : kCodes) {
      for (int scale_uplo : kCodes) {
        SCOPED_TRACE(testing::Message() << law_of(c.inverse).name << " p=" << c.p << " nu="
                                        << c.nu << " codes " << x_uplo << ", " << scale_uplo);
        const Evaluation e = evaluate(law_of(c.inverse), c.a, c.b, c.nu, c.p, x_uplo, scale_uplo);
        EXPECT_TRUE(near_true(e.value, c.value));
        EXPECT_FALSE(bit_identical(e.value, c.direct));
        EXPECT_EQ(e.dtrsm_calls, 1);
      }
    }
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

// X = [[4, 2], [2, 5]] = A A^T, scale the identity.
const double kALower[] = {2.0, 0.0,
                          1.0, 2.0};
const double kIdentity[] = {1.0, 0.0,
                            0.0, 1.0};

enum class Stored { kFinite, kMinusInfinity, kNaN };

bool is_stored(double value, Stored expected) {
  switch (expected) {
    case Stored::kFinite:
      return std::isfinite(value);
    case Stored::kMinusInfinity:
      return value == -kInf;
    case Stored::kNaN:
      return std::isnan(value);
  }
  return false;
}

// Every report a call prints, in order, and what it stores.  The p = 2 cases
// use X = A A^T and the identity scale, both with code 122 unless a code is
// bad; work starts as zeros, which a trace term over an unwritten work array
// would turn into a plausible finite value.  With p < 1 no solve may be
// issued: the reference CBLAS would end the process.
TEST(Wishart, DiagnosticReportsAndStoredValues) {
  using namespace logpdf_test;
  constexpr int kLower = LOGPDF_LOWER;
  struct Case {
    const char *name;
    Law law;
    double nu;
    int p;
    int x_uplo;
    int scale_uplo;
    std::vector<ReportSite> reports;
    Stored stored;
  };
  const Case cases[] = {
      {"valid", kWishart, 5.0, 2, kLower, kLower, {}, Stored::kFinite},
      {"valid", kInvWishart, 5.0, 2, kLower, kLower, {}, Stored::kFinite},
      {"nu = p - 1", kWishart, 1.0, 2, kLower, kLower, {kWishartLowDof},
       Stored::kMinusInfinity},
      {"nu = p - 1", kInvWishart, 1.0, 2, kLower, kLower, {},
       Stored::kMinusInfinity},
      {"nu = p - 1.5", kWishart, 0.5, 2, kLower, kLower, {kWishartLowDof},
       Stored::kFinite},
      {"nu = p - 1.5", kInvWishart, 0.5, 2, kLower, kLower,
       {kInvWishartLowDof}, Stored::kFinite},
      {"nu NaN", kWishart, kNaN, 2, kLower, kLower, {}, Stored::kNaN},
      {"nu NaN", kInvWishart, kNaN, 2, kLower, kLower, {}, Stored::kNaN},
      {"bad X code", kWishart, 5.0, 2, 0, kLower, {kWishartBadXCode},
       Stored::kNaN},
      {"bad scale code", kWishart, 5.0, 2, kLower, 120,
       {kWishartBadScaleCode}, Stored::kNaN},
      {"both codes bad", kWishart, 5.0, 2, 0, 123,
       {kWishartBadXCode, kWishartBadScaleCode}, Stored::kNaN},
      {"all three", kWishart, 0.5, 2, 0, 0,
       {kWishartLowDof, kWishartBadXCode, kWishartBadScaleCode}, Stored::kNaN},
      {"bad X code", kInvWishart, 5.0, 2, 0, kLower, {kInvWishartBadXCode},
       Stored::kNaN},
      {"bad scale code", kInvWishart, 5.0, 2, kLower, -1,
       {kInvWishartBadScaleCode}, Stored::kNaN},
      {"both codes bad", kInvWishart, 5.0, 2, 0, 0,
       {kInvWishartBadScaleCode, kInvWishartBadXCode}, Stored::kNaN},
      {"all three", kInvWishart, 0.5, 2, 0, 0,
       {kInvWishartLowDof, kInvWishartBadScaleCode, kInvWishartBadXCode},
       Stored::kNaN},
      {"p = 0", kWishart, 3.0, 0, kLower, kLower, {}, Stored::kNaN},
      {"p = 0", kInvWishart, 3.0, 0, kLower, kLower, {}, Stored::kNaN},
      {"p = 0, nu = p - 1", kWishart, -1.0, 0, kLower, kLower,
       {kWishartLowDof}, Stored::kNaN},
      {"p = 0, nu = p - 1", kInvWishart, -1.0, 0, kLower, kLower, {},
       Stored::kNaN},
      {"p = -2, nu = p - 3", kWishart, -5.0, -2, kLower, LOGPDF_UPPER,
       {kWishartLowDof}, Stored::kNaN},
      {"p = -2, nu = p - 3", kInvWishart, -5.0, -2, LOGPDF_UPPER, kLower,
       {kInvWishartLowDof}, Stored::kNaN},
      {"p = 0, bad X code", kWishart, 3.0, 0, 0, kLower, {kWishartBadXCode},
       Stored::kNaN},
      {"p = -1, bad X code", kInvWishart, 3.0, -1, 0, kLower,
       {kInvWishartBadXCode}, Stored::kNaN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.law.name << ": " << c.name);
    std::vector<std::string> expected_lines;
    for (const ReportSite &site : c.reports) {
      expected_lines.push_back(report_line(site));
    }
    double work[4] = {0.0, 0.0, 0.0, 0.0};
    double value = 0.0;
    const int before = dtrsm_calls;
    const std::string printed = capture_stdout([&] {
      c.law.logpdf(&value, kALower, kIdentity, c.nu, c.p, c.x_uplo,
                   c.scale_uplo, work);
    });
    EXPECT_EQ(lines_of(printed), expected_lines);
    EXPECT_TRUE(is_stored(value, c.stored)) << "value " << value;

    // A bad code or p < 1: no solve.  A bad copy code leaves work as it
    // was; a bad solve code after a good copy code leaves the copy.
    const bool inverse = c.law.logpdf == kInvWishart.logpdf;
    const int copy_uplo = inverse ? c.scale_uplo : c.x_uplo;
    const int solve_uplo = inverse ? c.x_uplo : c.scale_uplo;
    const auto is_code = [](int uplo) { return uplo == LOGPDF_LOWER || uplo == LOGPDF_UPPER; };
    const bool solves = is_code(copy_uplo) && is_code(solve_uplo) && c.p >= 1;
    EXPECT_EQ(dtrsm_calls - before, solves ? 1 : 0);
    if (c.p == 2 && !solves) {
      const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
      const double *expected_work = !is_code(copy_uplo) ? zeros : inverse ? kIdentity : kALower;
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(bit_identical(work[k], expected_work[k])) << k;
    }
  }
}

// An empty matrix may come as null pointers: with p < 1 nothing is read or
// written, for either triangle code, and no memmove sees the null pointers.
TEST(Wishart, EmptyMatrixReadsNothing) {
  for (const Law &law : {kWishart, kInvWishart}) {
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      SCOPED_TRACE(testing::Message() << law.name << ", code " << uplo);
      double value = 0.0;
#if LOGPDF_TEST_MEMMOVE
      const int before = null_memmoves;
#endif
      law.logpdf(&value, nullptr, nullptr, 3.0, 0, uplo, uplo, nullptr);
      EXPECT_TRUE(std::isnan(value));
#if LOGPDF_TEST_MEMMOVE
      EXPECT_EQ(null_memmoves, before);
#endif
    }
  }
}

}  // namespace
