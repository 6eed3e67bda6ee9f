// A table of calls that covers all 17 entry points, for the tests that run
// the whole library at once (threads, allocation, hidden state).  Each call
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

inline std::vector<EntryPointCall> entry_point_calls() {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  const auto vector_of = [&](int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double &x : v) x = coordinate(random);
    return v;
  };

  std::vector<EntryPointCall> calls = {
      {"std normal", {1.3}, 0,
       [](const double *in, double *r, double *) { comp_std_normal_logpdf(r, in[0]); }},
      {"zero-mean normal", {-0.7, 1.9}, 0,
       [](const double *in, double *r, double *) {
         comp_zero_mean_normal_logpdf(r, in[0], in[1]);
       }},
      {"normal", {2.2, -0.4, 0.6}, 0,
       [](const double *in, double *r, double *) {
         comp_normal_logpdf(r, in[0], in[1], in[2]);
       }},
  };
  const auto scalar5 = [](void (*entry)(double *, double, double, double, double, double)) {
    return [entry](const double *in, double *r, double *) {
      entry(r, in[0], in[1], in[2], in[3], in[4]);
    };
  };
  const auto scalar3 = [](void (*entry)(double *, double, double, double)) {
    return [entry](const double *in, double *r, double *) { entry(r, in[0], in[1], in[2]); };
  };
  calls.push_back({"truncated normal", {0.3, 0.1, 2.0, -1.0, 1.5}, 0, scalar5(tr2sdnormal_logpdf)});
  calls.push_back({"truncated normal, upper tail", {11, 0, 1, 10, 12}, 0, scalar5(tr2sdnormal_logpdf)});
  calls.push_back({"truncated normal, far lower tail", {-40, 0, 1, -50, -35}, 0,
                   scalar5(tr2sdnormal_logpdf)});
  calls.push_back({"beta", {0.35, 2.5, 0.7}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"beta, negative shape", {0.3, -0.5, 3.0}, 0, scalar3(comp_beta_logpdf)});
  calls.push_back({"four-parameter beta", {1.2, 3.0, 1.5, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"four-parameter beta, negative shape", {1.2, -1.5, 2.0, -1.0, 4.0}, 0,
                   scalar5(comp_gen_beta_logpdf)});
  calls.push_back({"gamma", {2.5, 3.3, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"gamma, negative shape", {2.5, -2.5, 1.7}, 0, scalar3(comp_gamma_logpdf)});
  calls.push_back({"inverse gamma", {0.8, 2.1, 1.3}, 0, scalar3(comp_inv_gamma_logpdf)});
  calls.push_back({"inverse gamma, negative shape", {0.8, -0.5, 1.3}, 0,
                   scalar3(comp_inv_gamma_logpdf)});

  // Multivariate normal, d = 8, the factor in both orientations.
  constexpr int d = 8;
  const std::vector<double> lower = random_lower_factor(d, random);
  const std::vector<double> x = vector_of(d), mu = vector_of(d);
  for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    const std::vector<double> &factor = uplo == LOGPDF_LOWER ? lower : transposed(lower, d);
    const std::string orientation = uplo == LOGPDF_LOWER ? ", lower" : ", upper";
    calls.push_back({"multivariate normal zero mean" + orientation, joined(x, factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_zero_mean_logpdf(r, in, in + d, d, uplo, work);
                     }});
    calls.push_back({"multivariate normal" + orientation, joined(joined(x, mu), factor), d,
                     [uplo](const double *in, double *r, double *work) {
                       comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, uplo, work);
                     }});
  }
  calls.push_back({"multivariate normal, bad code", joined(joined(x, mu), lower), d,
                   [](const double *in, double *r, double *work) {
                     comp_mult_normal_logpdf(r, in, in + d, in + 2 * d, d, 0, work);
                   }});

  calls.push_back({"Dirichlet", {0.1, 0.2, 0.3, 0.15, 0.25, 1.5, 0.8, 2.0, 3.5, 1.1}, 0,
                   [](const double *in, double *r, double *) {
                     comp_dirichlet_logpdf(r, in, in + 5, 5);
                   }});
  calls.push_back({"Dirichlet, negative concentration", {0.2, 0.3, 0.5, -0.5, 3.0, -1.5}, 0,
                   [](const double *in, double *r, double *) {
                     comp_dirichlet_logpdf(r, in, in + 3, 3);
                   }});

  // Wishart laws, p = 5: the X factor as given, the scale factor transposed
  // (code 121).  nu = 3.5 < p - 1 reports and takes lgamma at negative
  // non-integer arguments.
  constexpr int p = 5;
  const std::vector<double> x_factor = random_lower_factor(p, random);
  const std::vector<double> scale_upper = transposed(random_lower_factor(p, random), p);
  const std::vector<double> wishart_inputs = joined(x_factor, scale_upper);
  for (double nu : {9.5, 3.5}) {
    const std::string dof = nu < p - 1 ? ", too few degrees of freedom" : "";
    calls.push_back({"Wishart" + dof, joined(wishart_inputs, {nu}), p * p,
                     [](const double *in, double *r, double *work) {
                       comp_wishart_logpdf(r, in, in + p * p, in[2 * p * p], p, LOGPDF_LOWER,
                                           LOGPDF_UPPER, work);
                     }});
    calls.push_back({"inverse Wishart" + dof, joined(wishart_inputs, {nu}), p * p,
                     [](const double *in, double *r, double *work) {
                       comp_inv_wishart_logpdf(r, in, in + p * p, in[2 * p * p], p,
                                               LOGPDF_LOWER, LOGPDF_UPPER, work);
                     }});
  }

  // Univariate mixtures, K = 4: weights summing exactly to 1, and weights
  // (0.7, 0.2, 0.1) whose sum misses 1 and is reported.
  calls.push_back({"mixture of zero-mean normals",
                   {0.4, 0.125, 0.25, 0.5, 0.125, 0.5, 1.0, 2.0, 4.0}, 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_zero_mean_normal_logpdf(r, in[0], 4, in + 1, in + 5, components);
                   }});
  calls.push_back({"mixture of normals",
                   {-0.3, 0.125, 0.25, 0.5, 0.125, -1.0, 0.0, 0.5, 2.0, 0.5, 1.0, 2.0, 4.0}, 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 4, in + 1, in + 5, in + 9, components);
                   }});
  calls.push_back({"mixture of normals, weights not summing to 1",
                   {0.2, 0.7, 0.2, 0.1, -1.0, 0.0, 1.0, 0.5, 1.0, 2.0}, 3,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 3, in + 1, in + 4, in + 7, components);
                   }});

  // Multivariate mixtures, K = 3 components in m = 4 dimensions; scratch is
  // the component buffer followed by the work array.
  constexpr int k = 3, m = 4;
  std::vector<double> factors;
  for (int j = 0; j < k; ++j) factors = joined(factors, random_lower_factor(m, random));
  const std::vector<double> point = vector_of(m), weights = {0.2, 0.5, 0.3};
  const std::vector<double> means = vector_of(k * m);
  calls.push_back({"mixture of zero-mean multivariate normals",
                   joined(joined(point, weights), factors), k + m,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_zero_mean_mult_normal_logpdf(r, in, k, in + m, in + m + k, m,
                                                            LOGPDF_LOWER, scratch, scratch + k);
                   }});
  calls.push_back({"mixture of multivariate normals",
                   joined(joined(joined(point, weights), means), factors), k + m,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_mult_normal_logpdf(r, in, k, in + m, in + m + k,
                                                  in + m + k + k * m, m, LOGPDF_LOWER,
                                                  scratch, scratch + k);
                   }});
  return calls;
}

}  // namespace logpdf_test

#endif
