// The library keeps no state and writes only where it is told to: calls in
// any order, repeated, with any prior scratch contents, give the same bits;
// inputs are never written; nothing is written outside the result slot and
// the scratch; and the process-wide signgam that lgamma would set is left
// alone.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "entry_point_calls.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::EntryPointCall;
using logpdf_test::outputs_of;
using logpdf_test::same_bits;

class NoState : public testing::Test {
 protected:
  void SetUp() override {
    logpdf_test::capture_stdout([&] {
      for (const EntryPointCall &call : calls_) expected_.push_back(outputs_of(call, 0.0));
    });
  }

  // Runs the calls in the given order, each from scratch filled with
  // `fill`, and checks every output against the first, in-order run.
  void expect_same_bits(const std::vector<size_t> &order, double fill) {
    std::vector<std::vector<double>> got(order.size());
    logpdf_test::capture_stdout([&] {
      for (size_t n = 0; n < order.size(); ++n) got[n] = outputs_of(calls_[order[n]], fill);
    });
    for (size_t n = 0; n < order.size(); ++n) {
      EXPECT_TRUE(same_bits(got[n], expected_[order[n]]))
          << calls_[order[n]].name << " at position " << n;
    }
  }

  const std::vector<EntryPointCall> calls_ = logpdf_test::entry_point_calls();
  std::vector<std::vector<double>> expected_;
};

TEST_F(NoState, AnyOrderAndRepetitionGiveTheSameBits) {
  std::vector<size_t> order(calls_.size());
  for (size_t c = 0; c < order.size(); ++c) order[c] = c;
  std::vector<size_t> reversed(order.rbegin(), order.rend());
  expect_same_bits(reversed, 0.0);

  // Each call three times in a row, then shuffled orders.
  std::vector<size_t> repeated;
  for (size_t c : order) repeated.insert(repeated.end(), 3, c);
  expect_same_bits(repeated, 0.0);
  std::mt19937_64 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    expect_same_bits(order, 0.0);
  }
}

TEST_F(NoState, ScratchIsOutputOnly) {
  // What the scratch held before the call changes nothing.
  std::vector<size_t> order(calls_.size());
  for (size_t c = 0; c < order.size(); ++c) order[c] = c;
  for (double fill : {std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), -1e300, 1.0}) {
    SCOPED_TRACE(fill);
    expect_same_bits(order, fill);
  }
}

// One block of memory per call: guard, inputs, guard, result slot, guard,
// scratch, guard, where each guard is a run of a NaN with its own payload.
TEST_F(NoState, WritesOnlyTheResultSlotAndTheScratch) {
  constexpr size_t kGuard = 16;
  const std::uint64_t guard_bits = 0x7ff8dead0badf00dULL;
  double guard;
  std::memcpy(&guard, &guard_bits, sizeof guard);
  for (size_t c = 0; c < calls_.size(); ++c) {
    const EntryPointCall &call = calls_[c];
    SCOPED_TRACE(call.name);
    const size_t inputs_at = kGuard;
    const size_t result_at = inputs_at + call.inputs.size() + kGuard;
    const size_t scratch_at = result_at + 1 + kGuard;
    const size_t size = scratch_at + call.scratch_size + kGuard;
    std::vector<double> block(size, guard);
    std::copy(call.inputs.begin(), call.inputs.end(), block.begin() + inputs_at);
    std::fill_n(block.begin() + result_at, 1, 0.0);
    std::fill_n(block.begin() + scratch_at, call.scratch_size, 0.0);
    const std::vector<double> before = block;

    logpdf_test::capture_stdout([&] {
      call.call(block.data() + inputs_at, block.data() + result_at,
                block.data() + scratch_at);
    });

    // The result and scratch as an ordinary call leaves them ...
    std::vector<double> after = before;
    std::copy(expected_[c].begin(), expected_[c].begin() + 1, after.begin() + result_at);
    std::copy(expected_[c].begin() + 1, expected_[c].end(), after.begin() + scratch_at);
    // ... and every other double, inputs and guards, unchanged.
    for (size_t i = 0; i < size; ++i) {
      EXPECT_EQ(std::memcmp(&block[i], &after[i], sizeof(double)), 0)
          << "double " << i << " of " << size << " (inputs at " << inputs_at
          << ", result at " << result_at << ", scratch at " << scratch_at << ")";
    }
  }
}

TEST_F(NoState, LeavesSigngamAlone) {
  // lgamma would set signgam to the sign of Gamma, -1 for the negative
  // shapes in the table; lgamma_r leaves it alone.
  signgam = 12345;
  logpdf_test::capture_stdout([&] {
    for (const EntryPointCall &call : calls_) outputs_of(call, 0.0);
  });
  EXPECT_EQ(signgam, 12345);
}

}  // namespace
