// Calls of the beta and four-parameter beta densities for the whole-library
// tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_BETA_H
#define LOGPDF_TESTS_CALLS_BETA_H

namespace logpdf_test {

inline void append_beta_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"beta", {0.35, 2.5, 0.7}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, negative shape", {0.3, -0.5, 3.0}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"four-parameter beta", {1.2, 3.0, 1.5, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, negative shape", {1.2, -1.5, 2.0, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
}

}  // namespace logpdf_test

#endif
