// Gradients of the univariate normal mixtures
//   log p(x),  p(x) = sum_j w_j N_j(x),  N_j = N(x; mu_j, sigma_j^2)
// (mu_j = 0 in the zero-mean form), through the responsibilities
// r_j = w_j N_j(x)/p(x) and d/dw_j = N_j(x)/p(x), the plain partial with no
// constraint that the weights sum to 1.  With z_j = (x - mu_j)/sigma_j and
// q_j = z_j/sigma_j:
//   d/dx = -sum_j r_j q_j,  d/dmu_j = r_j q_j,
//   d/dsigma_j = r_j (z_j q_j - 1/sigma_j),
// q_j formed as z_j times 1/sigma_j, which a batch forms once.
// The responsibilities come from the value's own log-sum-exp: with the
// cells c_j = log w_j + log N_j, their largest m and e_j = exp(c_j - m),
// r_j = e_j / sum_k e_k, one exponential per component for value and
// gradient together.  d/dw_j is r_j / w_j for w_j >= 2^-30, where the
// rounding of c_j - m (|ln w_j| and |c_j - m| below 22 + ln k wherever the
// partial reaches 1) keeps it within 1e-14 relative of N_j/p, and
// exp(log N_j - value) below, where ln w_j's own rounding would cost
// digits.  A weight of 0 has e_j = r_j = 0 exactly, without a log of 0 and
// without an FP exception, while its d/dw_j stays finite.  The value and
// the cells are the value twin's (the same check prints the same line);
// where the value is not finite every partial is NaN.
#include <float.h>
#include <math.h>
#include <stddef.h>

#include "detail/gradient.h"
#include "detail/mixt_normal.h"
#include "logpdf.h"
#include "detail/logsumexp.h"
#include "detail/normal.h"

namespace {

using logpdf::CompensatedSum;

// The smallest weight whose d/dw_j is taken as r_j / w_j.
constexpr double kDividedWeightFloor = 0x1p-30;

// 1/w_j where d/dw_j is r_j / w_j (0 elsewhere, where it is not used, so
// that a zero weight divides nothing).
double inverse_weight(double weight) {
  return weight >= kDividedWeightFloor ? 1.0 / weight : 0.0;
}

// Component j's partials at a point: d/dmu_j (= -its share of d/dx),
// d/dsigma_j and d/dw_j.
struct ComponentPartials {
  double mu, sigma, w;
};

// From the component's z, 1/sigma, responsibility and weight, the mixture's
// value, and log N_j(x) as a callable (formed only below the weight floor).
template <typename LogDensity>
ComponentPartials component_partials(double z, double inverse_sigma,
                                     double responsibility, double weight,
                                     double inverse_weight, double value,
                                     LogDensity log_density) {
  const double weight_partial = __builtin_expect(weight >= kDividedWeightFloor, 1)
                                    ? responsibility * inverse_weight
                                    : exp(log_density() - value);
  // A component that contributes nothing (its density underflows against
  // the mixture's, however large its z) has partials 0, not 0 * inf.
  if (responsibility == 0.0) return {0.0, 0.0, weight_partial};
  const double q = z * inverse_sigma;
  return {responsibility * q, responsibility * (z * q - inverse_sigma), weight_partial};
}

void set_all_nan(int k, double *grad_x, double *grad_w, double *grad_mu,
                 double *grad_sigma) {
  logpdf::set_nan(grad_x, 1);
  logpdf::set_nan(grad_w, k);
  logpdf::set_nan(grad_mu, k);
  logpdf::set_nan(grad_sigma, k);
}

// The per-point mixture with means mu (null: zero means).
void mixture_grad(double *result, double x, int k, const double *w,
                  const double *mu, const double *sigma, double *components,
                  double *grad_x, double *grad_w, double *grad_mu,
                  double *grad_sigma) {
  logpdf::check_mixture_weights(w, k);
  for (ptrdiff_t j = 0; j < k; ++j) {
    const double mean = mu == nullptr ? 0.0 : mu[j];
    components[j] = logpdf::log_weight(w[j]) + logpdf::normal_logpdf(x, mean, sigma[j]);
  }
  // The exponentials e_j wait in the first component gradient asked for,
  // each read before its cell is written; with none asked for they are
  // formed again.
  double *const terms = grad_w != nullptr ? grad_w : grad_mu != nullptr ? grad_mu : grad_sigma;
  const logpdf::LogSumExp lse = logpdf::logsumexp_terms(components, k, terms);
  *result = lse.value;
  const double value = lse.value;
  if (!logpdf::is_finite(value)) {
    set_all_nan(k, grad_x, grad_w, grad_mu, grad_sigma);
    return;
  }
  const double inverse_sum = 1.0 / lse.sum;
  double dx = 0.0;
  for (ptrdiff_t j = 0; j < k; ++j) {
    const double mean = mu == nullptr ? 0.0 : mu[j];
    const double s = sigma[j];
    const double term = terms != nullptr ? terms[j] : exp(components[j] - lse.shift);
    const ComponentPartials p = component_partials(
        logpdf::standardised(x, mean, s), 1.0 / s, term * inverse_sum, w[j], inverse_weight(w[j]),
        value,
        [=] { return logpdf::normal_logpdf(x, mean, s); });
    dx = dx - p.mu;
    if (grad_w != nullptr) grad_w[j] = p.w;
    if (grad_mu != nullptr) grad_mu[j] = p.mu;
    if (grad_sigma != nullptr) grad_sigma[j] = p.sigma;
  }
  if (grad_x != nullptr) *grad_x = dx;
}

using logpdf::DoublePair;
using logpdf::LaneMask;

// Two components' constants in a batch, one component per lane of a vector
// of doubles (a lone last component has a second lane of mean 0, sigma 1
// and weight 1, whose partials are formed from x = 0 and then dropped).

struct ComponentPair {
  DoublePair mean, sigma, weight, log_w, log_sigma, inverse_sigma, inverse_w;
  // Every lane's d/dw_j is r_j / w_j.
  bool divided;
};

ComponentPair component_pair(const double *w, const double *mu, const double *sigma, size_t j,
                             size_t lanes) {
  ComponentPair c;
  for (size_t lane = 0; lane < 2; ++lane) {
    const bool used = lane < lanes;
    const double weight = used ? w[j + lane] : 1.0;
    const double s = used ? sigma[j + lane] : 1.0;
    c.mean[lane] = used && mu != nullptr ? mu[j + lane] : 0.0;
    c.sigma[lane] = s;
    c.weight[lane] = weight;
    c.log_w[lane] = logpdf::log_weight(weight);
    c.log_sigma[lane] = log(s);
    c.inverse_sigma[lane] = 1.0 / s;
    c.inverse_w[lane] = inverse_weight(weight);
  }
  c.divided = c.weight[0] >= kDividedWeightFloor && c.weight[1] >= kDividedWeightFloor;
  return c;
}

// The partials of the two lanes' components at one point, and their cells
// restored to the value twin's.
struct PairPartials {
  DoublePair cells, mu, sigma, w;
};

// Lane by lane, the per-point call's operations: z by standardised(), the
// cell log w_j + (phi term - log sigma_j), then component_partials().
// With kDivided (every lane's weight at least the floor) the weight passed
// on is 1, which takes the same r_j / w_j branch without the code of the
// other, so that no call is left inside the loops that inline this.
template <bool kDivided>
inline PairPartials pair_partials_by_lane(DoublePair x, DoublePair responsibility, double value,
                                          const ComponentPair &c) {
  PairPartials p;
  for (size_t lane = 0; lane < 2; ++lane) {
    const double z = logpdf::standardised(x[lane], c.mean[lane], c.sigma[lane]);
    const double log_density = logpdf::std_normal_logpdf(z) - c.log_sigma[lane];
    p.cells[lane] = c.log_w[lane] + log_density;
    const ComponentPartials q =
        logpdf::is_finite(value)
            ? component_partials(z, c.inverse_sigma[lane], responsibility[lane],
                                 kDivided ? 1.0 : c.weight[lane], c.inverse_w[lane], value,
                                 [=] { return log_density; })
            : ComponentPartials{logpdf::kNaN, logpdf::kNaN, logpdf::kNaN};
    p.mu[lane] = q.mu;
    p.sigma[lane] = q.sigma;
    p.w[lane] = q.w;
  }
  return p;
}

// With kDivided, the same in both lanes at once where nothing departs from
// the plain path: a finite value, every responsibility nonzero and no
// x - mu_j overflowing; elsewhere, and without kDivided, lane by lane.
template <bool kDivided>
inline PairPartials pair_partials(DoublePair x, DoublePair responsibility, double value,
                                  const ComponentPair &c) {
  if (!kDivided) return pair_partials_by_lane<false>(x, responsibility, value, c);
  const DoublePair difference = x - c.mean;
  const LaneMask plain = (responsibility != 0.0) & (difference <= DBL_MAX) &
                         (difference >= -DBL_MAX);
  if (__builtin_expect(!(logpdf::is_finite(value) && plain[0] && plain[1]), 0)) {
    return pair_partials_by_lane<true>(x, responsibility, value, c);
  }
  const DoublePair z = difference / c.sigma;
  const DoublePair log_density = ((-0.5 * z) * z - logpdf::kLn2Pi * 0.5) - c.log_sigma;
  const DoublePair q = z * c.inverse_sigma;
  return {c.log_w + log_density, responsibility * q,
          responsibility * (z * q - c.inverse_sigma), responsibility * c.inverse_w};
}

// The batch's shared gradient sums of two components, lane by lane (each
// asked for or not, so that the loops do not branch on them).
struct SharedSums {
  DoublePair w_sum{}, w_compensation{}, mu_sum{}, mu_compensation{}, sigma_sum{},
      sigma_compensation{};

  // Point i's partials times point_seed (1 for a null seed, which leaves
  // each term's bits).
  void add(double point_seed, const PairPartials &p) {
    logpdf::add_compensated(w_sum, w_compensation, point_seed * p.w);
    logpdf::add_compensated(mu_sum, mu_compensation, point_seed * p.mu);
    logpdf::add_compensated(sigma_sum, sigma_compensation, point_seed * p.sigma);
  }

  static double total(const DoublePair &sum, const DoublePair &compensation, size_t lane) {
    return logpdf::CompensatedSum{sum[lane], compensation[lane]}.total();
  }

  void store(size_t j, size_t lanes, double *grad_w, double *grad_mu, double *grad_sigma) const {
    for (size_t lane = 0; lane < lanes; ++lane) {
      if (grad_w != nullptr) grad_w[j + lane] = total(w_sum, w_compensation, lane);
      if (grad_mu != nullptr) grad_mu[j + lane] = total(mu_sum, mu_compensation, lane);
      if (grad_sigma != nullptr) grad_sigma[j + lane] = total(sigma_sum, sigma_compensation, lane);
    }
  }
};

// One pass over the points for the kLanes components j, j + 1 (kLanes 2)
// or j alone (kLanes 1, in the first lane): each point's responsibilities
// read from its cells and the cells restored, its partials added to the
// shared sums returned, and its d/dx, the sum over the components in
// index order as the per-point call forms it, carried on in point_dx[i]
// (null: not stored) and, for point 0, in shared_dx.  The constants and
// the sums are local copies, which the stores through the cells cannot
// alias, so that they stay in registers.
template <size_t kLanes, bool kDivided>
SharedSums component_pass(size_t j, ptrdiff_t n, const double *x, ptrdiff_t incx, size_t cells,
                          const ComponentPair constants, const double *result, const double *seed,
                          double *components, double *point_dx, double &shared_dx) {
  const ComponentPair c = constants;
  SharedSums sums;
  const bool first = j == 0;
  for (ptrdiff_t i = 0; i < n; ++i) {
    const double point = x[i * incx];
    double *const cell = components + static_cast<size_t>(i) * cells + j;
    const DoublePair responsibility = {cell[0], kLanes == 2 ? cell[1] : 1.0};
    const DoublePair at = {point, kLanes == 2 ? point : 0.0};
    const PairPartials p = pair_partials<kDivided>(at, responsibility, result[i], c);
    cell[0] = p.cells[0];
    if (kLanes == 2) cell[1] = p.cells[1];
    if (point_dx != nullptr) {
      double dx = (first ? 0.0 : point_dx[i]) - p.mu[0];
      if (kLanes == 2) dx = dx - p.mu[1];
      point_dx[i] = dx;
    }
    if (i == 0) {
      shared_dx = shared_dx - p.mu[0];
      if (kLanes == 2) shared_dx = shared_dx - p.mu[1];
    }
    sums.add(seed == nullptr ? 1.0 : seed[i], p);
  }
  return sums;
}

// The d/dx cells from the unseeded point partials in grad_x (incx != 0) or
// from point 0's, shared_dx (incx == 0).
void store_x_cells(const double *result, ptrdiff_t n, ptrdiff_t incx, const double *seed,
                   double shared_dx, double *grad_x) {
  if (grad_x == nullptr) return;
  if (incx != 0) {
    for (ptrdiff_t i = 0; i < n; ++i) {
      const double dx = logpdf::is_finite(result[i]) ? grad_x[i] : logpdf::kNaN;
      grad_x[i] = logpdf::seeded(seed, i, dx);
    }
    return;
  }
  CompensatedSum sum_x;
  const double dx = logpdf::is_finite(result[0]) ? shared_dx : logpdf::kNaN;
  for (ptrdiff_t i = 0; i < n; ++i) sum_x.add(logpdf::seeded(seed, i, dx));
  *grad_x = sum_x.total();
}

// Points whose cells a batch fills together.
constexpr ptrdiff_t kBlockPoints = 256;

// The batch with means mu (null: zero means), k >= 1.  First, block by
// block, the value twin's cells and each point's log-sum-exp, its value in
// result and its responsibilities r_ij in the cells; then two components
// at a time, one per lane, log w_j, log sigma_j, 1/sigma_j and 1/w_j once,
// each point's cells restored to the value twin's after its partials are
// formed and added to the shared sums, and d/dx of point i summed over the
// components in grad_x[i], as the per-point call sums it (point 0's in
// shared_dx).
void mixture_n_grad(double *result, ptrdiff_t n, const double *x, ptrdiff_t incx, int k,
                    const double *w, const double *mu, const double *sigma, double *components,
                    const double *seed, double *grad_x, double *grad_w, double *grad_mu,
                    double *grad_sigma) {
  logpdf::check_mixture_weights(w, k);
  const size_t cells = static_cast<size_t>(k);
  for (ptrdiff_t first = 0; first < n; first += kBlockPoints) {
    const ptrdiff_t count = n - first < kBlockPoints ? n - first : kBlockPoints;
    logpdf::mixture_cells(first, count, x, incx, k, w, mu, sigma, components);
    for (ptrdiff_t i = first; i < first + count; ++i) {
      double *const row = components + static_cast<size_t>(i) * cells;
      const logpdf::LogSumExp lse = logpdf::logsumexp_terms(row, k, row);
      result[i] = lse.value;
      const double inverse_sum = 1.0 / lse.sum;
      for (size_t j = 0; j < cells; ++j) row[j] = row[j] * inverse_sum;
    }
  }
  double *const point_dx = incx != 0 ? grad_x : nullptr;
  double shared_dx = 0.0;
  for (size_t j = 0; j < cells; j += 2) {
    const size_t lanes = cells - j < 2 ? 1 : 2;
    const ComponentPair c = component_pair(w, mu, sigma, j, lanes);
    const auto pass = lanes == 2 ? (c.divided ? component_pass<2, true> : component_pass<2, false>)
                                 : (c.divided ? component_pass<1, true> : component_pass<1, false>);
    const SharedSums sums =
        pass(j, n, x, incx, cells, c, result, seed, components, point_dx, shared_dx);
    sums.store(j, lanes, grad_w, grad_mu, grad_sigma);
  }
  store_x_cells(result, n, incx, seed, shared_dx, grad_x);
}

// k <= 0: the value twin's -inf values (and its line), NaN d/dx cells.
void empty_mixture_n_grad(ptrdiff_t n, ptrdiff_t incx, const double *seed,
                          double *grad_x) {
  if (grad_x == nullptr) return;
  const ptrdiff_t cells = incx != 0 ? n : 1;
  for (ptrdiff_t i = 0; i < cells; ++i) grad_x[i] = logpdf::seeded(seed, i, logpdf::kNaN);
}

}  // namespace

extern "C" {

void comp_mixt_zero_mean_normal_logpdf_grad(double *result, double *grad_x,
                                            double *grad_w, double *grad_sigma,
                                            double x, int k, const double *w,
                                            const double *sigma,
                                            double *components) {
  mixture_grad(result, x, k, w, nullptr, sigma, components, grad_x, grad_w,
               nullptr, grad_sigma);
}

void comp_mixt_normal_logpdf_grad(double *result, double *grad_x, double *grad_w,
                                  double *grad_mu, double *grad_sigma, double x,
                                  int k, const double *w, const double *mu,
                                  const double *sigma, double *components) {
  mixture_grad(result, x, k, w, mu, sigma, components, grad_x, grad_w, grad_mu,
               grad_sigma);
}

void comp_mixt_zero_mean_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx, int k,
    const double *w, const double *sigma, double *components, const double *seed,
    double *grad_x, double *grad_w, double *grad_sigma) {
  if (n <= 0) return;
  if (k <= 0) {
    comp_mixt_zero_mean_normal_logpdf_n(result, n, x, incx, k, w, sigma, components);
    empty_mixture_n_grad(n, incx, seed, grad_x);
    return;
  }
  mixture_n_grad(result, n, x, incx, k, w, nullptr, sigma, components, seed, grad_x,
                 grad_w, nullptr, grad_sigma);
}

void comp_mixt_normal_logpdf_n_grad(double *result, ptrdiff_t n,
                                    const double *x, ptrdiff_t incx, int k,
                                    const double *w, const double *mu,
                                    const double *sigma, double *components,
                                    const double *seed, double *grad_x,
                                    double *grad_w, double *grad_mu,
                                    double *grad_sigma) {
  if (n <= 0) return;
  if (k <= 0) {
    comp_mixt_normal_logpdf_n(result, n, x, incx, k, w, mu, sigma, components);
    empty_mixture_n_grad(n, incx, seed, grad_x);
    return;
  }
  mixture_n_grad(result, n, x, incx, k, w, mu, sigma, components, seed, grad_x,
                 grad_w, grad_mu, grad_sigma);
}

}  // extern "C"
