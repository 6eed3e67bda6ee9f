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

// The log-sum-exp's value, its shift m and the sum of its shifted
// exponentials, s = sum_k exp(v_k - m); the terms' softmax weights are
// exp(v_k - m) / s.  shift and sum are NaN where the shift is infinite or
// n <= 0 (the value is then not finite, and there are no weights).
struct LogSumExp {
  double value, shift, sum;
};

// The log-sum-exp of v, with exp(v_k - m) stored in terms[k] where terms is
// not null and the shift is finite (terms may be v itself: each term is
// read before its cell is written).
inline LogSumExp logsumexp_terms(const double *v, int n, double *terms) {
  if (n <= 0) return {-kInfinity, kNaN, kNaN};
  const size_t count = static_cast<size_t>(n);
  // The largest term, a maximum without branches.  A NaN term is passed
  // over (or, as v[0], kept) when choosing the shift; either way its
  // exponential, or the shift itself, makes the value NaN.
  double m = v[0];
  for (size_t k = 1; k < count; ++k) m = v[k] > m ? v[k] : m;
  if (fabs(m) == kInfinity) {
    for (size_t k = 0; k < count; ++k) {
      if (v[k] != v[k]) return {v[k], kNaN, kNaN};
    }
    return {m, kNaN, kNaN};
  }
  double s = 0.0;
  for (size_t k = 0; k < count; ++k) {
    const double term = exp(v[k] - m);
    if (terms != nullptr) terms[k] = term;
    s = s + term;
  }
  return {log(s) + m, m, s};
}

inline double logsumexp(const double *v, int n) {
  return logsumexp_terms(v, n, nullptr).value;
}

// log w, the weight's term in a mixture: -inf for a zero weight without
// calling log, whose pole would raise the divide-by-zero flag although the
// component then simply drops out of a finite sum.
inline double log_weight(double w) { return w == 0.0 ? -kInfinity : log(w); }

}  // namespace logpdf

#endif
