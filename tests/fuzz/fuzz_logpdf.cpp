// libFuzzer target: drives every entry point with fuzzer-chosen doubles,
// triangle codes and sizes (d, p, K from -2 to 16, arrays of exactly the
// size each call reads, so that AddressSanitizer sees any read or write
// past them), and checks, besides the absence of crashes and sanitizer
// reports:
//   - standard output receives exactly the diagnostic lines of the checks
//     that fire, in order, and nothing else;
//   - a rejected triangle code or a size below 1 stores NaN, and the
//     multivariate normal's work array then holds the plain differences;
//   - the triangle opposite the one a code names, in a factor that is only
//     solved against, is never read (the value keeps its bits when it is
//     filled with junk);
//   - a factor given as L with code 122 and as L^T with code 121 gives the
//     same value to within rounding, where the inputs are finite and L is
//     well conditioned;
//   - a mixture with K = 1 and weight 1 equals its component bit for bit,
//     and after any mixture call cell k of the component buffer holds
//     log w_k plus what the component's entry point stores.
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "entry_point_calls.h"
#include "logpdf.h"
#include "report_sites.h"

namespace {

using logpdf_test::ReportSite;
using logpdf_test::transposed;
using Values = std::vector<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int kMaxSize = 16;

void check(bool holds, const char *what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

// The same bits, or both NaN (whose sign and payload may differ).
bool same_value(double a, double b) {
  return memcmp(&a, &b, sizeof a) == 0 || (isnan(a) && isnan(b));
}

bool valid_code(int uplo) { return uplo == LOGPDF_LOWER || uplo == LOGPDF_UPPER; }

// Sizes below 1 hold no elements.
size_t elements(int n) { return static_cast<size_t>(std::max(n, 0)); }

// The array of a vector for a call: a valid pointer even for no elements
// (one to a block of 0 bytes, so that AddressSanitizer flags any access).
double *no_elements() {
  static double *const block = new double[0];
  return block;
}
double *at(Values &v) { return v.empty() ? no_elements() : v.data(); }
const double *at(const Values &v) { return v.empty() ? no_elements() : v.data(); }

// ---- Standard output into memory. ----------------------------------------

// What the library printed during one call, through a memory stream that
// stands in for stdout (glibc lets a program assign stdout).
class PrintedText {
 public:
  PrintedText() : sink_(fmemopen(buffer_, sizeof buffer_, "w")) {
    check(sink_ != nullptr, "fmemopen");
  }

  template <typename Fn>
  std::string during(Fn &&fn) {
    rewind(sink_);
    FILE *const saved = stdout;
    stdout = sink_;
    fn();
    fflush(sink_);
    stdout = saved;
    return std::string(buffer_, static_cast<size_t>(ftell(sink_)));
  }

 private:
  char buffer_[1 << 14];
  FILE *sink_;
};

PrintedText printed;

std::string lines(const std::vector<ReportSite> &sites) {
  std::string text;
  for (const ReportSite &site : sites) text += logpdf_test::report_line(site) + "\n";
  return text;
}

// Runs the call and checks that it printed exactly `expected`.
template <typename Fn>
void expect_printed(const std::string &expected, Fn &&fn) {
  const std::string got = printed.during(fn);
  if (got != expected) {
    fprintf(stderr, "printed:\n%sexpected:\n%s", got.c_str(), expected.c_str());
  }
  check(got == expected, "the diagnostic lines printed");
}

template <typename Fn>
void expect_silent(Fn &&fn) {
  expect_printed("", fn);
}

// ---- Fuzzer-chosen arguments. -------------------------------------------

class Arguments {
 public:
  Arguments(const uint8_t *data, size_t size) : in_(data, size) {}

  int choice(int last) { return in_.ConsumeIntegralInRange(0, last); }

  double real() {
    static constexpr double kSpecial[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0, kInf, -kInf, kNaN,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        1e-300, 1e300, 1e155, 26.0, 40.0, 1.0 - kEpsilon / 2};
    switch (choice(3)) {
      case 0:
        return kSpecial[choice(sizeof kSpecial / sizeof kSpecial[0] - 1)];
      case 1:
        return in_.ConsumeFloatingPointInRange(-8.0, 8.0);
      case 2:  // integers and half-integers: the poles and signs of lgamma
        return in_.ConsumeIntegralInRange(-40, 40) / 2.0;
      default: {
        const uint64_t bits = in_.ConsumeIntegral<uint64_t>();
        double value;
        memcpy(&value, &bits, sizeof value);
        return value;
      }
    }
  }

  Values reals(int n) {
    Values v(elements(n));
    for (double &x : v) x = real();
    return v;
  }

  // Mostly one of the two codes, sometimes anything.
  int code() {
    switch (choice(7)) {
      case 0:
      case 1:
      case 2:
        return LOGPDF_LOWER;
      case 3:
      case 4:
      case 5:
        return LOGPDF_UPPER;
      case 6:
        return in_.ConsumeIntegralInRange(119, 124);
      default:
        return in_.ConsumeIntegral<int>();
    }
  }

  int size() { return in_.ConsumeIntegralInRange(-2, kMaxSize); }

  // A lower-triangular n x n factor: either of fuzzer-chosen doubles, or
  // tamed into a well-conditioned one (diagonal in [0.5, 4.5), entries
  // below it in (-1, 1)).  Zeros above the diagonal.
  Values lower_factor(int n) {
    const bool tame = in_.ConsumeBool();
    const size_t m = elements(n);
    Values f(m * m, 0.0);
    for (size_t i = 0; i < m; ++i) {
      for (size_t j = 0; j <= i; ++j) {
        double v = real();
        if (tame) {
          v = isfinite(v) ? fmod(v, 1.0) : 0.25;
          if (i == j) v = 0.5 + fabs(fmod(v * 4.0, 4.0));
        }
        f[i * m + j] = v;
      }
    }
    return f;
  }

  // Weights that the fuzzer picks, or K equal ones.
  Values weights(int k) {
    if (in_.ConsumeBool()) return reals(k);
    return Values(elements(k), 1.0 / k);
  }

 private:
  FuzzedDataProvider in_;
};

// ---- Factors. -------------------------------------------------------------

// f with fuzzer-chosen junk strictly above the diagonal.
Values with_junk_above(Values f, int n, Arguments &args) {
  const size_t m = elements(n);
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = i + 1; j < m; ++j) f[i * m + j] = args.real();
  }
  return f;
}

// The lower factor L in the orientation a code names (L^T for 121).
Values oriented(const Values &lower, int n, int uplo) {
  return uplo == LOGPDF_UPPER ? transposed(lower, n) : lower;
}

bool all_finite(const Values &v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return isfinite(x); });
}

// Condition number ||L||_F ||L^-1||_F of a lower factor with a positive
// diagonal (+inf otherwise), and inv = L^-1, in long double.
long double condition(const Values &lower, int n, std::vector<long double> &inv) {
  const size_t m = static_cast<size_t>(n);
  inv.assign(m * m, 0.0L);
  long double norm = 0.0L, inv_norm = 0.0L;
  for (size_t i = 0; i < m; ++i) {
    if (!(lower[i * m + i] > 0.0)) return INFINITY;
  }
  for (double x : lower) norm += static_cast<long double>(x) * x;
  for (size_t col = 0; col < m; ++col) {
    for (size_t i = col; i < m; ++i) {
      long double s = i == col ? 1.0L : 0.0L;
      for (size_t j = col; j < i; ++j) s -= lower[i * m + j] * inv[j * m + col];
      inv[i * m + col] = s / lower[i * m + i];
      inv_norm += inv[i * m + col] * inv[i * m + col];
    }
  }
  return sqrtl(norm * inv_norm);
}

// Both orientations must agree to within `tolerance`; values that are not
// finite must match exactly.
void expect_close(double a, double b, long double tolerance, const char *what) {
  if (isfinite(a) && isfinite(b)) {
    check(fabsl(static_cast<long double>(a) - b) <= tolerance, what);
  } else {
    check(same_value(a, b), what);
  }
}

// ---- Univariate families. ------------------------------------------------

void fuzz_univariate(int which, Arguments &args) {
  const double x = args.real(), a = args.real(), b = args.real(), c = args.real(),
               e = args.real();
  double r = 0.0;
  switch (which) {
    case 0:
      expect_silent([&] { comp_std_normal_logpdf(&r, x); });
      break;
    case 1:
      expect_silent([&] { comp_zero_mean_normal_logpdf(&r, x, a); });
      break;
    case 2:
      expect_silent([&] { comp_normal_logpdf(&r, x, a, b); });
      break;
    case 3:
      expect_silent([&] { tr2sdnormal_logpdf(&r, x, a, b, c, e); });
      break;
    case 4:
      expect_silent([&] { comp_beta_logpdf(&r, x, a, b); });
      break;
    case 5:
      expect_silent([&] { comp_gen_beta_logpdf(&r, x, a, b, c, e); });
      if (e - c == 0.0) check(r == -kInf, "zero-width four-parameter beta is -inf");
      break;
    case 6:
      expect_silent([&] { comp_gamma_logpdf(&r, x, a, b); });
      break;
    default:
      expect_silent([&] { comp_inv_gamma_logpdf(&r, x, a, b); });
      break;
  }
}

void fuzz_dirichlet(Arguments &args) {
  const int k = args.size();
  const Values x = args.reals(k), alpha = args.reals(k);
  double r = 0.0;
  expect_silent([&] { comp_dirichlet_logpdf(&r, at(x), at(alpha), k); });
  if (k <= 0) check(r == kInf, "Dirichlet with K <= 0 is +inf");
}

// ---- Multivariate normal. -------------------------------------------------

// One multivariate normal call, zero-mean when mu is null; checks its
// output and, for a rejected code or d < 1, its value and work array.
double mult_normal(const Values &x, const Values *mu, const Values &factor, int d,
                   int uplo, Values *work_out = nullptr) {
  Values work(x.size());
  double r = 0.0;
  const std::string expected = valid_code(uplo) ? "" : lines({logpdf_test::kMultNormalBadCode});
  expect_printed(expected, [&] {
    if (mu == nullptr) {
      comp_mult_normal_zero_mean_logpdf(&r, at(x), at(factor), d, uplo, at(work));
    } else {
      comp_mult_normal_logpdf(&r, at(x), at(*mu), at(factor), d, uplo, at(work));
    }
  });
  if (!valid_code(uplo) || d < 1) check(isnan(r), "rejected code or d < 1 stores NaN");
  if (!valid_code(uplo)) {
    for (size_t i = 0; i < x.size(); ++i) {
      const double difference = mu == nullptr ? x[i] : x[i] - (*mu)[i];
      check(same_value(work[i], difference), "work holds the differences after a bad code");
    }
  }
  if (work_out != nullptr) *work_out = work;
  return r;
}

void fuzz_mult_normal(bool zero_mean, Arguments &args) {
  const int d = args.size();
  const Values x = args.reals(d);
  const Values mean = args.reals(zero_mean ? 0 : d);
  const Values *mu = zero_mean ? nullptr : &mean;
  const Values lower = args.lower_factor(d);
  const int uplo = args.code();
  const size_t n = x.size();

  // Junk in the triangle a code does not name is never read.
  double by_code[2];
  for (int u : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    const Values clean = oriented(lower, d, u);
    const Values junk = oriented(with_junk_above(lower, d, args), d, u);
    const double value = mult_normal(x, mu, clean, d, u);
    check(same_value(mult_normal(x, mu, junk, d, u), value),
          "the triangle a code does not name is not read");
    by_code[u == LOGPDF_UPPER] = value;
  }
  if (!valid_code(uplo)) mult_normal(x, mu, lower, d, uplo);

  // Both orientations agree where L is well conditioned.
  std::vector<long double> inv;
  if (d < 1 || !all_finite(x) || !all_finite(mean) || !all_finite(lower)) return;
  const long double kappa = condition(lower, d, inv);
  if (!(kappa <= 1e8L)) return;
  long double zz = 0.0L, log_diagonal = 0.0L;
  for (size_t i = 0; i < n; ++i) {
    long double z = 0.0L;
    for (size_t j = 0; j <= i; ++j) z += inv[i * n + j] * (zero_mean ? x[j] : x[j] - mean[j]);
    zz += z * z;
    log_diagonal += fabsl(logl(lower[i * n + i]));
  }
  if (!(zz <= 1e250L)) return;
  const long double tolerance = 8.0L * kEpsilon * d * (kappa + 1.0L) * (zz + log_diagonal + 2.0L * d);
  expect_close(by_code[0], by_code[1], tolerance, "both orientations of a factor agree");
}

// ---- Wishart laws. --------------------------------------------------------

struct WishartLaw {
  void (*entry)(double *, const double *, const double *, double, int, int, int, double *);
  bool dof_reports_at_zero;          // nu - p + 1 <= 0 reports (else < 0)
  ReportSite low_dof, copied_code, solved_code;
  bool x_is_copied;
};

const WishartLaw kWishart = {comp_wishart_logpdf, true, logpdf_test::kWishartLowDof,
                             logpdf_test::kWishartBadXCode,
                             logpdf_test::kWishartBadScaleCode, true};
const WishartLaw kInvWishart = {comp_inv_wishart_logpdf, false,
                                logpdf_test::kInvWishartLowDof,
                                logpdf_test::kInvWishartBadScaleCode,
                                logpdf_test::kInvWishartBadXCode, false};

// One call with the copied and the solved-against factor as given; checks
// the lines printed and the NaN of a rejected code or p < 1.
double wishart(const WishartLaw &law, const Values &copied, int copied_uplo,
               const Values &solved, int solved_uplo, double nu, int p) {
  std::vector<ReportSite> reports;
  const double margin = (nu - static_cast<double>(p)) + 1.0;
  if (law.dof_reports_at_zero ? margin <= 0.0 : margin < 0.0) reports.push_back(law.low_dof);
  if (!valid_code(copied_uplo)) reports.push_back(law.copied_code);
  if (!valid_code(solved_uplo)) reports.push_back(law.solved_code);
  Values work(copied.size());
  double r = 0.0;
  expect_printed(lines(reports), [&] {
    if (law.x_is_copied) {
      law.entry(&r, at(copied), at(solved), nu, p, copied_uplo, solved_uplo, at(work));
    } else {
      law.entry(&r, at(solved), at(copied), nu, p, solved_uplo, copied_uplo, at(work));
    }
  });
  if (!valid_code(copied_uplo) || !valid_code(solved_uplo) || p < 1) {
    check(isnan(r), "rejected code or p < 1 stores NaN");
  }
  return r;
}

void fuzz_wishart(const WishartLaw &law, Arguments &args) {
  const int p = args.size();
  const Values copied = args.lower_factor(p), solved = args.lower_factor(p);
  const double nu = args.real();
  const int copied_uplo = args.code(), solved_uplo = args.code();

  // As the fuzzer chose them, junk in the copied factor's other triangle
  // included (it is read, and changes the value).
  wishart(law, oriented(args.choice(1) ? with_junk_above(copied, p, args) : copied, p,
                        copied_uplo),
          copied_uplo, oriented(solved, p, solved_uplo), solved_uplo, nu, p);

  // The four orientations; junk in the solved-against factor's other
  // triangle is never read.
  double by_codes[2][2];
  for (int cu : {LOGPDF_LOWER, LOGPDF_UPPER}) {
    for (int su : {LOGPDF_LOWER, LOGPDF_UPPER}) {
      const Values c = oriented(copied, p, cu), s = oriented(solved, p, su);
      const double value = wishart(law, c, cu, s, su, nu, p);
      const Values junk = oriented(with_junk_above(solved, p, args), p, su);
      check(same_value(wishart(law, c, cu, junk, su, nu, p), value),
            "the solved-against factor's other triangle is not read");
      by_codes[cu == LOGPDF_UPPER][su == LOGPDF_UPPER] = value;
    }
  }
  // The copy puts either orientation into the same lower matrix.
  for (int su = 0; su < 2; ++su) {
    check(same_value(by_codes[0][su], by_codes[1][su]), "copied factor in either orientation");
  }

  // The solve: close where the factor solved against is well conditioned.
  std::vector<long double> inv;
  if (p < 1 || !isfinite(nu) || !all_finite(copied) || !all_finite(solved)) return;
  const long double kappa = condition(solved, p, inv);
  if (!(kappa <= 1e8L)) return;
  const size_t n = static_cast<size_t>(p);
  long double ww = 0.0L, terms = fabsl(static_cast<long double>(nu)) * p;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      long double w = 0.0L;
      for (size_t k = 0; k < n; ++k) w += inv[i * n + k] * copied[k * n + j];
      ww += w * w;
    }
    terms += (fabsl(static_cast<long double>(nu)) + p + 1) *
             (fabsl(logl(fabsl(copied[i * n + i]))) + fabsl(logl(solved[i * n + i])));
    int sign;
    terms += fabsl(lgamma_r(0.5 * (1.0 - (i + 1.0)) + 0.5 * nu, &sign)) + p;
  }
  if (!(ww <= 1e250L) || !(terms <= 1e250L)) return;
  const long double tolerance = 8.0L * kEpsilon * (p * kappa + p * p) * (ww + terms);
  expect_close(by_codes[0][0], by_codes[0][1], tolerance, "both orientations of a factor agree");
}

// ---- Mixtures. -------------------------------------------------------------

// The line a univariate mixture prints: K <= 0, or weights whose sum, in
// index order from 0, is not exactly 1.
std::string weight_report(const Values &w, int k) {
  double sum = 0.0;
  for (double x : w) sum = sum + x;
  return k <= 0 || sum != 1.0 ? lines({logpdf_test::kMixtNormalWeights}) : "";
}

void fuzz_mixt_normal(bool zero_mean, Arguments &args) {
  const int k = args.size();
  const double x = args.real();
  const Values w = args.weights(k), mu = zero_mean ? Values() : args.reals(k),
               sigma = args.reals(k);
  const auto mixture = [&](int count, const double *weights, double *components) {
    double r = 0.0;
    if (zero_mean) {
      comp_mixt_zero_mean_normal_logpdf(&r, x, count, weights, at(sigma), components);
    } else {
      comp_mixt_normal_logpdf(&r, x, count, weights, at(mu), at(sigma), components);
    }
    return r;
  };
  const auto component = [&](size_t j) {
    double r = 0.0;
    expect_silent([&] {
      if (zero_mean) {
        comp_zero_mean_normal_logpdf(&r, x, sigma[j]);
      } else {
        comp_normal_logpdf(&r, x, mu[j], sigma[j]);
      }
    });
    return r;
  };

  Values components(w.size());
  double r = 0.0;
  expect_printed(weight_report(w, k), [&] { r = mixture(k, at(w), at(components)); });
  if (k <= 0) check(r == -kInf, "a mixture of no components is -inf");
  for (size_t j = 0; j < w.size(); ++j) {
    check(same_value(components[j], log(w[j]) + component(j)),
          "component cell k holds log w_k plus the component's value");
  }
  if (k >= 1) {
    const double one = 1.0;
    double cell = 0.0;
    expect_silent([&] { r = mixture(1, &one, &cell); });
    check(same_value(r, component(0)), "K = 1 with weight 1 equals the component");
  }
}

void fuzz_mixt_mult_normal(bool zero_mean, Arguments &args) {
  const int k = args.size(), d = args.size();
  const size_t components_count = elements(k);
  const size_t n = elements(d);
  const Values x = args.reals(d), w = args.weights(k);
  Values means, factors;
  const int uplo = args.code();
  for (size_t j = 0; j < components_count; ++j) {
    const Values mean = args.reals(zero_mean ? 0 : d);
    means.insert(means.end(), mean.begin(), mean.end());
    const Values f = oriented(args.lower_factor(d), d, uplo);
    factors.insert(factors.end(), f.begin(), f.end());
  }
  const auto mixture = [&](int count, const double *weights, double *components,
                           double *work) {
    double r = 0.0;
    if (zero_mean) {
      comp_mixt_zero_mean_mult_normal_logpdf(&r, at(x), count, weights, at(factors), d,
                                             uplo, components, work);
    } else {
      comp_mixt_mult_normal_logpdf(&r, at(x), count, weights, at(means),
                                   at(factors), d, uplo, components, work);
    }
    return r;
  };
  // Component j alone, through its own entry point; also its work array.
  const auto component = [&](size_t j, Values *work_out) {
    const Values mean = zero_mean ? Values()
                                  : Values(means.begin() + j * n, means.begin() + (j + 1) * n);
    const Values f(factors.begin() + j * n * n, factors.begin() + (j + 1) * n * n);
    return mult_normal(x, zero_mean ? nullptr : &mean, f, d, uplo, work_out);
  };

  // One report per component for a rejected code, and none for weights.
  std::vector<ReportSite> reports;
  if (!valid_code(uplo)) reports.assign(components_count, logpdf_test::kMultNormalBadCode);
  Values components(components_count), work(n);
  double r = 0.0;
  expect_printed(lines(reports), [&] { r = mixture(k, at(w), at(components), at(work)); });
  if (k <= 0) check(r == -kInf, "a mixture of no components is -inf");
  Values component_work;
  for (size_t j = 0; j < components_count; ++j) {
    check(same_value(components[j], log(w[j]) + component(j, &component_work)),
          "component cell k holds log w_k plus the component's value");
  }
  if (components_count > 0) {
    for (size_t i = 0; i < n; ++i) {
      check(same_value(work[i], component_work[i]), "work as the last component left it");
    }
    const double one = 1.0;
    double cell = 0.0;
    expect_printed(valid_code(uplo) ? "" : lines({logpdf_test::kMultNormalBadCode}),
                   [&] { r = mixture(1, &one, &cell, at(work)); });
    check(same_value(r, component(0, nullptr)), "K = 1 with weight 1 equals the component");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Arguments args(data, size);
  const int which = args.choice(16);
  switch (which) {
    case 8:
    case 9:
      fuzz_mult_normal(which == 8, args);
      break;
    case 10:
      fuzz_dirichlet(args);
      break;
    case 11:
      fuzz_wishart(kWishart, args);
      break;
    case 12:
      fuzz_wishart(kInvWishart, args);
      break;
    case 13:
    case 14:
      fuzz_mixt_normal(which == 13, args);
      break;
    case 15:
    case 16:
      fuzz_mixt_mult_normal(which == 15, args);
      break;
    default:
      fuzz_univariate(which, args);
      break;
  }
  return 0;
}
