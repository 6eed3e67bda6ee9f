// Every entry point called from 16 threads at once, each thread with its own
// result slots and scratch, must give the same bits as a single-threaded
// call, and the diagnostic lines must arrive whole, one per report.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "entry_point_calls.h"
#include "stdout_capture.h"

namespace {

using logpdf_test::EntryPointCall;
using logpdf_test::same_bits;

constexpr int kThreads = 16;
constexpr int kIterations = 1000;

std::map<std::string, int> line_counts(const std::string &text) {
  std::map<std::string, int> counts;
  for (const std::string &line : logpdf_test::lines_of(text)) ++counts[line];
  return counts;
}

TEST(Threads, SixteenThreadsGiveTheSingleThreadedBits) {
  const std::vector<EntryPointCall> calls = logpdf_test::entry_point_calls();
  std::vector<std::vector<double>> expected;
  const std::string single_output = logpdf_test::capture_stdout([&] {
    for (const EntryPointCall &call : calls) expected.push_back(logpdf_test::outputs_of(call, 0.0));
  });

  // mismatches[t][c]: how often thread t's call c differed.
  std::vector<std::vector<int>> mismatches(kThreads, std::vector<int>(calls.size(), 0));
  std::atomic<int> ready{0};
  const std::string threaded_output = logpdf_test::capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Each thread owns its result slots and scratch, one set per call.
        std::vector<std::vector<double>> out(calls.size());
        for (size_t c = 0; c < calls.size(); ++c) out[c].assign(expected[c].size(), 0.0);
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int i = 0; i < kIterations; ++i) {
          // Each thread walks the calls from its own starting point.
          for (size_t n = 0; n < calls.size(); ++n) {
            const size_t c = (n + static_cast<size_t>(t)) % calls.size();
            calls[c].call(calls[c].inputs.data(), out[c].data(), out[c].data() + 1);
            if (!same_bits(out[c], expected[c])) ++mismatches[t][c];
          }
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
  });

  for (size_t c = 0; c < calls.size(); ++c) {
    int total = 0;
    for (int t = 0; t < kThreads; ++t) total += mismatches[t][c];
    EXPECT_EQ(total, 0) << calls[c].name << ": calls that differed from the "
                        << "single-threaded result or scratch";
  }
  ASSERT_FALSE(single_output.empty()) << "the table has calls that report";
  std::map<std::string, int> want = line_counts(single_output);
  for (auto &[line, count] : want) count *= kThreads * kIterations;
  EXPECT_EQ(line_counts(threaded_output), want);
}

// Neighbouring rows of the table are mostly the same entry point with other
// inputs.  Each pair of neighbours is raced: half the threads repeat one
// row while the other half repeat the next, so a value that one call keeps
// in shared memory (a static scratch or cache) is overwritten by a call
// with other inputs while it is still in use.
TEST(Threads, SixteenThreadsOnNeighbouringRowsGiveTheSingleThreadedBits) {
  constexpr int kRepeats = 100;
  const std::vector<EntryPointCall> calls = logpdf_test::entry_point_calls();
  std::vector<std::vector<double>> expected;
  logpdf_test::capture_stdout([&] {
    for (const EntryPointCall &call : calls) expected.push_back(logpdf_test::outputs_of(call, 0.0));
  });
  std::vector<int> mismatches(calls.size(), 0);
  logpdf_test::capture_stdout([&] {
    for (size_t pair = 0; pair + 1 < calls.size(); ++pair) {
      std::atomic<int> ready{0}, differed{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          const size_t c = pair + static_cast<size_t>(t % 2);
          std::vector<double> out(expected[c].size(), 0.0);
          ready.fetch_add(1);
          while (ready.load() < kThreads) std::this_thread::yield();
          for (int i = 0; i < kRepeats; ++i) {
            calls[c].call(calls[c].inputs.data(), out.data(), out.data() + 1);
            if (!same_bits(out, expected[c])) differed.fetch_add(1);
          }
        });
      }
      for (std::thread &thread : threads) thread.join();
      mismatches[pair] += differed.load();
    }
  });
  for (size_t c = 0; c + 1 < calls.size(); ++c) {
    EXPECT_EQ(mismatches[c], 0) << calls[c].name << " raced against " << calls[c + 1].name;
  }
}

// The CBLAS whose cblas_dtrsv the library's calls reach is the one this
// run is meant to test: the one the program links (LOGPDF_CBLAS_LIBRARY), or
// the file or directory that LOGPDF_TEST_CBLAS names when another CBLAS is
// swapped in through LD_LIBRARY_PATH.  It is named, with its path as
// /proc/self/maps shows it, in the log.
TEST(Threads, TheSolvesReachTheExpectedCblas) {
  const char *swapped = std::getenv("LOGPDF_TEST_CBLAS");
  const std::string expected = std::filesystem::canonical(
      swapped != nullptr ? swapped : LOGPDF_CBLAS_LIBRARY).string();
  Dl_info solver;
  const void *dtrsv = dlsym(RTLD_DEFAULT, "cblas_dtrsv");
  ASSERT_NE(dtrsv, nullptr);
  ASSERT_NE(dladdr(dtrsv, &solver), 0);
  const std::string solver_path = std::filesystem::canonical(solver.dli_fname).string();
  EXPECT_EQ(solver_path.compare(0, expected.size(), expected), 0)
      << "cblas_dtrsv comes from " << solver_path << ", not from " << expected;

  std::ifstream maps("/proc/self/maps");
  bool mapped = false;
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.compare(path, std::string::npos, solver_path) == 0) {
      mapped = true;
    }
  }
  EXPECT_TRUE(mapped) << solver_path << " is not in /proc/self/maps";
  std::cout << "CBLAS mapped: " << solver_path << '\n';
  RecordProperty("cblas", solver_path);
}

}  // namespace
