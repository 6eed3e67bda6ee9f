// Calls of the truncated normal density for the whole-library tests;
// included by entry_point_calls.h.  One row per way the value is formed:
// bounds straddling the mean (wide, narrow, vanishing), each tail with the
// nearer bound in the erfc range and in the Mills-ratio range, wide and
// narrow (the quadrature, and a width that underflows), infinite bounds,
// and the batch call with its shared parameters broadcast in part and in
// full.
#ifndef LOGPDF_TESTS_CALLS_TRUNCATED_NORMAL_H
#define LOGPDF_TESTS_CALLS_TRUNCATED_NORMAL_H

#include <cmath>
#include <vector>

#include "normal.h"  // sum_of

namespace logpdf_test {

inline void append_truncated_normal_calls(std::vector<EntryPointCall> &calls) {
  struct Row {
    const char *name;
    std::vector<double> inputs;  // x, mu, v, lo, hi
  };
  const Row rows[] = {
      {"truncated normal", {0.3, 0.1, 2.0, -1.0, 1.5}},
      {"truncated normal, a bound on the mean", {2.0, 2.0, 0.3, 2.0, 3.5}},
      {"truncated normal, infinite bounds", {1.0, 0.0, 1.0, -INFINITY, INFINITY}},
      {"truncated normal, narrow straddle", {0.001, 0.0, 1.0, -0.002, 0.005}},
      {"truncated normal, vanishing straddle", {0.0, 0.0, 1.0, -1e-20, 1e-20}},
      {"truncated normal, vanishing straddle, huge v", {1e-300, 0.0, 1e300, -1e-300, 2e-300}},
      {"truncated normal, upper tail", {11, 0, 1, 10, 12}},
      {"truncated normal, upper tail to +inf", {1.5, 0.0, 1.0, 1.0, INFINITY}},
      {"truncated normal, narrow upper tail", {2.0, 0.3, 2.0, 1.9, 2.2}},
      {"truncated normal, narrow tail, bounds an ulp apart",
       {1414213.8623730955, 0.3, 2.0, 1414213.8623730952, 1414213.8623730955}},
      {"truncated normal, narrow tail, width underflows",
       {1e-160, 0.0, 1e300, 1e-160, 1.0000000000000001e-160}},
      {"truncated normal, Mills-ratio range", {30.0, 0.0, 1.0, 29.0, 31.0}},
      {"truncated normal, Mills-ratio range to +inf", {1e4, 0.0, 1.0, 1e4, INFINITY}},
      {"truncated normal, narrow Mills-ratio range", {100.0, 0.0, 1.0, 100.0, 100.001}},
      {"truncated normal, far lower tail", {-40, 0, 1, -50, -35}},
      {"truncated normal, narrow lower tail", {-1.65, -1.5, 0.25, -1.8, -1.5000005}},
      {"truncated normal, lower tail from -inf", {-1003.0, 3.0, 4.0, -INFINITY, -997.0}},
      {"truncated normal, x far outside", {0.0, 0.0, 1.0, 29.0, INFINITY}},
  };
  for (const Row &row : rows) {
    calls.push_back({row.name, row.inputs, 0, scalar5(tr2sdnormal_logpdf)});
  }
  // Batch rows: two points, at inputs 0 and 1, then the parameters.
  calls.push_back({"truncated normal batch, all shared, straddle", {0.3, -0.8, 0.1, 2.0, -1.0, 1.5}, 2,
                   [](const double *in, double *r, double *s) {
                     tr2sdnormal_logpdf_n(s, 2, in, 1, in + 2, 0, in + 3, 0, in + 4, 0, in + 5, 0);
                     *r = sum_of(s, 2);
                   }});
  calls.push_back({"truncated normal batch, all shared, upper tail", {11.0, 10.5, 0.0, 1.0, 10.0, 12.0}, 2,
                   [](const double *in, double *r, double *s) {
                     tr2sdnormal_logpdf_n(s, 2, in, 1, in + 2, 0, in + 3, 0, in + 4, 0, in + 5, 0);
                     *r = sum_of(s, 2);
                   }});
  calls.push_back({"truncated normal batch, all shared, lower Mills range",
                   {-30.0, -29.5, 0.0, 1.0, -31.0, -29.0}, 2,
                   [](const double *in, double *r, double *s) {
                     tr2sdnormal_logpdf_n(s, 2, in, 1, in + 2, 0, in + 3, 0, in + 4, 0, in + 5, 0);
                     *r = sum_of(s, 2);
                   }});
  // x, mu, lo, hi interleaved per point; v shared.
  calls.push_back({"truncated normal batch, v shared",
                   {0.3, 0.1, -1.0, 1.5, 11.0, 0.0, 10.0, 12.0, 2.0}, 2,
                   [](const double *in, double *r, double *s) {
                     tr2sdnormal_logpdf_n(s, 2, in, 4, in + 1, 4, in + 8, 0, in + 2, 4, in + 3, 4);
                     *r = sum_of(s, 2);
                   }});
  // x, mu, v, lo, hi per point.
  calls.push_back({"truncated normal batch, all strided",
                   {0.3, 0.1, 2.0, -1.0, 1.5, -1.65, -1.5, 0.25, -1.8, -1.5000005}, 2,
                   [](const double *in, double *r, double *s) {
                     tr2sdnormal_logpdf_n(s, 2, in, 5, in + 1, 5, in + 2, 5, in + 3, 5, in + 4, 5);
                     *r = sum_of(s, 2);
                   }});
}

}  // namespace logpdf_test

#endif
