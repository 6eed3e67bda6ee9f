#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "float_checks.h"
#include "logpdf.h"
#include "report_sites.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::capture_stdout;
using logpdf_test::kMultNormalBadCode;
using logpdf_test::lines_of;
using logpdf_test::relatively_near;
using logpdf_test::report_line;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sigma = [[4, 2], [2, 5]] = L L^T = U^T U with U = L^T.
const std::vector<double> kLower2 = {2.0, 0.0,
                                     1.0, 2.0};
const std::vector<double> kUpper2 = {2.0, 1.0,
                                     0.0, 2.0};

struct Orientation {
  const char *name;
  int uplo;
  const std::vector<double> *factor;
};

const Orientation kOrientations2[] = {
    {"lower", LOGPDF_LOWER, &kLower2},
    {"upper", LOGPDF_UPPER, &kUpper2},
};

TEST(MultNormal, TwoByTwoInBothOrientationsWhitensToOnes) {
  // x - mu = (2, 3) solves to z = (1, 1); value -ln 2pi - 1 - 2 ln 2
  // (mpmath, 50 digits).
  const double expected = -4.224171427529236;
  const double x[] = {3.0, 4.5};
  const double mu[] = {1.0, 1.5};
  const double difference[] = {2.0, 3.0};
  for (const Orientation &o : kOrientations2) {
    SCOPED_TRACE(o.name);
    double work[2] = {kNaN, kNaN};
    double value = 0.0;
    comp_mult_normal_logpdf(&value, x, mu, o.factor->data(), 2, o.uplo, work);
    EXPECT_DOUBLE_EQ(value, expected);
    EXPECT_EQ(work[0], 1.0);
    EXPECT_EQ(work[1], 1.0);

    double work_zero_mean[2] = {kNaN, kNaN};
    double zero_mean_value = 0.0;
    comp_mult_normal_zero_mean_logpdf(&zero_mean_value, difference,
                                      o.factor->data(), 2, o.uplo,
                                      work_zero_mean);
    EXPECT_DOUBLE_EQ(zero_mean_value, expected);
    EXPECT_EQ(work_zero_mean[0], 1.0);
    EXPECT_EQ(work_zero_mean[1], 1.0);
  }
}

TEST(MultNormal, OppositeTriangleIsNeverRead) {
  // A 3x3 factor whose unused triangle holds NaN, infinity and a huge
  // number: any read of it would show in the value.
  const double lower[] = {1.5, 0.0, 0.0,
                          -0.25, 1.25, 0.0,
                          0.5, 0.75, 2.0};
  const double lower_with_garbage[] = {1.5, kNaN, kInf,
                                       -0.25, 1.25, 1e300,
                                       0.5, 0.75, 2.0};
  const double upper[] = {1.5, -0.25, 0.5,
                          0.0, 1.25, 0.75,
                          0.0, 0.0, 2.0};
  const double upper_with_garbage[] = {1.5, -0.25, 0.5,
                                       kNaN, 1.25, 0.75,
                                       kInf, -1e300, 2.0};
  struct Case {
    const char *name;
    int uplo;
    const double *clean;
    const double *garbage;
  };
  const Case cases[] = {
      {"lower", LOGPDF_LOWER, lower, lower_with_garbage},
      {"upper", LOGPDF_UPPER, upper, upper_with_garbage},
  };
  const double x[] = {0.5, -1.0, 2.0};
  const double mu[] = {0.25, 0.5, -0.75};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double work[3];
    double clean = 0.0;
    double garbage = 0.0;
    comp_mult_normal_logpdf(&clean, x, mu, c.clean, 3, c.uplo, work);
    comp_mult_normal_logpdf(&garbage, x, mu, c.garbage, 3, c.uplo, work);
    ASSERT_TRUE(std::isfinite(clean));
    EXPECT_EQ(garbage, clean);
    comp_mult_normal_zero_mean_logpdf(&clean, x, c.clean, 3, c.uplo, work);
    comp_mult_normal_zero_mean_logpdf(&garbage, x, c.garbage, 3, c.uplo, work);
    ASSERT_TRUE(std::isfinite(clean));
    EXPECT_EQ(garbage, clean);
  }
}

TEST(MultNormal, OneDimensionIsTheUnivariateNormal) {
  struct Case {
    double x, mu, sigma;
  };
  const Case cases[] = {{1.0, 0.0, 2.0}, {-3.5, 1.25, 0.3}, {1e-3, 0.0, 7.0}};
  for (const Case &c : cases) {
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      SCOPED_TRACE(testing::Message() << "x=" << c.x << " mu=" << c.mu
                                      << " sigma=" << c.sigma
                                      << " uplo=" << uplo);
      double work;
      double value = 0.0;
      double normal = 0.0;
      comp_mult_normal_logpdf(&value, &c.x, &c.mu, &c.sigma, 1, uplo, &work);
      comp_normal_logpdf(&normal, c.x, c.mu, c.sigma);
      EXPECT_DOUBLE_EQ(value, normal);
      comp_mult_normal_zero_mean_logpdf(&value, &c.x, &c.sigma, 1, uplo, &work);
      comp_zero_mean_normal_logpdf(&normal, c.x, c.sigma);
      EXPECT_DOUBLE_EQ(value, normal);
    }
  }
  // x = 1, mu = 0, sigma = 2: -ln(2pi)/2 - 1/8 - ln 2 (mpmath, 50 digits).
  const double x = 1.0, mu = 0.0, sigma = 2.0;
  double work;
  double value = 0.0;
  comp_mult_normal_logpdf(&value, &x, &mu, &sigma, 1, LOGPDF_LOWER, &work);
  EXPECT_DOUBLE_EQ(value, -1.737085713764618);
}

struct ReferenceCase {
  int d;
  std::vector<double> lower;  // L, row-major, zeros above the diagonal
  std::vector<double> x;
  std::vector<double> mu;
  double value;            // log N(x; mu, L L^T)
  double zero_mean_value;  // log N(x; 0, L L^T)
};

// mpmath, 50 digits: Sigma = A A^T + I for a random A, L = cholesky(Sigma)
// rounded to doubles, then from the full matrix S = L L^T of those doubles
// the value -(d/2) ln 2pi - ln det(S) / 2 - (x - mu)^T S^-1 (x - mu) / 2.
const ReferenceCase kReferenceCases[] = {
    {2,
     {1.2685246223800795, 0.0,
      -0.36442523159204787, 1.1046889148890908},
     {1.412, -0.304},
     {-1.192, -0.262},
     -4.486514303287524, -2.799028739766218},
    {3,
     {1.6368205314745568, 0.0, 0.0,
      -0.37399943519457624, 1.3863106548651083, 0.0,
      0.876326916644181, -0.2224926291541905, 1.193599046236717},
     {0.349, -1.494, 1.792},
     {1.606, 0.348, 0.217},
     -6.502843878775489, -4.962876111697373},
    {4,
     {1.5997710715289528, 0.0, 0.0, 0.0,
      1.0998925152793753, 1.3936066226327302, 0.0, 0.0,
      0.5817741502606684, 0.5150741297871801, 1.2729684063059756, 0.0,
      -0.5759716059633243, -0.31268133369623113, -0.3324139794088205, 1.4591242241127822},
     {-0.34, 1.885, -1.416, -0.871},
     {-0.994, -0.273, -1.928, -1.169},
     -6.130246419977526, -7.8679748074274976},
    {5,
     {1.314488313411189, 0.0, 0.0, 0.0, 0.0,
      -0.7158579734505791, 1.5755491539187454, 0.0, 0.0, 0.0,
      -0.30249976086952673, 0.5956147395649527, 1.2124497535774377, 0.0, 0.0,
      -0.710681842155502, 0.3358744112714886, 0.10122025289392338, 1.7048495747855994, 0.0,
      0.45915501686803034, -0.16524268183625737, -0.14420850533522328, -0.2691282048294637, 1.5543940988960931},
     {-0.451, -0.986, 0.713, -0.456, 0.199},
     {1.332, 1.186, 0.499, -0.041, -0.553},
     -10.065113567953848, -7.3103461602585185},
};

TEST(MultNormal, RandomCovariancesMatchReferences) {
  for (const ReferenceCase &c : kReferenceCases) {
    const size_t n = static_cast<size_t>(c.d);
    std::vector<double> upper(n * n);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) upper[i * n + j] = c.lower[j * n + i];
    }
    const Orientation orientations[] = {
        {"lower", LOGPDF_LOWER, &c.lower},
        {"upper", LOGPDF_UPPER, &upper},
    };
    for (const Orientation &o : orientations) {
      SCOPED_TRACE(testing::Message() << "d=" << c.d << " " << o.name);
      std::vector<double> work(n);
      double value = 0.0;
      comp_mult_normal_logpdf(&value, c.x.data(), c.mu.data(),
                              o.factor->data(), c.d, o.uplo, work.data());
      EXPECT_TRUE(relatively_near(value, c.value, 1e-14));
      comp_mult_normal_zero_mean_logpdf(&value, c.x.data(), o.factor->data(),
                                        c.d, o.uplo, work.data());
      EXPECT_TRUE(relatively_near(value, c.zero_mean_value, 1e-14));
    }
  }
}

TEST(MultNormal, BadTriangleCodeReportsOnceAndStoresNaN) {
  const double x[] = {3.0, 4.5};
  const double mu[] = {1.0, 1.5};
  for (int uplo : {0, 120, 123, -122}) {
    SCOPED_TRACE(testing::Message() << "uplo=" << uplo);
    double work[2] = {7.0, 7.0};
    double value = 0.0;
    const std::string general = capture_stdout([&] {
      comp_mult_normal_logpdf(&value, x, mu, kLower2.data(), 2, uplo, work);
    });
    EXPECT_EQ(lines_of(general),
              std::vector<std::string>{report_line(kMultNormalBadCode)});
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(work[0], 2.0);
    EXPECT_EQ(work[1], 3.0);

    value = 0.0;
    const std::string zero_mean = capture_stdout([&] {
      comp_mult_normal_zero_mean_logpdf(&value, x, kLower2.data(), 2, uplo,
                                        work);
    });
    EXPECT_EQ(lines_of(zero_mean),
              std::vector<std::string>{report_line(kMultNormalBadCode)});
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(work[0], 3.0);
    EXPECT_EQ(work[1], 4.5);
  }
}

// The reference CBLAS answers an order below 1 by exiting the process, so
// these calls only return if no solve is issued.
TEST(MultNormal, DimensionBelowOneStoresNaNWithoutSolving) {
  struct Case {
    int d;
    int uplo;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, LOGPDF_LOWER, {}},
      {0, LOGPDF_UPPER, {}},
      {-1, LOGPDF_LOWER, {}},
      {-5, LOGPDF_UPPER, {}},
      {0, 0, {report_line(kMultNormalBadCode)}},
  };
  const double x[] = {1.0};
  const double mu[] = {0.0};
  const double factor[] = {1.0};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "d=" << c.d << " uplo=" << c.uplo);
    double work[1] = {0.0};
    double value = 0.0;
    const std::string general = capture_stdout([&] {
      comp_mult_normal_logpdf(&value, x, mu, factor, c.d, c.uplo, work);
    });
    EXPECT_EQ(lines_of(general), c.lines);
    EXPECT_TRUE(std::isnan(value));

    value = 0.0;
    const std::string zero_mean = capture_stdout([&] {
      comp_mult_normal_zero_mean_logpdf(&value, x, factor, c.d, c.uplo, work);
    });
    EXPECT_EQ(lines_of(zero_mean), c.lines);
    EXPECT_TRUE(std::isnan(value));
  }
}

}  // namespace
