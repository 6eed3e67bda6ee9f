// Rows of batch calls for the whole-library tests; included by the families'
// call files.  A batch call's n results go to the front of the row's
// scratch, followed by the call's own scratch, so every suite compares and
// guards them with the rest; the result slot gets their sum in index order,
// finite exactly when every value is (the rows' values are small).
#ifndef LOGPDF_TESTS_CALLS_BATCH_H
#define LOGPDF_TESTS_CALLS_BATCH_H

namespace logpdf_test {

using BatchEntry = std::function<void(const double *inputs, double *results, double *scratch)>;

inline EntryPointCall batch_call(const std::string &name, std::vector<double> inputs,
                                 std::size_t n, std::size_t scratch_size, BatchEntry entry) {
  return {name, std::move(inputs), n + scratch_size,
          [n, entry](const double *in, double *r, double *scratch) {
            entry(in, scratch, scratch + n);
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) sum += scratch[i];
            *r = sum;
          }};
}

// n points of d coordinates, row i at i*ldx, the doubles between rows random
// too (they must not be read).
inline std::vector<double> random_points(std::size_t n, int d, std::size_t ldx,
                                         std::mt19937_64 &random) {
  return random_vector(static_cast<int>((n - 1) * ldx + static_cast<std::size_t>(d)), random);
}

}  // namespace logpdf_test

#endif
