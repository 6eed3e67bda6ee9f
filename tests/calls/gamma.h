// Calls of the gamma and inverse-gamma densities for the whole-library
// tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_GAMMA_H
#define LOGPDF_TESTS_CALLS_GAMMA_H

namespace logpdf_test {

inline void append_gamma_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"gamma", {2.5, 3.3, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"gamma, negative shape", {2.5, -2.5, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"inverse gamma", {0.8, 2.1, 1.3}, 0, scalar3(comp_inv_gamma_logpdf)});
  calls.push_back({"inverse gamma, negative shape", {0.8, -0.5, 1.3}, 0,
                   scalar3(comp_inv_gamma_logpdf)});
}

}  // namespace logpdf_test

#endif
