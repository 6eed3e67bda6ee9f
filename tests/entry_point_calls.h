// A table of calls that covers every entry point, for the tests that run
// the whole library at once (threads, allocation, hidden state, FP flags).  Each call
// reads its inputs from one array of doubles handed to it, stores into the
// result slot it is given and may overwrite only the scratch it is given, so
// a test can give every call fresh, guarded or per-thread memory.
//
// The inputs are fixed: random but well-conditioned Cholesky factors from a
// seeded generator, lgamma-using densities at negative non-integer shapes
// (where lgamma's sign is negative), tail bounds of the truncated normal,
// and a few bad inputs that print a diagnostic line.
#ifndef LOGPDF_TESTS_ENTRY_POINT_CALLS_H
#define LOGPDF_TESTS_ENTRY_POINT_CALLS_H

#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "logpdf.h"

namespace logpdf_test {

struct EntryPointCall {
  std::string name;
  std::vector<double> inputs;  // read only
  std::size_t scratch_size;    // doubles of scratch the call may overwrite
  std::function<void(const double *inputs, double *result, double *scratch)> call;
};

// A d x d lower Cholesky factor, row-major, with diagonal in [0.5, 2] and
// entries below it in [-0.5, 0.5]; zeros above the diagonal.
inline std::vector<double> random_lower_factor(int d, std::mt19937_64 &random) {
  std::uniform_real_distribution<double> diagonal(0.5, 2.0), below(-0.5, 0.5);
  std::vector<double> factor(static_cast<std::size_t>(d) * d, 0.0);
  for (int i = 0; i < d; ++i) {
    for (int j = 0; j < i; ++j) factor[i * d + j] = below(random);
    factor[i * d + i] = diagonal(random);
  }
  return factor;
}

// The transpose of a d x d matrix (nothing for d < 1).
inline std::vector<double> transposed(const std::vector<double> &m, int d) {
  const std::size_t n = d > 0 ? static_cast<std::size_t>(d) : 0;
  std::vector<double> t(m.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) t[j * n + i] = m[i * n + j];
  }
  return t;
}

// a followed by b.
inline std::vector<double> joined(std::vector<double> a, const std::vector<double> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The result slot followed by the scratch, as the call left them, from
// scratch that held `fill` before the call.
inline std::vector<double> outputs_of(const EntryPointCall &call, double fill) {
  std::vector<double> out(1 + call.scratch_size, fill);
  call.call(call.inputs.data(), out.data(), out.data() + 1);
  return out;
}

inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Random coordinates in [-2, 2].
inline std::vector<double> random_vector(int n, std::mt19937_64 &random) {
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double &x : v) x = coordinate(random);
  return v;
}

using ScalarEntry3 = void (*)(double *, double, double, double);
using ScalarEntry5 = void (*)(double *, double, double, double, double, double);

inline std::function<void(const double *, double *, double *)> scalar3(ScalarEntry3 entry) {
  return [entry](const double *in, double *r, double *) { entry(r, in[0], in[1], in[2]); };
}

inline std::function<void(const double *, double *, double *)> scalar5(ScalarEntry5 entry) {
  return [entry](const double *in, double *r, double *) {
    entry(r, in[0], in[1], in[2], in[3], in[4]);
  };
}

}  // namespace logpdf_test

// One file of calls per family, each appending its rows.
#include "calls/beta.h"
#include "calls/dirichlet.h"
#include "calls/gamma.h"
#include "calls/mixtures.h"
#include "calls/mult_normal.h"
#include "calls/normal.h"
#include "calls/truncated_normal.h"
#include "calls/wishart.h"

namespace logpdf_test {

inline std::vector<EntryPointCall> entry_point_calls() {
  std::vector<EntryPointCall> calls;
  append_normal_calls(calls);
  append_truncated_normal_calls(calls);
  append_beta_calls(calls);
  append_gamma_calls(calls);
  append_mult_normal_calls(calls);
  append_dirichlet_calls(calls);
  append_wishart_calls(calls);
  append_mixture_calls(calls);
  return calls;
}

}  // namespace logpdf_test

#endif
