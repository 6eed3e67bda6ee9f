// Benchmark of the multivariate gradient twins: per point, the value and
// all its partials against the value alone
// ("mgrad/<law>/<size>/value_and_gradient" and "mgrad/<law>/<size>/value"),
// for the multivariate normal at d = 2 .. 64, its mixtures with K = 3, the
// Wishart pair at p = 2 .. 32 and the Dirichlet; and over a batch of 1e5
// points with the parameters shared, the batch gradient twin against a loop
// of per-point gradient calls ("mgrad_batch/<law>/<d>/batch" and
// ".../per_point_loop") at d = 2, 4, 8 and 32, and for the multivariate
// normal against the value batch twin (".../batch_value").
// bench/gradient_ratios_multivariate runs it and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "logpdf.h"

namespace {

using bench::kRingSize;
using bench::Random;

constexpr int kK = 3;                  // mixture components
constexpr std::ptrdiff_t kBatch = 100000;

// A case's two per-point calls at ring point i.
struct PointCase {
  std::string name;
  std::function<double(std::size_t i)> value, value_and_gradient;
};

// Factors of k components, each d*d, lower-triangular, well conditioned.
std::vector<double> factors(Random &random, int k, int d) {
  std::vector<double> all;
  for (int j = 0; j < k; ++j) {
    const std::vector<double> f = bench::lower_factor(random, static_cast<std::size_t>(d));
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

// Per-point cases share their arrays through shared pointers captured by
// the calls; each call writes into its own scratch.
struct Arrays {
  std::vector<double> x, mu, factor, w, grad, work, components;
};

std::vector<PointCase> point_cases() {
  Random random(20270113);
  std::vector<PointCase> cases;
  for (int d : {2, 4, 8, 16, 32, 64}) {
    auto a = std::make_shared<Arrays>();
    const std::size_t m = static_cast<std::size_t>(d);
    a->x = random.uniform_vector(kRingSize * m, -2.0, 2.0);
    a->mu = random.uniform_vector(m, -1.0, 1.0);
    a->factor = factors(random, 1, d);
    a->grad.resize(m * m + 2 * m);
    a->work.resize(2 * m);
    cases.push_back({"mgrad/mult_normal/" + std::to_string(d),
                     [a, d, m](std::size_t i) {
                       double r;
                       comp_mult_normal_logpdf(&r, a->x.data() + i * m, a->mu.data(),
                                               a->factor.data(), d, LOGPDF_LOWER, a->work.data());
                       return r;
                     },
                     [a, d, m](std::size_t i) {
                       double r;
                       double *g = a->grad.data();
                       comp_mult_normal_logpdf_grad(&r, g, g + m, g + 2 * m, a->x.data() + i * m,
                                                    a->mu.data(), a->factor.data(), d,
                                                    LOGPDF_LOWER, a->work.data());
                       return r + g[0];
                     }});
  }
  for (int d : {2, 8, 32}) {
    auto a = std::make_shared<Arrays>();
    const std::size_t m = static_cast<std::size_t>(d);
    a->x = random.uniform_vector(kRingSize * m, -2.0, 2.0);
    a->mu = random.uniform_vector(kK * m, -1.0, 1.0);
    a->factor = factors(random, kK, d);
    a->w = {0.3, 0.5, 0.2};
    a->grad.resize(m + kK + kK * m + kK * m * m);
    a->work.resize(2 * m);
    a->components.resize(kK);
    cases.push_back({"mgrad/mixt_mult_normal_3/" + std::to_string(d),
                     [a, d, m](std::size_t i) {
                       double r;
                       comp_mixt_mult_normal_logpdf(&r, a->x.data() + i * m, kK, a->w.data(),
                                                    a->mu.data(), a->factor.data(), d,
                                                    LOGPDF_LOWER, a->components.data(),
                                                    a->work.data());
                       return r;
                     },
                     [a, d, m](std::size_t i) {
                       double r;
                       double *g = a->grad.data();
                       comp_mixt_mult_normal_logpdf_grad(
                           &r, g, g + m, g + m + kK, g + m + kK + kK * m, a->x.data() + i * m, kK,
                           a->w.data(), a->mu.data(), a->factor.data(), d, LOGPDF_LOWER,
                           a->components.data(), a->work.data());
                       return r + g[0];
                     }});
  }
  for (int p : {2, 4, 8, 16, 32}) {
    for (bool inverse : {false, true}) {
      auto a = std::make_shared<Arrays>();
      const std::size_t m = static_cast<std::size_t>(p);
      a->x = factors(random, static_cast<int>(kRingSize), p);  // the ring of X factors
      a->factor = factors(random, 1, p);
      a->grad.resize(2 * m * m + 1);
      a->work.resize(2 * m * m);
      const double nu = p + 3.5;
      const auto value = inverse ? comp_inv_wishart_logpdf : comp_wishart_logpdf;
      const auto grad = inverse ? comp_inv_wishart_logpdf_grad : comp_wishart_logpdf_grad;
      cases.push_back({std::string(inverse ? "mgrad/inv_wishart/" : "mgrad/wishart/") +
                           std::to_string(p),
                       [a, p, m, nu, value](std::size_t i) {
                         double r;
                         value(&r, a->x.data() + i * m * m, a->factor.data(), nu, p, LOGPDF_LOWER,
                               LOGPDF_LOWER, a->work.data());
                         return r;
                       },
                       [a, p, m, nu, grad](std::size_t i) {
                         double r;
                         double *g = a->grad.data();
                         grad(&r, g, g + m * m, g + 2 * m * m, a->x.data() + i * m * m,
                              a->factor.data(), nu, p, LOGPDF_LOWER, LOGPDF_LOWER, a->work.data());
                         return r + g[0];
                       }});
    }
  }
  for (int k : {3, 10}) {
    auto a = std::make_shared<Arrays>();
    const std::size_t m = static_cast<std::size_t>(k);
    a->x = random.uniform_vector(kRingSize * m, 0.05, 1.0);
    a->mu = random.uniform_vector(m, 0.5, 8.0);  // the concentrations
    a->grad.resize(2 * m);
    cases.push_back({"mgrad/dirichlet/" + std::to_string(k),
                     [a, k, m](std::size_t i) {
                       double r;
                       comp_dirichlet_logpdf(&r, a->x.data() + i * m, a->mu.data(), k);
                       return r;
                     },
                     [a, k, m](std::size_t i) {
                       double r;
                       double *g = a->grad.data();
                       comp_dirichlet_logpdf_grad(&r, g, g + m, a->x.data() + i * m, a->mu.data(), k);
                       return r + g[0];
                     }});
  }
  return cases;
}

void register_point_cases() {
  for (const PointCase &c : point_cases()) {
    bench::register_timing(c.name + "/value", kRingSize, c.value);
    bench::register_timing(c.name + "/value_and_gradient", kRingSize, c.value_and_gradient);
  }
}

// A batch case: the batch gradient twin over kBatch points, and the loop of
// per-point gradient calls over the same points.
struct BatchCase {
  std::string name;
  int d;  // the factors' dimension
  std::function<void(Arrays &)> batch, per_point_loop;
  std::function<void(Arrays &)> batch_value = nullptr;  // the value batch twin, if timed
};

void register_batch_cases() {
  Random random(20270114);
  std::vector<BatchCase> cases;
  for (int d : {2, 4, 8, 32}) {
    const std::size_t m = static_cast<std::size_t>(d);
    cases.push_back({"mgrad_batch/mult_normal/" + std::to_string(d), d,
                     [d, m](Arrays &a) {
                       double *g = a.grad.data();
                       comp_mult_normal_logpdf_n_grad(a.components.data(), kBatch, a.x.data(), d,
                                                      a.mu.data(), a.factor.data(), d,
                                                      LOGPDF_LOWER, a.work.data(), nullptr, g,
                                                      g + kBatch * m, g + kBatch * m + m);
                     },
                     [d, m](Arrays &a) {
                       double *g = a.grad.data();
                       for (std::ptrdiff_t i = 0; i < kBatch; ++i) {
                         comp_mult_normal_logpdf_grad(a.components.data() + i, g + i * m,
                                                      g + kBatch * m, g + kBatch * m + m,
                                                      a.x.data() + i * d, a.mu.data(),
                                                      a.factor.data(), d, LOGPDF_LOWER,
                                                      a.work.data());
                       }
                     },
                     [d](Arrays &a) {
                       comp_mult_normal_logpdf_n(a.components.data(), kBatch, a.x.data(), d,
                                                 a.mu.data(), a.factor.data(), d, LOGPDF_LOWER,
                                                 a.work.data());
                     }});
    cases.push_back({"mgrad_batch/mixt_mult_normal_3/" + std::to_string(d), d,
                     [d, m](Arrays &a) {
                       double *g = a.grad.data();
                       comp_mixt_mult_normal_logpdf_n_grad(
                           a.components.data(), kBatch, a.x.data(), d, kK, a.w.data(), a.mu.data(),
                           a.factor.data(), d, LOGPDF_LOWER, a.components.data() + kBatch,
                           a.work.data(), nullptr, g, g + kBatch * m, g + kBatch * m + kK,
                           g + kBatch * m + kK + kK * m);
                     },
                     [d, m](Arrays &a) {
                       double *g = a.grad.data();
                       for (std::ptrdiff_t i = 0; i < kBatch; ++i) {
                         comp_mixt_mult_normal_logpdf_grad(
                             a.components.data() + i, g + i * m, g + kBatch * m,
                             g + kBatch * m + kK, g + kBatch * m + kK + kK * m, a.x.data() + i * d,
                             kK, a.w.data(), a.mu.data(), a.factor.data(), d, LOGPDF_LOWER,
                             a.components.data() + kBatch + i * kK, a.work.data());
                       }
                     }});
  }
  cases.push_back({"mgrad_batch/dirichlet/3", 3,
                   [](Arrays &a) {
                     comp_dirichlet_logpdf_n_grad(a.components.data(), kBatch, a.x.data(), 3,
                                                  a.mu.data(), 3, nullptr, a.grad.data(),
                                                  a.grad.data() + kBatch * 3);
                   },
                   [](Arrays &a) {
                     for (std::ptrdiff_t i = 0; i < kBatch; ++i) {
                       comp_dirichlet_logpdf_grad(a.components.data() + i, a.grad.data() + i * 3,
                                                  a.grad.data() + kBatch * 3, a.x.data() + i * 3,
                                                  a.mu.data(), 3);
                     }
                   }});
  for (const BatchCase &c : cases) {
    auto a = std::make_shared<Arrays>();
    const std::size_t m = static_cast<std::size_t>(c.d), n = static_cast<std::size_t>(kBatch);
    a->x = random.uniform_vector(n * m, 0.05, 1.0);
    a->mu = random.uniform_vector(kK * m, 0.2, 1.0);
    // K factors of the case's own dimension: a slice of larger ones would
    // put their zero upper triangle on the diagonal.
    a->factor = factors(random, kK, c.d);
    a->w = {0.3, 0.5, 0.2};
    a->grad.resize(n * m + kK + kK * m + kK * m * m);
    a->work.resize(2 * n * m);
    a->components.resize(n + n * kK);
    for (const auto &[what, run] : {std::make_pair("/batch", c.batch),
                                    std::make_pair("/per_point_loop", c.per_point_loop),
                                    std::make_pair("/batch_value", c.batch_value)}) {
      if (!run) continue;
      benchmark::RegisterBenchmark((c.name + what).c_str(), [a, run = run](benchmark::State &state) {
        for (auto _ : state) {
          run(*a);
          benchmark::DoNotOptimize(a->grad.data());
          benchmark::ClobberMemory();
        }
      });
    }
  }
}

// The cases register before benchmark_main's main runs them.
const bool kRegistered = (register_point_cases(), register_batch_cases(), true);

}  // namespace
