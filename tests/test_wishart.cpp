#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "float_checks.h"
#include "logpdf.h"
#include "report_sites.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::capture_stdout;
using logpdf_test::lines_of;
using logpdf_test::relatively_near;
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

TEST(Wishart, OneByOneReducesToGammaAndInverseGamma) {
  // X = x and scale s as 1x1 factors sqrt(x), sqrt(s): the Wishart is the
  // gamma law with shape nu/2 and rate 1/(2s), the inverse Wishart the
  // inverse-gamma law with shape nu/2 and scale s/2.
  struct Case {
    double x, s, nu;
  };
  const Case cases[] = {{1.0, 1.0, 3.0}, {2.5, 0.75, 4.5}, {0.2, 3.0, 0.5},
                        {40.0, 0.01, 12.25}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x << " s=" << c.s
                                    << " nu=" << c.nu);
    const double x_factor = std::sqrt(c.x);
    const double scale_factor = std::sqrt(c.s);
    double work;
    double wishart = 0.0;
    double gamma = 0.0;
    comp_wishart_logpdf(&wishart, &x_factor, &scale_factor, c.nu, 1,
                        LOGPDF_LOWER, LOGPDF_LOWER, &work);
    comp_gamma_logpdf(&gamma, c.x, c.nu / 2, 1 / (2 * c.s));
    EXPECT_TRUE(relatively_near(wishart, gamma, 1e-14));

    double inv_wishart = 0.0;
    double inv_gamma = 0.0;
    comp_inv_wishart_logpdf(&inv_wishart, &x_factor, &scale_factor, c.nu, 1,
                            LOGPDF_UPPER, LOGPDF_UPPER, &work);
    comp_inv_gamma_logpdf(&inv_gamma, c.x, c.nu / 2, c.s / 2);
    EXPECT_TRUE(relatively_near(inv_wishart, inv_gamma, 1e-14));
  }
  // X = 1, scale 1, nu = 3: both -ln(2pi)/2 - 1/2 (mpmath, 50 digits).
  const double one = 1.0;
  double work;
  for (const Law &law : {kWishart, kInvWishart}) {
    double value = 0.0;
    law.logpdf(&value, &one, &one, 3.0, 1, LOGPDF_LOWER, LOGPDF_LOWER, &work);
    EXPECT_DOUBLE_EQ(value, -1.4189385332046727) << law.name;
  }
}

// X = [[4, 2], [2, 5]] = A A^T, scale the identity.
const double kALower[] = {2.0, 0.0,
                          1.0, 2.0};
const double kAUpper[] = {2.0, 1.0,
                          0.0, 2.0};
const double kIdentity[] = {1.0, 0.0,
                            0.0, 1.0};

TEST(Wishart, TwoByTwoClosedFormsInEveryOrientation) {
  // nu = 5.  Wishart: -4.5 - ln(3pi/2), W = L_A.  Inverse Wishart:
  // -19 ln 2 - 9/32 - ln(3pi), W = L_A^-1.  (Values: mpmath, 50 digits.)
  const double wishart_value = -6.0501949939575645;
  const double inv_wishart_value = -15.69438860515647;
  const double wishart_w[] = {2.0, 0.0, 1.0, 2.0};
  const double inv_wishart_w[] = {0.5, 0.0, -0.25, 0.5};
  struct Case {
    int x_uplo;
    const double *x_factor;
    int scale_uplo;
  };
  const Case cases[] = {
      {LOGPDF_LOWER, kALower, LOGPDF_LOWER},
      {LOGPDF_UPPER, kAUpper, LOGPDF_UPPER},
      {LOGPDF_LOWER, kALower, LOGPDF_UPPER},
      {LOGPDF_UPPER, kAUpper, LOGPDF_LOWER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x_uplo=" << c.x_uplo
                                    << " scale_uplo=" << c.scale_uplo);
    double work[4] = {kNaN, kNaN, kNaN, kNaN};
    double value = 0.0;
    comp_wishart_logpdf(&value, c.x_factor, kIdentity, 5.0, 2, c.x_uplo,
                        c.scale_uplo, work);
    EXPECT_TRUE(relatively_near(value, wishart_value, 1e-14));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(work[k], wishart_w[k]) << "k=" << k;

    comp_inv_wishart_logpdf(&value, c.x_factor, kIdentity, 5.0, 2, c.x_uplo,
                            c.scale_uplo, work);
    EXPECT_TRUE(relatively_near(value, inv_wishart_value, 1e-14));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(work[k], inv_wishart_w[k]) << "k=" << k;
    }
  }
}

TEST(Wishart, OnlyTheCopiedFactorsOppositeTriangleIsRead) {
  // Both factors lower (code 122).  The copied factor (X's for the Wishart,
  // the scale's for the inverse Wishart) gets 2 above its diagonal, which
  // enters W; the solved-against factor gets NaN there, which is not read.
  const double a_with_two[] = {2.0, 2.0, 1.0, 2.0};
  const double a_with_nan[] = {2.0, kNaN, 1.0, 2.0};
  const double identity_with_two[] = {1.0, 2.0, 0.0, 1.0};
  const double identity_with_nan[] = {1.0, kNaN, 0.0, 1.0};
  struct Case {
    Law law;
    const double *x_factor;
    const double *scale_factor;
    double change;  // exact change of -||W||^2 / 2
  };
  const Case cases[] = {
      {kWishart, a_with_two, kIdentity, -2.0},  // W = [[2, 2], [1, 2]]
      {kWishart, kALower, identity_with_nan, 0.0},
      // W = [[0.5, 1], [-0.25, 0]]
      {kInvWishart, kALower, identity_with_two, -0.375},
      {kInvWishart, a_with_nan, kIdentity, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.law.name);
    double work[4];
    double clean = 0.0;
    double changed = 0.0;
    c.law.logpdf(&clean, kALower, kIdentity, 5.0, 2, LOGPDF_LOWER,
                 LOGPDF_LOWER, work);
    c.law.logpdf(&changed, c.x_factor, c.scale_factor, 5.0, 2, LOGPDF_LOWER,
                 LOGPDF_LOWER, work);
    if (c.change == 0.0) {
      EXPECT_EQ(changed, clean);
    } else {
      EXPECT_NEAR(changed - clean, c.change, 1e-13);
    }
  }
}

struct ReferenceCase {
  int p;
  double nu;
  std::vector<double> x_lower;      // A, X = A A^T, zeros above the diagonal
  std::vector<double> scale_lower;  // B, scale B B^T
  double wishart;                   // log W_p(X; B B^T, nu)
  double inv_wishart;               // log IW_p(X; B B^T, nu)
};

// mpmath, 50 digits: X and the scale each A A^T + I for a random A, their
// Cholesky factors rounded to doubles; then, from the full matrices X and S
// of those doubles and G = p(p-1)/4 ln pi + sum_j loggamma(nu/2 + (1-j)/2):
//   wishart     = (nu-p-1)/2 ln det X - tr(S^-1 X)/2 - nu p/2 ln 2
//                 - nu/2 ln det S - G,
//   inv_wishart = nu/2 ln det S - nu p/2 ln 2 - G - (nu+p+1)/2 ln det X
//                 - tr(S X^-1)/2.
const ReferenceCase kReferenceCases[] = {
    {2, 3.5,
     {1.2460415532116198, 0.0,
      -0.20916047918860625, 1.3332442583575241},
     {1.2943880110775687, 0.0,
      0.14545787206564292, 1.0385080661639678},
     -4.941249752443504, -5.9595736281270915},
    {3, 4.25,
     {1.427292415974786, 0.0, 0.0,
      -0.16714282453814105, 1.5770132510107406, 0.0,
      0.09180838833067206, -0.5534741311276475, 1.6630312319688507},
     {1.06621302874454, 0.0, 0.0,
      0.25410859003729314, 1.5133118916136754, 0.0,
      0.006436425318574112, 0.36432488358080795, 1.536681339332013},
     -11.827716213382184, -14.39601620388776},
    {4, 7.0,
     {1.5646793332592452, 0.0, 0.0, 0.0,
      -0.5077703438173943, 1.5536744373200313, 0.0, 0.0,
      -0.41521293627319383, -0.5829263183857104, 1.4184738215560664, 0.0,
      0.32814861151945246, 0.3042188899227992, 0.05448218130899475, 1.5011249193732366},
     {1.6421616671500117, 0.0, 0.0, 0.0,
      -0.38456036018553164, 1.1941822885761864, 0.0, 0.0,
      0.7446457043061229, -0.17633443806288607, 1.2942635762574268, 0.0,
      0.3393795964693868, 0.344368454650923, 0.031237293293753077, 1.365880366546702},
     -23.678627119712257, -28.426466291748262},
    {5, 6.5,
     {1.8209159599175675, 0.0, 0.0, 0.0, 0.0,
      -0.32213988493093626, 1.5275796446728307, 0.0, 0.0, 0.0,
      0.30422718477492466, -0.40382519131344335, 1.7076062810278227, 0.0, 0.0,
      -0.14182355012853526, 0.12632612233031054, 0.6041747425403607, 1.2907997259225947, 0.0,
      -0.17668764576652463, 0.25341132282024104, -0.5003807699151618, 0.23809657982170498, 1.4240500743266915},
     {1.4265013669304205, 0.0, 0.0, 0.0, 0.0,
      -0.7212428396135268, 1.8425627029679974, 0.0, 0.0, 0.0,
      0.49617500018428545, -0.77537478145806, 1.4083778802278026, 0.0, 0.0,
      -0.7142399031149487, 0.44468166546325233, -0.050496890841882504, 1.492123939686504, 0.0,
      -0.34657443852921077, 0.5040219280622135, 0.4334723823143702, -0.011775324453946927, 1.3786751084119644},
     -33.83138528739611, -35.29773869351907},
};

TEST(Wishart, RandomMatricesMatchReferencesInEveryOrientation) {
  for (const ReferenceCase &c : kReferenceCases) {
    const size_t n = static_cast<size_t>(c.p);
    std::vector<double> x_upper(n * n);
    std::vector<double> scale_upper(n * n);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        x_upper[i * n + j] = c.x_lower[j * n + i];
        scale_upper[i * n + j] = c.scale_lower[j * n + i];
      }
    }
    for (int x_uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      for (int scale_uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " x_uplo=" << x_uplo
                                        << " scale_uplo=" << scale_uplo);
        const double *x_factor =
            (x_uplo == LOGPDF_LOWER ? c.x_lower : x_upper).data();
        const double *scale_factor =
            (scale_uplo == LOGPDF_LOWER ? c.scale_lower : scale_upper).data();
        std::vector<double> work(n * n);
        double value = 0.0;
        comp_wishart_logpdf(&value, x_factor, scale_factor, c.nu, c.p, x_uplo,
                            scale_uplo, work.data());
        EXPECT_TRUE(relatively_near(value, c.wishart, 1e-14));
        comp_inv_wishart_logpdf(&value, x_factor, scale_factor, c.nu, c.p,
                                x_uplo, scale_uplo, work.data());
        EXPECT_TRUE(relatively_near(value, c.inv_wishart, 1e-14));
      }
    }
  }
}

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
    const std::string printed = capture_stdout([&] {
      c.law.logpdf(&value, kALower, kIdentity, c.nu, c.p, c.x_uplo,
                   c.scale_uplo, work);
    });
    EXPECT_EQ(lines_of(printed), expected_lines);
    EXPECT_TRUE(is_stored(value, c.stored)) << "value " << value;
  }
}

// An empty matrix may come as null pointers: with p < 1 nothing is read or
// written, for either triangle code.
TEST(Wishart, EmptyMatrixReadsNothing) {
  for (const Law &law : {kWishart, kInvWishart}) {
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      SCOPED_TRACE(testing::Message() << law.name << ", code " << uplo);
      double value = 0.0;
      law.logpdf(&value, nullptr, nullptr, 3.0, 0, uplo, uplo, nullptr);
      EXPECT_TRUE(std::isnan(value));
    }
  }
}

}  // namespace
