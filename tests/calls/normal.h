// Calls of the standard, zero-mean and general normal densities for the
// whole-library tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_NORMAL_H
#define LOGPDF_TESTS_CALLS_NORMAL_H

namespace logpdf_test {

inline void append_normal_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"std normal", {1.3}, 0,
                   [](const double *in, double *r, double *) { comp_std_normal_logpdf(r, in[0]); }});
  calls.push_back({"zero-mean normal", {-0.7, 1.9}, 0,
                   [](const double *in, double *r, double *) {
                     comp_zero_mean_normal_logpdf(r, in[0], in[1]);
                   }});
  calls.push_back({"normal", {2.2, -0.4, 0.6}, 0,
                   [](const double *in, double *r, double *) {
                     comp_normal_logpdf(r, in[0], in[1], in[2]);
                   }});
}

}  // namespace logpdf_test

#endif
