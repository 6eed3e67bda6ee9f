// Calls of the beta, four-parameter beta, gamma and inverse-gamma densities
// for the whole-library tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_BETA_GAMMA_H
#define LOGPDF_TESTS_CALLS_BETA_GAMMA_H

namespace logpdf_test {

// Appends two rows for each of four scalar densities, one with ordinary parameters and one with a
// negative first shape. A row carries its name, its inputs in argument order, no scratch, and the
// adapter that makes the call. The negative shapes are not integers, so they miss the gamma
// function's poles.
inline void append_beta_gamma_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"beta", {0.35, 2.5, 0.7}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, negative shape", {0.3, -0.5, 3.0}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"four-parameter beta", {1.2, 3.0, 1.5, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  // With bounds -1 and 4 the point 1.2 lies (1.2 + 1) / 5 = 0.44 of the way across.
  calls.push_back({"four-parameter beta, negative shape", {1.2, -1.5, 2.0, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"gamma", {2.5, 3.3, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"gamma, negative shape", {2.5, -2.5, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"inverse gamma", {0.8, 2.1, 1.3}, 0, scalar3(comp_inv_gamma_logpdf)});
  calls.push_back({"inverse gamma, negative shape", {0.8, -0.5, 1.3}, 0,
                   scalar3(comp_inv_gamma_logpdf)});
}

}  // namespace logpdf_test

#endif
