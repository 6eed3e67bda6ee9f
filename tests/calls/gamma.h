// Calls of the gamma and inverse-gamma densities for the whole-library
// tests; included by entry_point_calls.h.  Rows reach each form: the
// direct sum (a negative shape too, where lgamma's sign is negative), the
// large-shape deviance form near the mode, and the direct sum at large
// shapes away from it; and the batch calls with shared parameters below and
// above the large-shape threshold, with interleaved, backward and zero
// strides.
#ifndef LOGPDF_TESTS_CALLS_GAMMA_H
#define LOGPDF_TESTS_CALLS_GAMMA_H

#include <tuple>

namespace logpdf_test {

using GammaBatch = void (*)(double *, ptrdiff_t, const double *, ptrdiff_t,
                            const double *, ptrdiff_t, const double *, ptrdiff_t);

// A batch call over `inputs` read with the increments given (x, alpha and
// beta starting at offsets 0, 1 and 2, or from the last triple when the
// increments are negative); its results go to the scratch and their sum to
// the result slot, which is finite exactly when every result is.
inline EntryPointCall gamma_batch_call(std::string name, GammaBatch batch,
                                       std::vector<double> inputs, ptrdiff_t n,
                                       ptrdiff_t incx, ptrdiff_t incalpha,
                                       ptrdiff_t incbeta) {
  const ptrdiff_t start = incx < 0 ? static_cast<ptrdiff_t>(inputs.size()) - 3 : 0;
  return {std::move(name), std::move(inputs), static_cast<std::size_t>(n > 0 ? n : 0),
          [=](const double *in, double *r, double *scratch) {
            batch(scratch, n, in + start, incx, in + start + 1, incalpha, in + start + 2,
                  incbeta);
            double sum = 0.0;
            for (ptrdiff_t i = 0; i < n; ++i) sum += scratch[i];
            *r = sum;
          }};
}

inline void append_gamma_calls(std::vector<EntryPointCall> &calls) {
  for (auto [law, entry, batch] :
       {std::tuple{std::string("gamma"), scalar3(comp_gamma_logpdf), &comp_gamma_logpdf_n},
        std::tuple{std::string("inverse gamma"), scalar3(comp_inv_gamma_logpdf),
                   &comp_inv_gamma_logpdf_n}}) {
    const bool inverse = law != "gamma";
    calls.push_back({law, {2.5, 3.3, 1.7}, 0, entry});
    calls.push_back({law + ", negative shape", {2.5, -2.5, 1.7}, 0, entry});
    calls.push_back({law + ", shape just below the large-shape form", {31.0, 31.9, 1.0}, 0,
                     entry});
    // y = beta x (gamma) or beta / x (inverse) near alpha.
    calls.push_back({law + ", large shape near the mode",
                     {inverse ? 9.999999999999991e-19 : 9999999999.99999, 1e15,
                      inverse ? 0.001 : 1e5},
                     0, entry});
    calls.push_back({law + ", large shape far from the mode",
                     {inverse ? 1e30 : 1e-30, 100.0, 1.0}, 0, entry});
    const std::vector<double> triples = {2.5,  3.3,  1.7, 0.8, 3.3,  1.7, 40.0, 45.0,
                                         1.1,  1e-3, 50.0, 2.0, 0.0244, 45.0, 1.1};
    calls.push_back(gamma_batch_call(law + " batch, shared small shape", batch,
                                     {0.5, 3.3, 1.7, 1.5, 7.0, 2.5}, 6, 1, 0, 0));
    calls.push_back(gamma_batch_call(law + " batch, shared large shape", batch,
                                     {40.0, 45.0, 1.1, 0.0244, 2.0, 1e-3}, 6, 1, 0, 0));
    calls.push_back(gamma_batch_call(law + " batch, interleaved", batch, triples, 5, 3, 3, 3));
    calls.push_back(gamma_batch_call(law + " batch, backward", batch, triples, 5, -3, -3, -3));
    calls.push_back(gamma_batch_call(law + " batch, no points", batch, triples, 0, 1, 1, 1));
  }
}

}  // namespace logpdf_test

#endif
