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
//     log w_k plus what the component's entry point stores;
//   - a batch call over n points (n from -2 to 16, inputs broadcast or
//     strided forward and backward, rows with ldx >= d) stores in result[i]
//     what the per-point call stores for point i: its bits for the
//     univariate laws, the Dirichlet and the univariate mixtures (component
//     rows included), and within kBatchBound (accuracy.h) for the
//     multivariate normals and their mixtures where the inputs are finite
//     and the factors well conditioned; it prints what one per-point call
//     prints, once; and with n <= 0 it reads, writes and prints nothing.
//   - a gradient twin (tests/gradient_laws.h) stores its value twin's
//     value and components, bit for bit, prints the same lines, and has
//     NaN cells where the value is not finite; its batch twin over n
//     points (x strided, the rest strided or shared) stores each point's
//     value and, for seed null, each strided input's per-point cells, and
//     prints what one per-point call prints, once;
//   - a multivariate gradient twin (tests/gradient_laws.h)
//     stores its value twin's value and components, prints the same lines
//     and has NaN cells where the value is not finite; its batch twin over
//     n copies of the point stores the value batch's values and prints what
//     it prints, and the Dirichlet's batch cells are the per-point ones.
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

#include "accuracy.h"
#include "entry_point_calls.h"
#include "law_calls.h"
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
using logpdf_test::elements;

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

class FuzzedInput {
 public:
  FuzzedInput(const uint8_t *data, size_t size) : in_(data, size) {}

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
  Values lower_factor(int n) { return lower_factor(n, in_.ConsumeBool()); }

  Values lower_factor(int n, bool tame) {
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
Values with_junk_above(Values f, int n, FuzzedInput &args) {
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

// The scalar laws are the first eight of kLaws; each reads the reals it
// takes from the front of five.
void fuzz_univariate(int which, FuzzedInput &args) {
  const logpdf_test::Law &law = *logpdf_test::kLaws[which];
  const logpdf_test::Arguments a = {
      {args.real(), args.real(), args.real(), args.real(), args.real()}, {}, {}};
  double r = 0.0;
  expect_silent([&] { logpdf_test::call_point(law, a, &r, nullptr); });
  if (&law == &logpdf_test::kGenBeta && a.reals[4] - a.reals[3] == 0.0) {
    check(r == -kInf, "zero-width four-parameter beta is -inf");
  }
}

void fuzz_dirichlet(FuzzedInput &args) {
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

void fuzz_mult_normal(bool zero_mean, FuzzedInput &args) {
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

// What a Wishart law's call must print, besides the call itself (law_calls.h).
struct WishartReports {
  const logpdf_test::Law &law;
  bool dof_reports_at_zero;  // nu - p + 1 <= 0 reports (else < 0)
  ReportSite low_dof, copied_code, solved_code;
  bool x_is_copied;
};

const WishartReports kWishart = {logpdf_test::kWishart,
                                 true,
                                 logpdf_test::kWishartLowDof,
                                 logpdf_test::kWishartBadXCode,
                                 logpdf_test::kWishartBadScaleCode,
                                 true};
const WishartReports kInvWishart = {
    logpdf_test::kInvWishart,         false,
    logpdf_test::kInvWishartLowDof,   logpdf_test::kInvWishartBadScaleCode,
    logpdf_test::kInvWishartBadXCode, false};

// One call with the copied and the solved-against factor as given; checks
// the lines printed and the NaN of a rejected code or p < 1.
double wishart(const WishartReports &law, const Values &copied, int copied_uplo,
               const Values &solved, int solved_uplo, double nu, int p) {
  std::vector<ReportSite> reports;
  const double margin = (nu - static_cast<double>(p)) + 1.0;
  if (law.dof_reports_at_zero ? margin <= 0.0 : margin < 0.0) reports.push_back(law.low_dof);
  if (!valid_code(copied_uplo)) reports.push_back(law.copied_code);
  if (!valid_code(solved_uplo)) reports.push_back(law.solved_code);
  Values work(copied.size());
  double r = 0.0;
  const logpdf_test::Arguments arguments =
      law.x_is_copied
          ? logpdf_test::Arguments{{nu}, {copied, solved}, {p, copied_uplo, solved_uplo}}
          : logpdf_test::Arguments{{nu}, {solved, copied}, {p, solved_uplo, copied_uplo}};
  expect_printed(lines(reports),
                 [&] { logpdf_test::call_point(law.law, arguments, &r, at(work)); });
  if (!valid_code(copied_uplo) || !valid_code(solved_uplo) || p < 1) {
    check(isnan(r), "rejected code or p < 1 stores NaN");
  }
  return r;
}

void fuzz_wishart(const WishartReports &law, FuzzedInput &args) {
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

void fuzz_mixt_normal(bool zero_mean, FuzzedInput &args) {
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

void fuzz_mixt_mult_normal(bool zero_mean, FuzzedInput &args) {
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

// ---- Batch entry points. ---------------------------------------------------

using logpdf_test::Law;

// The arguments of one per-point call of `law` with sizes and codes `ints`
// (shared by every point of a batch); `tame` factors are well conditioned.
logpdf_test::Arguments law_arguments(const Law &law, const std::vector<int> &ints, bool tame,
                                     FuzzedInput &args) {
  logpdf_test::Arguments a;
  a.ints = ints;
  const auto factors = [&](int count, int d, int uplo) {
    Values all;
    for (size_t j = 0; j < elements(count); ++j) {
      const Values f = oriented(args.lower_factor(d, tame), d, uplo);
      all.insert(all.end(), f.begin(), f.end());
    }
    return all;
  };
  if (&law == &logpdf_test::kDirichlet) {
    a.arrays = {args.reals(ints[0]), args.reals(ints[0])};
  } else if (&law == &logpdf_test::kMultNormalZeroMean) {
    a.arrays = {args.reals(ints[0]), factors(1, ints[0], ints[1])};
  } else if (&law == &logpdf_test::kMultNormal) {
    a.arrays = {args.reals(ints[0]), args.reals(ints[0]), factors(1, ints[0], ints[1])};
  } else if (&law == &logpdf_test::kMixtZeroMeanNormal) {
    a.reals = {args.real()};
    a.arrays = {args.weights(ints[0]), args.reals(ints[0])};
  } else if (&law == &logpdf_test::kMixtNormal) {
    a.reals = {args.real()};
    a.arrays = {args.weights(ints[0]), args.reals(ints[0]), args.reals(ints[0])};
  } else if (&law == &logpdf_test::kMixtZeroMeanMultNormal) {
    a.arrays = {args.reals(ints[1]), args.weights(ints[0]), factors(ints[0], ints[1], ints[2])};
  } else if (&law == &logpdf_test::kMixtMultNormal) {
    a.arrays = {args.reals(ints[1]), args.weights(ints[0]),
                args.reals(static_cast<int>(elements(ints[0]) * elements(ints[1]))),
                factors(ints[0], ints[1], ints[2])};
  } else {
    const size_t arity = &law == &logpdf_test::kStdNormal       ? 1
                         : &law == &logpdf_test::kZeroMeanNormal ? 2
                         : &law == &logpdf_test::kTruncatedNormal || &law == &logpdf_test::kGenBeta
                             ? 5
                             : 3;
    for (size_t j = 0; j < arity; ++j) a.reals.push_back(args.real());
  }
  return a;
}

// The sizes and codes of a call: K, d and the triangle code, as the law
// takes them.
std::vector<int> law_ints(const Law &law, FuzzedInput &args) {
  if (&law == &logpdf_test::kDirichlet || &law == &logpdf_test::kMixtZeroMeanNormal ||
      &law == &logpdf_test::kMixtNormal) {
    return {args.size()};
  }
  if (&law == &logpdf_test::kMultNormalZeroMean || &law == &logpdf_test::kMultNormal) {
    return {args.size(), args.code()};
  }
  if (&law == &logpdf_test::kMixtZeroMeanMultNormal || &law == &logpdf_test::kMixtMultNormal) {
    return {args.size(), args.size(), args.code()};
  }
  return {};
}

bool all_finite(const logpdf_test::Arguments &a) {
  if (!all_finite(a.reals)) return false;
  for (const Values &array : a.arrays) {
    if (!all_finite(array)) return false;
  }
  return true;
}

// A batch value against the per-point one: bits, or the multivariate bound
// where `close` allows it (anything else there is not compared), relative
// to the larger of max(1, |point|) and `terms`, the size of the terms the
// value is summed from.
void expect_agrees(double batch, double point, bool bit_exact, bool close, double terms,
                   const char *what) {
  if (bit_exact) {
    check(same_value(batch, point), what);
  } else if (close && isfinite(point)) {
    check(batch == point || fabs(batch - point) <=
                                logpdf_test::kBatchBound * fmax(fmax(1.0, fabs(point)), terms),
          what);
  }
}

// The size of the largest component's terms in a multivariate value: its
// log-weight (mixtures; zero weights drop out), the logarithms of its
// factor's diagonal, and z'z/2, which is about as large as they are where
// they cancel to a value much smaller than each.
double largest_terms(const logpdf_test::Arguments &point, int d, bool mixture) {
  const Values &factors = point.arrays.back();
  const size_t m = elements(d);
  double largest = 0.0;
  for (size_t at = 0, j = 0; m > 0 && at + m * m <= factors.size(); at += m * m, ++j) {
    const double w = mixture ? point.arrays[1][j] : 1.0;
    if (!(w > 0.0)) continue;
    double terms = fabs(log(w));
    for (size_t a = 0; a < m; ++a) terms += fabs(log(fabs(factors[at + a * (m + 1)])));
    largest = fmax(largest, 2.0 * terms);
  }
  return largest;
}

void fuzz_batch(const Law &law, FuzzedInput &args) {
  const std::ptrdiff_t n = args.size();
  const std::vector<int> ints = law_ints(law, args);
  const bool tame = args.choice(1) == 1;
  std::vector<logpdf_test::Arguments> points;
  for (std::ptrdiff_t i = 0; i < std::max<std::ptrdiff_t>(n, 1); ++i) {
    logpdf_test::Arguments point = law_arguments(law, ints, tame, args);
    if (!points.empty()) {  // the shared arrays are point 0's
      const size_t shared_from = law.rows ? 1 : 0;
      for (size_t a = shared_from; a < point.arrays.size(); ++a) {
        point.arrays[a] = points[0].arrays[a];
      }
    }
    points.push_back(point);
  }
  // Increments: 0 (broadcast), or steps of 1 to 3 either way; rows ldx >= d.
  std::vector<std::ptrdiff_t> incs;
  if (law.rows) {
    incs.push_back(static_cast<std::ptrdiff_t>(points[0].arrays[0].size()) + args.choice(3));
  } else {
    for (size_t j = 0; j < points[0].reals.size(); ++j) incs.push_back(args.choice(6) - 3);
  }
  const logpdf_test::Parts parts = law.scratch_parts(ints);
  const size_t per_point = logpdf_test::total(parts);

  if (n <= 0) {
    logpdf_test::BatchLayout layout;
    layout.n = n;
    layout.real_at.assign(points[0].reals.size(), 0);
    layout.incs.assign(points[0].reals.size(), 1);
    layout.shared_at.assign(points[0].arrays.size(), 0);
    layout.ldx = law.rows ? incs[0] : 0;
    double untouched[4] = {kNaN, kNaN, kNaN, kNaN};
    expect_silent([&] { law.batch(nullptr, layout, ints, untouched, untouched + 1); });
    for (double cell : untouched) check(isnan(cell), "n <= 0 writes nothing");
    return;
  }

  // Each point alone, through the per-point entry point.
  const size_t count = static_cast<size_t>(n);
  std::vector<double> point_values(count);
  std::vector<Values> point_scratch(count, Values(per_point));
  std::string point_printed;
  for (size_t i = 0; i < count; ++i) {
    // A broadcast real gives every point the first point's value.
    logpdf_test::Arguments effective = points[i];
    for (size_t j = 0; j < effective.reals.size() && !law.rows; ++j) {
      if (incs[j] == 0) effective.reals[j] = points[0].reals[j];
    }
    const std::string text = printed.during(
        [&] { logpdf_test::call_point(law, effective, &point_values[i], at(point_scratch[i])); });
    if (i == 0) point_printed = text;
  }

  logpdf_test::BatchLayout layout;
  const Values inputs = logpdf_test::lay_out(law, points, n, incs, 0.3125, layout);
  Values result(count), scratch(count * per_point);
  const std::string batch_printed =
      printed.during([&] { law.batch(at(inputs), layout, ints, at(result), at(scratch)); });
  if (batch_printed != point_printed) {
    fprintf(stderr, "batch printed:\n%sone per-point call printed:\n%s", batch_printed.c_str(),
            point_printed.c_str());
  }
  check(batch_printed == point_printed, "a batch prints what one per-point call prints, once");

  const bool mixture = &law == &logpdf_test::kMixtZeroMeanNormal ||
                       &law == &logpdf_test::kMixtNormal ||
                       &law == &logpdf_test::kMixtZeroMeanMultNormal ||
                       &law == &logpdf_test::kMixtMultNormal;
  // The multivariate values are compared where every input is finite and
  // every factor well conditioned.
  bool close = true;
  double terms = 0.0;
  if (!law.bit_exact) {
    close = tame && all_finite(points[0]) && valid_code(ints.back());
    for (const logpdf_test::Arguments &point : points) close = close && all_finite(point.arrays[0]);
    const int d = ints.size() == 3 ? ints[1] : ints[0];
    const Values &factors = points[0].arrays.back();
    const size_t m = elements(d);
    std::vector<long double> inv;
    for (size_t at = 0; close && at < factors.size(); at += m * m) {
      const Values factor(factors.begin() + at, factors.begin() + at + m * m);
      const int uplo = ints.back();
      close = condition(oriented(factor, d, uplo), d, inv) <= 1e2L;
    }
    close = close && d >= 1;
    if (close) terms = largest_terms(points[0], d, mixture);
  }
  for (size_t i = 0; i < count; ++i) {
    expect_agrees(result[i], point_values[i], law.bit_exact, close, terms,
                  "a batch value equals the per-point value");
  }
  // The component rows of the mixtures (the first scratch part).
  if (mixture) {
    const size_t k = parts[0];
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0; j < k; ++j) {
        expect_agrees(scratch[i * k + j], point_scratch[i][j], law.bit_exact, close, terms,
                      "a batch component cell equals the per-point cell");
      }
    }
  }
}

// ---- Gradient twins. --------------------------------------------------------

void fuzz_gradient(FuzzedInput &args) {
  const std::vector<logpdf_test::GradientLaw> &laws = logpdf_test::gradient_laws();
  const logpdf_test::GradientLaw &law = laws[static_cast<size_t>(args.choice(static_cast<int>(laws.size()) - 1))];
  const size_t cells = static_cast<size_t>(law.inputs), k = static_cast<size_t>(law.components);
  // A mixture's weights from the weight chooser, the rest free reals.
  const auto point = [&] {
    Values in = args.reals(law.inputs);
    if (k > 0) {
      const Values w = args.weights(law.components);
      std::copy(w.begin(), w.end(), in.begin() + 1);
    }
    return in;
  };
  const Values in = point();
  const std::string lines = k > 0 ? weight_report(Values(in.begin() + 1, in.begin() + 1 + k), 3) : "";
  double value = 0.0, result = 0.0;
  Values components(k), out(cells + k);
  expect_printed(lines, [&] { law.point_value(in.data(), &value, at(components)); });
  expect_printed(lines, [&] { law.point_grad(in.data(), &result, out.data(), out.data() + cells); });
  check(same_value(result, value), "a gradient twin stores its value twin's value");
  for (size_t j = 0; j < k; ++j) {
    check(same_value(out[cells + j], components[j]), "a gradient twin stores the components");
  }
  if (!isfinite(value)) {
    for (size_t c = 0; c < cells; ++c) check(isnan(out[c]), "NaN cells where the value is not finite");
  }

  const int n = args.size();
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  std::vector<Values> points(count > 0 ? count : 1, in);
  for (size_t i = 1; i < count; ++i) {
    const Values other = point();
    points[i][0] = other[0];
    if (k == 0 && args.choice(1) == 1) points[i] = other;
  }
  std::vector<std::ptrdiff_t> incs(cells, 0);
  incs[0] = args.choice(1) == 1 ? -2 : 1;
  for (size_t a = 1; a < cells && k == 0; ++a) {
    bool differs = false;
    for (size_t i = 1; i < count; ++i) differs = differs || !same_value(points[i][a], points[0][a]);
    incs[a] = differs ? static_cast<std::ptrdiff_t>(a) + 1 : 0;
  }
  const logpdf_test::GradientBatch batch(law, points, incs);
  const std::vector<bool> formed(cells, true);
  Values results(count), batch_out(batch.outputs(law, count, formed));
  expect_printed(count > 0 ? lines : "", [&] {
    batch.call(law, count, batch.inputs.data(), nullptr, formed, at(results), at(batch_out));
  });
  for (size_t i = 0; i < count; ++i) {
    double point_value = 0.0;
    Values point_out(cells + k);
    printed.during([&] {
      law.point_grad(points[i].data(), &point_value, point_out.data(), point_out.data() + cells);
    });
    check(same_value(results[i], point_value), "a batch gradient twin stores each point's value");
    const double *cell = batch_out.data();
    for (size_t a = 0; a < cells; ++a) {
      if (incs[a] != 0) {
        check(same_value(cell[i], point_out[a]), "a batch cell is the per-point cell");
      }
      cell += batch.cells(law, static_cast<int>(a), count);
    }
  }
}

// The multivariate gradient twins (tests/gradient_laws.h),
// with fuzzer-chosen sizes, codes and doubles, factors tamed or not, and
// arrays of exactly the size each call reads.
void fuzz_multivariate_gradient(FuzzedInput &args) {
  static const char *const kLaws[] = {"mult_normal_zero_mean", "mult_normal",
                                      "mixt_zero_mean_mult_normal", "mixt_mult_normal",
                                      "dirichlet", "wishart", "inv_wishart"};
  const char *const name = kLaws[args.choice(6)];
  const int d = args.size(), k = args.size();
  const logpdf_test::MultivariateLaw law{name, d, k, args.code(), args.code()};
  Values in = args.reals(static_cast<int>(law.inputs()));
  const bool tame = args.choice(1) == 1;
  const size_t m = law.m(), square = m * m;
  if (!law.dirichlet()) {
    // The factors: the last k*d*d (normals) or the first 2*p*p (Wishart pair).
    const size_t factors = law.wishart() ? 2 : (law.mixture() ? law.cells() : 1);
    const size_t at = law.wishart() ? 0 : law.inputs() - factors * square;
    for (size_t f = 0; f < factors; ++f) {
      const Values lower = args.lower_factor(d, tame);
      std::copy(lower.begin(), lower.end(), in.begin() + static_cast<std::ptrdiff_t>(at + f * square));
    }
  }
  double value = 0.0, result = 0.0;
  Values work(law.work()), components(law.mixture() ? law.cells() : 0), grad(law.inputs());
  const std::string lines = printed.during(
      [&] { law.value(at(in), &value, at(work), at(components)); });
  Values grad_components(components.size());
  expect_printed(lines, [&] { law.grad(at(in), &result, at(grad), at(work), at(grad_components)); });
  check(same_value(result, value), "a multivariate gradient twin stores its value twin's value");
  for (size_t j = 0; j < components.size(); ++j) {
    check(same_value(grad_components[j], components[j]),
          "a multivariate gradient twin stores the components");
  }
  if (!isfinite(value)) {
    for (double g : grad) check(isnan(g), "NaN cells where the value is not finite");
  }
  if (law.wishart()) return;
  // A batch of n copies of the point: each value the per-point one's for
  // the Dirichlet, every value the value batch's, printed once.
  const int n = args.size();
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  Values points, results(count), values(count), grad_x(count * m), shared(law.inputs() - m),
      batch_work(law.dirichlet() ? 0 : 2 * count * m), cells(count * components.size());
  for (size_t i = 0; i < count; ++i) points.insert(points.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(m));
  const std::string batch_lines = printed.during([&] {
    law.batch_value(at(in), n, at(points), d > 0 ? d : 1, at(values), at(batch_work), at(cells));
  });
  expect_printed(batch_lines, [&] {
    law.batch_grad(at(in), n, at(points), d > 0 ? d : 1, nullptr, at(results), at(grad_x),
                   at(shared), at(batch_work), at(cells));
  });
  for (size_t i = 0; i < count; ++i) {
    check(same_value(results[i], values[i]), "a multivariate batch gradient twin stores the values");
    if (law.dirichlet()) {
      check(same_value(results[i], value), "the Dirichlet batch's value is the per-point one");
      for (size_t c = 0; c < m; ++c) {
        check(same_value(grad_x[i * m + c], grad[c]), "the Dirichlet batch's cells are the per-point ones");
      }
    }
  }
}

// The laws with a batch entry point, in the header's order.
const Law *const kBatchLaws[] = {
    &logpdf_test::kStdNormal,          &logpdf_test::kZeroMeanNormal,
    &logpdf_test::kNormal,             &logpdf_test::kTruncatedNormal,
    &logpdf_test::kBeta,               &logpdf_test::kGenBeta,
    &logpdf_test::kGamma,              &logpdf_test::kInvGamma,
    &logpdf_test::kDirichlet,          &logpdf_test::kMultNormalZeroMean,
    &logpdf_test::kMultNormal,         &logpdf_test::kMixtZeroMeanNormal,
    &logpdf_test::kMixtNormal,         &logpdf_test::kMixtZeroMeanMultNormal,
    &logpdf_test::kMixtMultNormal};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedInput args(data, size);
  const int which = args.choice(33);
  if (which == 33) {
    fuzz_multivariate_gradient(args);
    return 0;
  }
  if (which == 32) {
    fuzz_gradient(args);
    return 0;
  }
  if (which >= 17) {
    fuzz_batch(*kBatchLaws[which - 17], args);
    return 0;
  }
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
