// Calls of the Dirichlet density for the whole-library tests; included by
// entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_DIRICHLET_H
#define LOGPDF_TESTS_CALLS_DIRICHLET_H

namespace logpdf_test {

inline void append_dirichlet_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"Dirichlet", {0.1, 0.2, 0.3, 0.15, 0.25, 1.5, 0.8, 2.0, 3.5, 1.1}, 0,
                   [](const double *in, double *r, double *) {
                     comp_dirichlet_logpdf(r, in, in + 5, 5);
                   }});
  calls.push_back({"Dirichlet, negative concentration", {0.2, 0.3, 0.5, -0.5, 3.0, -1.5}, 0,
                   [](const double *in, double *r, double *) {
                     comp_dirichlet_logpdf(r, in, in + 3, 3);
                   }});
}

}  // namespace logpdf_test

#endif
