// Every entry point called from 16 threads at once, each thread with its own
// result slots and scratch, must give the same bits as a single-threaded
// call, and the diagnostic lines must arrive whole, one per report.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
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

// Names the CBLAS this process loaded, so that a run with a CBLAS swapped in
// through LD_LIBRARY_PATH shows which one it tested.
TEST(Threads, NamesTheLoadedCblas) {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.find("blas", path) != std::string::npos) {
      libraries.insert(line.substr(path));
    }
  }
  ASSERT_FALSE(libraries.empty());
  for (const std::string &library : libraries) {
    std::cout << "CBLAS mapped: " << library << '\n';
    RecordProperty("cblas", library);
  }
}

}  // namespace
