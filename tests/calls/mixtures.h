// Calls of the univariate and multivariate normal mixtures for the whole-
// library tests; included by entry_point_calls.h.
#ifndef LOGPDF_TESTS_CALLS_MIXTURES_H
#define LOGPDF_TESTS_CALLS_MIXTURES_H

#include "batch.h"

namespace logpdf_test {

// Univariate mixtures, K = 4: weights summing exactly to 1, weights
// (0.7, 0.2, 0.1) whose sum misses 1 and is reported, a zero weight, all
// weights zero (every cell -inf) and K = 0; batches of 300 points (a block
// of 256 and the rest), one strided and one with x broadcast.
inline void append_univariate_mixture_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"mixture of zero-mean normals",
                   {0.4, 0.125, 0.25, 0.5, 0.125, 0.5, 1.0, 2.0, 4.0}, 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_zero_mean_normal_logpdf(r, in[0], 4, in + 1, in + 5, components);
                   }});
  const std::vector<double> params = {0.125, 0.25, 0.5, 0.125, -1.0, 0.0, 0.5, 2.0,
                                      0.5,   1.0,  2.0, 4.0};
  calls.push_back({"mixture of normals", joined({-0.3}, params), 4,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 4, in + 1, in + 5, in + 9, components);
                   }});
  calls.push_back({"mixture of normals, weights not summing to 1",
                   {0.2, 0.7, 0.2, 0.1, -1.0, 0.0, 1.0, 0.5, 1.0, 2.0}, 3,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 3, in + 1, in + 4, in + 7, components);
                   }});
  for (const std::vector<double> &w : {std::vector<double>{0.5, 0.0, 0.5},
                                       std::vector<double>{0.0, 0.0, 0.0}}) {
    const std::string which = w[0] == 0.0 ? "all weights zero" : "a zero weight";
    calls.push_back({"mixture of normals, " + which, joined(joined({0.7}, w), {-1.0, 0.0, 1.0, 0.5, 1.0, 2.0}), 3,
                     [](const double *in, double *r, double *components) {
                       comp_mixt_normal_logpdf(r, in[0], 3, in + 1, in + 4, in + 7, components);
                     }});
    calls.push_back({"mixture of zero-mean normals, " + which, joined(joined({0.7}, w), {0.5, 1.0, 2.0}), 3,
                     [](const double *in, double *r, double *components) {
                       comp_mixt_zero_mean_normal_logpdf(r, in[0], 3, in + 1, in + 4, components);
                     }});
  }
  calls.push_back({"mixture of normals, K = 0", {0.5}, 0,
                   [](const double *in, double *r, double *components) {
                     comp_mixt_normal_logpdf(r, in[0], 0, in, in, in, components);
                   }});

  std::mt19937_64 random(20240612);
  constexpr std::size_t n = 300;
  const std::vector<double> x = random_vector(2 * n, random);
  const std::size_t at_w = x.size();
  calls.push_back(batch_call("mixture of normals batch, x every second double", joined(x, params), n,
                             4 * n, [](const double *in, double *results, double *components) {
                               comp_mixt_normal_logpdf_n(results, n, in, 2, 4, in + 2 * n,
                                                         in + 2 * n + 4, in + 2 * n + 8, components);
                             }));
  calls.push_back(batch_call("mixture of zero-mean normals batch, a zero weight",
                             joined(x, {0.5, 0.0, 0.5, 0.5, 1.0, 2.0}), n, 3 * n,
                             [at_w](const double *in, double *results, double *components) {
                               comp_mixt_zero_mean_normal_logpdf_n(results, n, in, 1, 3, in + at_w,
                                                                   in + at_w + 3, components);
                             }));
  calls.push_back(batch_call("mixture of normals batch, x broadcast, weights not summing to 1",
                             {0.2, 0.7, 0.2, 0.1, -1.0, 0.0, 1.0, 0.5, 1.0, 2.0}, 5, 15,
                             [](const double *in, double *results, double *components) {
                               comp_mixt_normal_logpdf_n(results, 5, in, 0, 3, in + 1, in + 4, in + 7,
                                                         components);
                             }));
  calls.push_back(batch_call("mixture of zero-mean normals batch, K = 0", {0.5, 1.5}, 2, 0,
                             [](const double *in, double *results, double *components) {
                               comp_mixt_zero_mean_normal_logpdf_n(results, 2, in, 1, 0, in, in,
                                                                   components);
                             }));
}

// Multivariate mixtures, K = 3 components in m = 4 dimensions, lower and
// upper factors; scratch is the component buffer followed by the work
// array.  A zero weight, all weights zero, a bad code, K = 0 and d = 0;
// batches at m = 4 (substitution) and m = 20 (dtrsm), 50 points with rows
// m + 1 apart.
inline void append_multivariate_mixture_calls(std::vector<EntryPointCall> &calls) {
  std::mt19937_64 random(20240613);
  constexpr int k = 3, m = 4;
  std::vector<double> lower;
  for (int j = 0; j < k; ++j) lower = joined(lower, random_lower_factor(m, random));
  std::vector<double> upper;
  for (int j = 0; j < k; ++j) {
    const std::vector<double> one(lower.begin() + j * m * m, lower.begin() + (j + 1) * m * m);
    upper = joined(upper, transposed(one, m));
  }
  const std::vector<double> point = random_vector(m, random);
  const std::vector<double> means = random_vector(k * m, random);
  struct Weights {
    const char *name;
    std::vector<double> w;
  };
  const Weights weightings[] = {{"", {0.2, 0.5, 0.3}},
                                {", a zero weight", {0.5, 0.0, 0.5}},
                                {", all weights zero", {0.0, 0.0, 0.0}}};
  for (const Weights &weights : weightings) {
    for (int uplo : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      const std::vector<double> &factors = uplo == LOGPDF_LOWER ? lower : upper;
      const std::string name =
          std::string(uplo == LOGPDF_LOWER ? ", lower" : ", upper") + weights.name;
      calls.push_back({"mixture of zero-mean multivariate normals" + name,
                       joined(joined(point, weights.w), factors), k + m,
                       [uplo](const double *in, double *r, double *scratch) {
                         comp_mixt_zero_mean_mult_normal_logpdf(r, in, k, in + m, in + m + k, m,
                                                                uplo, scratch, scratch + k);
                       }});
      calls.push_back({"mixture of multivariate normals" + name,
                       joined(joined(joined(point, weights.w), means), factors), k + m,
                       [uplo](const double *in, double *r, double *scratch) {
                         comp_mixt_mult_normal_logpdf(r, in, k, in + m, in + m + k,
                                                      in + m + k + k * m, m, uplo, scratch,
                                                      scratch + k);
                       }});
    }
  }
  const std::vector<double> inputs = joined(joined(joined(point, {0.2, 0.5, 0.3}), means), lower);
  calls.push_back({"mixture of multivariate normals, bad code", inputs, k + m,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_mult_normal_logpdf(r, in, k, in + m, in + m + k, in + m + k + k * m,
                                                  m, 7, scratch, scratch + k);
                   }});
  calls.push_back({"mixture of multivariate normals, K = 0", inputs, 0,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_mult_normal_logpdf(r, in, 0, in, in, in, m, LOGPDF_LOWER, scratch,
                                                  scratch);
                   }});
  calls.push_back({"mixture of zero-mean multivariate normals, d = 0", inputs, k,
                   [](const double *in, double *r, double *scratch) {
                     comp_mixt_zero_mean_mult_normal_logpdf(r, in, k, in + m, in, 0, LOGPDF_UPPER,
                                                            scratch, scratch + k);
                   }});

  constexpr std::size_t n = 50;
  for (int dimension : {4, 20}) {
    const std::size_t ldx = static_cast<std::size_t>(dimension) + 1;
    const std::size_t cells = n * k, work = n * static_cast<std::size_t>(dimension);
    std::vector<double> factors;
    for (int j = 0; j < k; ++j) factors = joined(factors, random_lower_factor(dimension, random));
    const std::vector<double> points = random_points(n, dimension, ldx, random);
    const std::vector<double> batch_means = random_vector(k * dimension, random);
    const std::size_t at_w = points.size(), at_means = at_w + k;
    const std::size_t at_factors = at_means + batch_means.size();
    const std::string name = " batch, d = " + std::to_string(dimension);
    for (int uplo : {LOGPDF_LOWER, 120}) {
      const std::string code = uplo == LOGPDF_LOWER ? "" : ", bad code";
      calls.push_back(batch_call(
          "mixture of multivariate normals" + name + code,
          joined(joined(joined(points, {0.25, 0.0, 0.75}), batch_means), factors), n,
          cells + work, [=](const double *in, double *results, double *scratch) {
            comp_mixt_mult_normal_logpdf_n(results, n, in, ldx, k, in + at_w, in + at_means,
                                           in + at_factors, dimension, uplo, scratch,
                                           scratch + cells);
          }));
    }
    calls.push_back(batch_call(
        "mixture of zero-mean multivariate normals" + name + ", upper",
        joined(joined(points, {0.25, 0.5, 0.25}), factors), n, cells + work,
        [=](const double *in, double *results, double *scratch) {
          comp_mixt_zero_mean_mult_normal_logpdf_n(results, n, in, ldx, k, in + at_w,
                                                   in + at_means, dimension, LOGPDF_UPPER,
                                                   scratch, scratch + cells);
        }));
  }
  calls.push_back(batch_call("mixture of multivariate normals batch, K = 0 and d = 0",
                             {1.0, 2.0}, 2, 0,
                             [](const double *in, double *results, double *scratch) {
                               comp_mixt_mult_normal_logpdf_n(results, 2, in, 1, 0, in, in, in, 0,
                                                              LOGPDF_LOWER, scratch, scratch);
                             }));
  calls.push_back(batch_call("mixture of zero-mean multivariate normals batch, d = 0",
                             {1.0, 2.0, 0.5, 0.5}, 2, 4,
                             [](const double *in, double *results, double *scratch) {
                               comp_mixt_zero_mean_mult_normal_logpdf_n(
                                   results, 2, in, 1, 2, in + 2, in, 0, LOGPDF_LOWER, scratch,
                                   scratch + 4);
                             }));
}

inline void append_mixture_calls(std::vector<EntryPointCall> &calls) {
  append_univariate_mixture_calls(calls);
  append_multivariate_mixture_calls(calls);
}

}  // namespace logpdf_test

#endif
