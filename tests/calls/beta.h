// Calls of the beta and four-parameter beta densities for the whole-library
// tests; included by entry_point_calls.h.  One row per form and gate:
// the direct form (negative shapes too), the large-shape form with both
// shapes at least 10 (the point nearer either bound, and below 2^-1022)
// and with one shape below 10 (either one), the width beyond the double
// range, and the batch calls, broadcast and strided.
#ifndef LOGPDF_TESTS_CALLS_BETA_H
#define LOGPDF_TESTS_CALLS_BETA_H

namespace logpdf_test {

// A batch of three points whose results go to the scratch; the result slot
// holds their sum, so that it is finite only when every point's value is.
inline std::function<void(const double *, double *, double *)> beta_batch(
    std::ptrdiff_t incx, std::ptrdiff_t inc_shapes) {
  return [incx, inc_shapes](const double *in, double *r, double *scratch) {
    comp_beta_logpdf_n(scratch, 3, in, incx, in + 3, inc_shapes, in + 6, inc_shapes);
    *r = scratch[0] + scratch[1] + scratch[2];
  };
}

inline std::function<void(const double *, double *, double *)> gen_beta_batch(
    std::ptrdiff_t incx, std::ptrdiff_t inc_rest) {
  return [incx, inc_rest](const double *in, double *r, double *scratch) {
    comp_gen_beta_logpdf_n(scratch, 3, in, incx, in + 3, inc_rest, in + 6, inc_rest,
                           in + 9, inc_rest, in + 12, inc_rest);
    *r = scratch[0] + scratch[1] + scratch[2];
  };
}

inline void append_beta_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"beta", {0.35, 2.5, 0.7}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, negative shape", {0.3, -0.5, 3.0}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, large shapes", {0.0099, 1e15, 1e17}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, large shapes, point near 1", {0.9, 1e17, 1e15}, 0,
                   scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, large shapes, point below 2^-1022", {1e-310, 20.0, 1e10}, 0,
                   scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, one small shape", {1e-17, 2.0, 1e16}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, one small shape second", {0.999, 1e6, 0.5}, 0,
                   scalar3(comp_beta_logpdf)});
  calls.push_back({"beta batch, broadcast shapes",
                   {0.35, 0.5, 0.9, 2.5, 0.0, 0.0, 0.7}, 3, beta_batch(1, 0)});
  calls.push_back({"beta batch, broadcast negative shape",
                   {0.35, 0.5, 0.9, -0.5, 0.0, 0.0, 3.0}, 3, beta_batch(1, 0)});
  calls.push_back({"beta batch, broadcast large shapes",
                   {0.35, 0.5, 0.9, 1e8, 0.0, 0.0, 2e8}, 3, beta_batch(1, 0)});
  calls.push_back({"beta batch, strided", {0.35, 0.5, 0.9, 2.5, 1e8, 0.5, 0.7, 1e8, 3.0}, 3,
                   beta_batch(1, 1)});
  calls.push_back({"four-parameter beta", {1.2, 3.0, 1.5, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, negative shape", {1.2, -1.5, 2.0, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, zero width", {1.2, 3.0, 1.5, 2.0, 2.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, width beyond the double range",
                   {0.0, 2.0, 3.0, -1.7e308, 1.7e308}, 0, scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, large shapes", {1.0099, 1e15, 1e17, 1.0, 2.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, large shapes, wide", {1e307, 1e10, 1e10, -1.7e308, 1.7e308},
                   0, scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, large shapes, fraction underflowing to 0",
                   {1e-320, 40.0, 50.0, 0.0, 1e10}, 0, scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, one small shape", {0.5e-17, 2.0, 1e16, 0.0, 0.1}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta batch, broadcast",
                   {1.2, 0.0, 3.5, 3.0, 0, 0, 1.5, 0, 0, -1.0, 0, 0, 4.0}, 3,
                   gen_beta_batch(1, 0)});
  calls.push_back({"four-parameter beta batch, broadcast negative shape",
                   {1.2, 0.0, 3.5, -1.5, 0, 0, 2.0, 0, 0, -1.0, 0, 0, 4.0}, 3,
                   gen_beta_batch(1, 0)});
  calls.push_back({"four-parameter beta batch, broadcast large shapes",
                   {1.2, 0.0, 3.5, 1e9, 0, 0, 3e9, 0, 0, -1.0, 0, 0, 4.0}, 3,
                   gen_beta_batch(1, 0)});
  calls.push_back({"four-parameter beta batch, strided",
                   {1.2, 0.0, 1e300, 3.0, 1e9, 2.0, 1.5, 2e9, 3.0, -1.0, -1.0, -1.7e308,
                    4.0, 1.0, 1.7e308},
                   3, gen_beta_batch(1, 1)});
}

}  // namespace logpdf_test

#endif
