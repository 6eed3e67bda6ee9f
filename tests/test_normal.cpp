#include <gtest/gtest.h>

#include <cmath>

#include "logpdf.h"

namespace {

constexpr double kHalfLn2Pi = 0.9189385332046727;

TEST(StdNormal, ClosedForms) {
  double r;
  comp_std_normal_logpdf(&r, 0.0);
  EXPECT_EQ(r, -kHalfLn2Pi);
}

}  // namespace
