// The batch entry points against a loop of per-point calls over the same
// n = 100000 points, side by side: "batch/<case>/per_point" and
// "batch/<case>/batch".  One iteration evaluates all n points; the
// items-per-second counter is points per second.  The scalar laws take
// their parameters broadcast (increment 0), as a data set under one model
// does.  Before anything is timed, every case checks on its first points
// that the two paths agree: bit for bit for the univariate laws, the
// Dirichlet and the univariate mixtures, to 4e-15 * max(1, |value|) for the
// multivariate normal and its mixtures.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "logpdf.h"

namespace bench {
namespace {

constexpr ptrdiff_t kPoints = 100000;
// Points whose values are compared before timing (all of them would make
// the build check of the benchmark slow).
constexpr ptrdiff_t kCheckedPoints = 3000;
constexpr double kMultivariateBound = 4e-15;

// Evaluates points [0, n) into values.
using Evaluation = std::function<void(double *values, ptrdiff_t n)>;

void check_case(const std::string &name, const Evaluation &per_point, const Evaluation &batch,
                double tolerance) {
  std::vector<double> want(kCheckedPoints), got(kCheckedPoints);
  per_point(want.data(), kCheckedPoints);
  batch(got.data(), kCheckedPoints);
  for (ptrdiff_t i = 0; i < kCheckedPoints; ++i) {
    if (tolerance == 0.0) {
      if (std::memcmp(&want[i], &got[i], sizeof(double)) == 0) continue;
      std::fprintf(stderr, "%s: batch and per-point bits differ at point %td: %a vs %a\n",
                   name.c_str(), i, got[i], want[i]);
      std::abort();
    }
    require_agreement(name, "per-point", static_cast<size_t>(i), got[i], want[i], tolerance);
  }
}

void time_points(benchmark::State &state, const Evaluation &evaluate, std::vector<double> &values) {
  for (auto _ : state) {
    evaluate(values.data(), kPoints);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void register_batch_case(const std::string &name, Evaluation per_point, Evaluation batch,
                         double tolerance) {
  check_case("batch/" + name, per_point, batch, tolerance);
  auto values = std::make_shared<std::vector<double>>(kPoints);
  for (const auto &[path, evaluate] :
       {std::make_pair(std::string("per_point"), per_point), std::make_pair(std::string("batch"), batch)}) {
    benchmark::RegisterBenchmark(("batch/" + name + "/" + path).c_str(),
                                 [evaluate = evaluate, values](benchmark::State &state) {
                                   time_points(state, evaluate, *values);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

using Points = std::shared_ptr<const std::vector<double>>;

Points uniform_points(Random &random, size_t count, double lo, double hi) {
  return std::make_shared<const std::vector<double>>(random.uniform_vector(count, lo, hi));
}

// ---- Univariate laws, parameters broadcast ----------------------------------

void register_univariate_cases(Random &random) {
  const Points normal_x = uniform_points(random, kPoints, -3.0, 3.0);
  const Points unit_x = uniform_points(random, kPoints, 0.01, 0.99);
  const Points positive_x = uniform_points(random, kPoints, 0.1, 5.0);
  const double mu = 0.3, sigma = 1.7, v = 2.25, lo = -2.0, hi = 3.5, a = 2.5, b = 4.0;
  register_batch_case(
      "std_normal",
      [normal_x](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_std_normal_logpdf(&r[i], (*normal_x)[i]);
      },
      [normal_x](double *r, ptrdiff_t n) { comp_std_normal_logpdf_n(r, n, normal_x->data(), 1); },
      0.0);
  register_batch_case(
      "zero_mean_normal",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_zero_mean_normal_logpdf(&r[i], (*normal_x)[i], sigma);
      },
      [=](double *r, ptrdiff_t n) {
        comp_zero_mean_normal_logpdf_n(r, n, normal_x->data(), 1, &sigma, 0);
      },
      0.0);
  register_batch_case(
      "normal",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_normal_logpdf(&r[i], (*normal_x)[i], mu, sigma);
      },
      [=](double *r, ptrdiff_t n) {
        comp_normal_logpdf_n(r, n, normal_x->data(), 1, &mu, 0, &sigma, 0);
      },
      0.0);
  register_batch_case(
      "tr2sdnormal",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) tr2sdnormal_logpdf(&r[i], (*normal_x)[i], mu, v, lo, hi);
      },
      [=](double *r, ptrdiff_t n) {
        tr2sdnormal_logpdf_n(r, n, normal_x->data(), 1, &mu, 0, &v, 0, &lo, 0, &hi, 0);
      },
      0.0);
  register_batch_case(
      "beta",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_beta_logpdf(&r[i], (*unit_x)[i], a, b);
      },
      [=](double *r, ptrdiff_t n) { comp_beta_logpdf_n(r, n, unit_x->data(), 1, &a, 0, &b, 0); },
      0.0);
  const Points interval_x = uniform_points(random, kPoints, lo + 0.01, hi - 0.01);
  register_batch_case(
      "gen_beta",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_gen_beta_logpdf(&r[i], (*interval_x)[i], a, b, lo, hi);
      },
      [=](double *r, ptrdiff_t n) {
        comp_gen_beta_logpdf_n(r, n, interval_x->data(), 1, &a, 0, &b, 0, &lo, 0, &hi, 0);
      },
      0.0);
  register_batch_case(
      "gamma",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_gamma_logpdf(&r[i], (*positive_x)[i], a, b);
      },
      [=](double *r, ptrdiff_t n) {
        comp_gamma_logpdf_n(r, n, positive_x->data(), 1, &a, 0, &b, 0);
      },
      0.0);
  register_batch_case(
      "inv_gamma",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) comp_inv_gamma_logpdf(&r[i], (*positive_x)[i], a, b);
      },
      [=](double *r, ptrdiff_t n) {
        comp_inv_gamma_logpdf_n(r, n, positive_x->data(), 1, &a, 0, &b, 0);
      },
      0.0);
}

// ---- The Dirichlet, K = 8, alpha shared ---------------------------------------

void register_dirichlet_case(Random &random) {
  constexpr int k = 8;
  std::vector<double> x = random.uniform_vector(kPoints * k, 0.1, 1.0);
  for (ptrdiff_t i = 0; i < kPoints; ++i) {
    double total = 0.0;
    for (int j = 0; j < k; ++j) total += x[i * k + j];
    for (int j = 0; j < k; ++j) x[i * k + j] /= total;
  }
  const Points points = std::make_shared<const std::vector<double>>(std::move(x));
  const Points alpha = uniform_points(random, k, 0.5, 5.0);
  register_batch_case(
      "dirichlet/8",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_dirichlet_logpdf(&r[i], points->data() + i * k, alpha->data(), k);
        }
      },
      [=](double *r, ptrdiff_t n) { comp_dirichlet_logpdf_n(r, n, points->data(), k, alpha->data(), k); },
      0.0);
}

// ---- Univariate mixtures, K = 8 -------------------------------------------------

void register_univariate_mixture_cases(Random &random) {
  constexpr int k = 8;
  const Points x = uniform_points(random, kPoints, -3.0, 3.0);
  const Points mu = uniform_points(random, k, -2.0, 2.0);
  const Points sigma = uniform_points(random, k, 0.5, 2.0);
  // Weights that add up to exactly 1 in index order.
  const auto w = std::make_shared<const std::vector<double>>(
      std::vector<double>{0.1875, 0.0625, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125});
  auto cells = std::make_shared<std::vector<double>>(kPoints * k);
  register_batch_case(
      "mixt_normal/8",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mixt_normal_logpdf(&r[i], (*x)[i], k, w->data(), mu->data(), sigma->data(),
                                  cells->data());
        }
      },
      [=](double *r, ptrdiff_t n) {
        comp_mixt_normal_logpdf_n(r, n, x->data(), 1, k, w->data(), mu->data(), sigma->data(),
                                  cells->data());
      },
      0.0);
  register_batch_case(
      "mixt_zero_mean_normal/8",
      [=](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mixt_zero_mean_normal_logpdf(&r[i], (*x)[i], k, w->data(), sigma->data(), cells->data());
        }
      },
      [=](double *r, ptrdiff_t n) {
        comp_mixt_zero_mean_normal_logpdf_n(r, n, x->data(), 1, k, w->data(), sigma->data(),
                                            cells->data());
      },
      0.0);
}

// ---- The multivariate normal and its mixtures ---------------------------------

// kPoints points of d coordinates, K means and lower factors, and the
// scratch of both paths.
struct MultivariateInputs {
  MultivariateInputs(Random &random, int components, int dimension)
      : k(components),
        d(dimension),
        x(random.uniform_vector(kPoints * d, -1.0, 1.0)),
        means(random.uniform_vector(k * d, -1.0, 1.0)),
        w(k, 1.0 / k),
        cells(kPoints * k),
        work(kPoints * d) {
    for (int j = 0; j < k; ++j) {
      const std::vector<double> f = lower_factor(random, d);
      factors.insert(factors.end(), f.begin(), f.end());
    }
  }
  const double *point(ptrdiff_t i) const { return x.data() + i * d; }

  int k, d;
  std::vector<double> x, means, w, factors;
  std::vector<double> cells, work;
};

void register_mult_normal_case(Random &random, int d) {
  auto in = std::make_shared<MultivariateInputs>(random, 1, d);
  register_batch_case(
      "mult_normal/" + std::to_string(d),
      [in](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mult_normal_logpdf(&r[i], in->point(i), in->means.data(), in->factors.data(), in->d,
                                  LOGPDF_LOWER, in->work.data());
        }
      },
      [in](double *r, ptrdiff_t n) {
        comp_mult_normal_logpdf_n(r, n, in->x.data(), in->d, in->means.data(), in->factors.data(),
                                  in->d, LOGPDF_LOWER, in->work.data());
      },
      kMultivariateBound);
}

void register_mult_normal_zero_mean_case(Random &random, int d) {
  auto in = std::make_shared<MultivariateInputs>(random, 1, d);
  register_batch_case(
      "mult_normal_zero_mean/" + std::to_string(d),
      [in](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mult_normal_zero_mean_logpdf(&r[i], in->point(i), in->factors.data(), in->d,
                                            LOGPDF_UPPER, in->work.data());
        }
      },
      [in](double *r, ptrdiff_t n) {
        comp_mult_normal_zero_mean_logpdf_n(r, n, in->x.data(), in->d, in->factors.data(), in->d,
                                            LOGPDF_UPPER, in->work.data());
      },
      kMultivariateBound);
}

std::string mixture_name(const char *family, int k, int d) {
  return std::string(family) + "/" + std::to_string(k) + "x" + std::to_string(d);
}

void register_mixt_mult_normal_case(Random &random, int k, int d) {
  auto in = std::make_shared<MultivariateInputs>(random, k, d);
  register_batch_case(
      mixture_name("mixt_mult_normal", k, d),
      [in](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mixt_mult_normal_logpdf(&r[i], in->point(i), in->k, in->w.data(), in->means.data(),
                                       in->factors.data(), in->d, LOGPDF_LOWER, in->cells.data(),
                                       in->work.data());
        }
      },
      [in](double *r, ptrdiff_t n) {
        comp_mixt_mult_normal_logpdf_n(r, n, in->x.data(), in->d, in->k, in->w.data(),
                                       in->means.data(), in->factors.data(), in->d, LOGPDF_LOWER,
                                       in->cells.data(), in->work.data());
      },
      kMultivariateBound);
}

void register_mixt_zero_mean_mult_normal_case(Random &random, int k, int d) {
  auto in = std::make_shared<MultivariateInputs>(random, k, d);
  register_batch_case(
      mixture_name("mixt_zero_mean_mult_normal", k, d),
      [in](double *r, ptrdiff_t n) {
        for (ptrdiff_t i = 0; i < n; ++i) {
          comp_mixt_zero_mean_mult_normal_logpdf(&r[i], in->point(i), in->k, in->w.data(),
                                                 in->factors.data(), in->d, LOGPDF_LOWER,
                                                 in->cells.data(), in->work.data());
        }
      },
      [in](double *r, ptrdiff_t n) {
        comp_mixt_zero_mean_mult_normal_logpdf_n(r, n, in->x.data(), in->d, in->k, in->w.data(),
                                                 in->factors.data(), in->d, LOGPDF_LOWER,
                                                 in->cells.data(), in->work.data());
      },
      kMultivariateBound);
}

}  // namespace

void register_batch_cases() {
  Random random(4);
  register_univariate_cases(random);
  register_dirichlet_case(random);
  register_univariate_mixture_cases(random);
  for (int d : {2, 8, 32, 64}) register_mult_normal_case(random, d);
  register_mult_normal_zero_mean_case(random, 8);
  for (int d : {2, 8, 32, 64}) register_mixt_mult_normal_case(random, 3, d);
  register_mixt_mult_normal_case(random, 16, 2);
  register_mixt_mult_normal_case(random, 16, 8);
  register_mixt_zero_mean_mult_normal_case(random, 8, 8);
}

}  // namespace bench
