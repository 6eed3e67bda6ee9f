// Calls of the truncated normal density for the whole-library tests;
// included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_TRUNCATED_NORMAL_H
#define LOGPDF_TESTS_CALLS_TRUNCATED_NORMAL_H

namespace logpdf_test {

inline void append_truncated_normal_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"truncated normal", {0.3, 0.1, 2.0, -1.0, 1.5}, 0, scalar5(tr2sdnormal_logpdf)});
  calls.push_back({"truncated normal, upper tail", {11, 0, 1, 10, 12}, 0, scalar5(tr2sdnormal_logpdf)});
  calls.push_back({"truncated normal, far lower tail", {-40, 0, 1, -50, -35}, 0,
                   scalar5(tr2sdnormal_logpdf)});
}

}  // namespace logpdf_test

#endif
