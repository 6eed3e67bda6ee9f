// Calls of the Dirichlet density for the whole-library tests; included by
// entry_point_calls.h.  One row per form and gate: the direct form
// (negative concentrations too), the large-concentration form with every
// concentration at least 10, with small ones beside them, with a point
// coordinate below 2^-1022, beside ones and with many large ones (the
// compensated 1 - sum x_j), and the batch calls over one and over several
// category blocks and in the large-concentration form.
#ifndef LOGPDF_TESTS_CALLS_DIRICHLET_H
#define LOGPDF_TESTS_CALLS_DIRICHLET_H

namespace logpdf_test {

// k coordinates, then k concentrations.
inline std::function<void(const double *, double *, double *)> dirichlet_call(int k) {
  return [k](const double *in, double *r, double *) { comp_dirichlet_logpdf(r, in, in + k, k); };
}

// Three points of k coordinates each, then k concentrations; the results go
// to the scratch and the result slot holds their sum.
inline std::function<void(const double *, double *, double *)> dirichlet_batch(int k) {
  return [k](const double *in, double *r, double *scratch) {
    comp_dirichlet_logpdf_n(scratch, 3, in, k, in + 3 * k, k);
    *r = scratch[0] + scratch[1] + scratch[2];
  };
}

// k coordinates from random, then k concentrations from make(j); each
// point of the batch repeats the first.
inline std::vector<double> dirichlet_inputs(int k, int points, double (*make)(int)) {
  std::vector<double> in;
  for (int p = 0; p < points; ++p) {
    for (int j = 0; j < k; ++j) in.push_back((j % 7 + 1.0) / (4.0 * k));
  }
  for (int j = 0; j < k; ++j) in.push_back(make(j));
  return in;
}

inline void append_dirichlet_calls(std::vector<EntryPointCall> &calls) {
  calls.push_back({"Dirichlet", {0.1, 0.2, 0.3, 0.15, 0.25, 1.5, 0.8, 2.0, 3.5, 1.1}, 0,
                   dirichlet_call(5)});
  calls.push_back({"Dirichlet, negative concentration", {0.2, 0.3, 0.5, -0.5, 3.0, -1.5}, 0,
                   dirichlet_call(3)});
  calls.push_back({"Dirichlet, no categories", {}, 0, dirichlet_call(0)});
  calls.push_back({"Dirichlet, large concentrations", {0.3, 0.7, 1e15, 2e15}, 0,
                   dirichlet_call(2)});
  calls.push_back({"Dirichlet, large and small concentrations",
                   {0.2, 0.3, 0.5, 32.0, 9.0, 1e3}, 0, dirichlet_call(3)});
  calls.push_back({"Dirichlet, large concentrations, coordinate below 2^-1022",
                   {1e-310, 1.0, 20.0, 1e10}, 0, dirichlet_call(2)});
  calls.push_back({"Dirichlet, huge concentration beside ones",
                   dirichlet_inputs(200, 1, [](int j) { return j == 0 ? 1e16 : 1.0; }), 0,
                   dirichlet_call(200)});
  calls.push_back({"Dirichlet, many large concentrations",
                   dirichlet_inputs(100, 1, [](int j) { return 1e14 * (1.0 + j); }), 0,
                   dirichlet_call(100)});
  calls.push_back({"Dirichlet batch", {0.2, 0.3, 0.5, 0.1, 0.1, 0.8, 0.6, 0.2, 0.2, 2.0, 3.0, 4.0},
                   3, dirichlet_batch(3)});
  calls.push_back({"Dirichlet batch, several category blocks",
                   dirichlet_inputs(150, 3, [](int j) { return 0.5 + 0.25 * (j % 9); }), 3,
                   dirichlet_batch(150)});
  calls.push_back({"Dirichlet batch, large concentrations",
                   {0.3, 0.7, 0.4, 0.6, 0.5, 0.5, 1e15, 2e15}, 3, dirichlet_batch(2)});
}

}  // namespace logpdf_test

#endif
