// Calls of the standard, zero-mean and general normal densities for the
// whole-library tests; included by entry_point_calls.h.  Besides ordinary
// points there are points where x*x overflows although the value is finite,
// and a mean so far from x that x - mu overflows.  The batch calls write
// their n values into the scratch and store their sum in the result slot,
// finite when every value is.
#ifndef LOGPDF_TESTS_CALLS_NORMAL_H
#define LOGPDF_TESTS_CALLS_NORMAL_H

#include <cstddef>
#include <functional>
#include <vector>

namespace logpdf_test {

// The sum of n values, stored by the batch rows.
inline double sum_of(const double *values, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum = sum + values[i];
  return sum;
}

inline void append_normal_calls(std::vector<EntryPointCall> &calls) {
  using Call = std::function<void(const double *, double *, double *)>;
  const Call std_normal = [](const double *in, double *r, double *) {
    comp_std_normal_logpdf(r, in[0]);
  };
  const Call zero_mean = [](const double *in, double *r, double *) {
    comp_zero_mean_normal_logpdf(r, in[0], in[1]);
  };
  calls.push_back({"std normal", {1.3}, 0, std_normal});
  calls.push_back({"std normal, x*x overflows", {-1.5e154}, 0, std_normal});
  calls.push_back({"zero-mean normal", {-0.7, 1.9}, 0, zero_mean});
  calls.push_back({"zero-mean normal, (x/sigma)^2 overflows", {3e154, 2.0}, 0, zero_mean});
  calls.push_back({"normal", {2.2, -0.4, 0.6}, 0, scalar3(comp_normal_logpdf)});
  calls.push_back({"normal, x - mu overflows", {1.7e308, -1.7e308, 1e308}, 0,
                   scalar3(comp_normal_logpdf)});
  // Inputs: x0..x3 at 0..3, then parameters.
  calls.push_back({"std normal batch, strided", {0.3, 9.0, -1.2, 9.0, 1.5e154}, 3,
                   [](const double *in, double *r, double *s) {
                     comp_std_normal_logpdf_n(s, 3, in, 2);
                     *r = sum_of(s, 3);
                   }});
  calls.push_back({"std normal batch, backwards", {0.3, -1.2, 2.5}, 3,
                   [](const double *in, double *r, double *s) {
                     comp_std_normal_logpdf_n(s, 3, in + 2, -1);
                     *r = sum_of(s, 3);
                   }});
  calls.push_back({"zero-mean normal batch, sigma broadcast", {0.3, -1.2, 3e154, 2.0}, 3,
                   [](const double *in, double *r, double *s) {
                     comp_zero_mean_normal_logpdf_n(s, 3, in, 1, in + 3, 0);
                     *r = sum_of(s, 3);
                   }});
  calls.push_back({"zero-mean normal batch, sigma strided", {0.3, 0.7, -1.2, 1.9}, 2,
                   [](const double *in, double *r, double *s) {
                     comp_zero_mean_normal_logpdf_n(s, 2, in, 2, in + 1, 2);
                     *r = sum_of(s, 2);
                   }});
  calls.push_back({"normal batch, sigma broadcast", {0.3, 1.7e308, 0.1, -1.7e308, 1e308}, 2,
                   [](const double *in, double *r, double *s) {
                     comp_normal_logpdf_n(s, 2, in, 1, in + 2, 1, in + 4, 0);
                     *r = sum_of(s, 2);
                   }});
  calls.push_back({"normal batch, all strided", {0.3, 0.1, 0.6, -2.0, 1.0, 1.5}, 2,
                   [](const double *in, double *r, double *s) {
                     comp_normal_logpdf_n(s, 2, in, 3, in + 1, 3, in + 2, 3);
                     *r = sum_of(s, 2);
                   }});
  calls.push_back({"normal batch, mu broadcast", {0.3, -2.0, 0.1, 0.6, 1.5}, 2,
                   [](const double *in, double *r, double *s) {
                     comp_normal_logpdf_n(s, 2, in, 1, in + 2, 0, in + 3, 1);
                     *r = sum_of(s, 2);
                   }});
}

}  // namespace logpdf_test

#endif
