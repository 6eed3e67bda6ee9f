// Calls of the Wishart and inverse-Wishart densities for the whole-library
// tests; included by entry_point_calls.h.  Rows reach the documented order
// (with both triangle codes in each position), the Bartlett form at large
// nu (with shapes nu/2 - i/2 rounded beyond nu = 2^53), its fall-backs (a copied factor with a non-zero opposite triangle,
// huge nu away from the mode), nu = p - 1 and below it (reported, lgamma at
// negative arguments), bad codes in each position and p = 0 with null
// pointers.
#ifndef LOGPDF_TESTS_CALLS_WISHART_H
#define LOGPDF_TESTS_CALLS_WISHART_H

namespace logpdf_test {

using WishartEntry = void (*)(double *, const double *, const double *, double, int, int, int,
                              double *);

// The work array is the call's scratch, except after a bad code for the
// copied factor, which leaves work as it was: that call gets a zeroed work
// array of its own (p <= 5), so that its outputs do not depend on the
// scratch's earlier contents.
inline EntryPointCall wishart_call(std::string name, WishartEntry entry,
                                   const std::vector<double> &x_factor,
                                   const std::vector<double> &scale_factor, double nu, int p,
                                   int x_uplo, int scale_uplo, bool copy_code_bad = false) {
  const std::size_t n = p > 0 ? static_cast<std::size_t>(p) : 0;
  return {std::move(name), joined(joined(x_factor, scale_factor), {nu}),
          copy_code_bad ? 0 : n * n, [=](const double *in, double *r, double *scratch) {
            double own_work[25] = {};
            double *work = n == 0 ? nullptr : copy_code_bad ? own_work : scratch;
            const double *x = n > 0 ? in : nullptr;
            const double *scale = n > 0 ? in + n * n : nullptr;
            entry(r, x, scale, in[2 * n * n], p, x_uplo, scale_uplo, work);
          }};
}

inline void append_wishart_calls(std::vector<EntryPointCall> &calls) {
  std::mt19937_64 random(20240612);
  constexpr int p = 5;
  constexpr int kLower = LOGPDF_LOWER, kUpper = LOGPDF_UPPER;
  const std::vector<double> x_lower = random_lower_factor(p, random);
  const std::vector<double> scale_lower = random_lower_factor(p, random);
  const std::vector<double> x_upper = transposed(x_lower, p);
  const std::vector<double> scale_upper = transposed(scale_lower, p);
  // Non-zero entries in the opposite triangles: read in the copied factor
  // (X for the Wishart, the scale for the inverse), not in the other.
  std::vector<double> x_dirty = x_lower, scale_dirty = scale_upper;
  x_dirty[1] = 0.25;
  scale_dirty[5] = -0.25;
  for (auto [law, entry] : {std::pair{std::string("Wishart"), &comp_wishart_logpdf},
                            std::pair{std::string("inverse Wishart"), &comp_inv_wishart_logpdf}}) {
    calls.push_back(wishart_call(law, entry, x_lower, scale_upper, 9.5, p, kLower, kUpper));
    calls.push_back(wishart_call(law + ", codes 121 and 122", entry, x_upper, scale_lower, 9.5, p,
                                 kUpper, kLower));
    calls.push_back(wishart_call(law + ", too few degrees of freedom", entry, x_lower,
                                 scale_upper, 3.5, p, kLower, kUpper));
    calls.push_back(wishart_call(law + ", nu = p - 1", entry, x_lower, scale_upper, 4.0, p,
                                 kLower, kUpper));
    calls.push_back(wishart_call(law + ", Bartlett form", entry, x_lower, scale_lower, 40.0, p,
                                 kLower, kLower));
    calls.push_back(wishart_call(law + ", Bartlett form, codes 121", entry, x_upper, scale_upper,
                                 1e15, p, kUpper, kUpper));
    calls.push_back(wishart_call(law + ", Bartlett form, shapes rounded", entry, x_lower,
                                 scale_upper, 1e17, p, kLower, kUpper));
    calls.push_back(wishart_call(law + ", huge nu beyond the band", entry, x_lower, scale_upper,
                                 1e25, p, kLower, kUpper));
    calls.push_back(wishart_call(law + ", copied factor's other triangle non-zero", entry,
                                 x_dirty, scale_dirty, 40.0, p, kLower, kUpper));
    const bool inverse = entry == &comp_inv_wishart_logpdf;
    calls.push_back(wishart_call(law + ", bad X code", entry, x_lower, scale_upper, 9.5, p, 0,
                                 kUpper, !inverse));
    calls.push_back(wishart_call(law + ", bad scale code", entry, x_lower, scale_upper, 9.5, p,
                                 kLower, 120, inverse));
    calls.push_back(wishart_call(law + ", p = 0, null pointers", entry, {}, {}, 3.0, 0, kLower,
                                 kUpper));
  }
}

}  // namespace logpdf_test

#endif
