// log(sum_k exp(v_k)) without overflow or underflow, by shifting every term
// by the largest one, m, before exponentiating:
//   log(sum_k exp(v_k - m)) + m.
// Special values: n <= 0 gives -inf; any NaN term gives NaN; when the shift
// is infinite it is the value itself (every term -inf gives -inf, a +inf
// term gives +inf).
// Method: Blanchard, Higham, Higham (2021), "Accurately computing the log-sum-exp and softmax functions".
#ifndef LOGPDF_LOGSUMEXP_H
#define LOGPDF_LOGSUMEXP_H

#include <math.h>
#include <stddef.h>

#include "constants.h"

namespace logpdf {

// keep(k, e) is called with each term's exponential e = exp(v_k - m), in
// order, where the shift m is finite (so the value is log of their sum, in
// that order, plus m); where it is not, keep is not called.
template <typename Keep>
inline double logsumexp_keeping(const double *v, int n, Keep keep) {
  if (n <= 0) return -kInfinity;
  const size_t count = static_cast<size_t>(n);
  // The largest term, a maximum without branches.  A NaN term is passed
  // over (or, as v[0], kept) when choosing the shift; either way its
  // exponential, or the shift itself, makes the value NaN.
  double m = v[0];
  for (size_t k = 1; k < count; ++k) m = v[k] > m ? v[k] : m;
  if (fabs(m) == kInfinity) {
    for (size_t k = 0; k < count; ++k) {
      if (v[k] != v[k]) return v[k];
    }
    return m;
  }
  double s = 0.0;
  for (size_t k = 0; k < count; ++k) {
    const double e = exp(v[k] - m);
    keep(k, e);
    s = s + e;
  }
  return log(s) + m;
}

inline double logsumexp(const double *v, int n) {
  return logsumexp_keeping(v, n, [](size_t, double) {});
}

// log w, the weight's term in a mixture: -inf for a zero weight without
// calling log, whose pole would raise the divide-by-zero flag although the
// component then simply drops out of a finite sum.
inline double log_weight(double w) { return w == 0.0 ? -kInfinity : log(w); }

}  // namespace logpdf

#endif
