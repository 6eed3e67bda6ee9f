// A call whose value is finite leaves neither FE_DIVBYZERO nor FE_INVALID
// raised, so a host that traps them runs through.  Every call of the
// whole-library table is run with the flags cleared, and then again with
// both exceptions trapped.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "entry_point_calls.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::EntryPointCall;

TEST(FpFlags, FiniteValuesRaiseNoDivideByZeroOrInvalid) {
  for (const EntryPointCall &call : logpdf_test::entry_point_calls()) {
    std::vector<double> out(1 + call.scratch_size, 0.0);
    int raised = 0;
    logpdf_test::capture_stdout([&] {
      std::feclearexcept(FE_ALL_EXCEPT);
      call.call(call.inputs.data(), out.data(), out.data() + 1);
      raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID);
    });
    if (!std::isfinite(out[0])) continue;
    EXPECT_EQ(raised & FE_DIVBYZERO, 0) << call.name << " raised FE_DIVBYZERO";
    EXPECT_EQ(raised & FE_INVALID, 0) << call.name << " raised FE_INVALID";
  }
}

TEST(FpFlags, TrappingHostRunsThroughFiniteCalls) {
  for (const EntryPointCall &call : logpdf_test::entry_point_calls()) {
    std::vector<double> out(1 + call.scratch_size, 0.0);
    logpdf_test::capture_stdout([&] { call.call(call.inputs.data(), out.data(), out.data() + 1); });
    if (!std::isfinite(out[0])) continue;
    std::vector<double> trapped(out.size(), 0.0);
    logpdf_test::capture_stdout([&] {
      feenableexcept(FE_DIVBYZERO | FE_INVALID);
      call.call(call.inputs.data(), trapped.data(), trapped.data() + 1);
      fedisableexcept(FE_ALL_EXCEPT);
    });
    EXPECT_TRUE(logpdf_test::same_bits(trapped, out)) << call.name;
  }
}

}  // namespace
