/* Normalised mixture weights whose index-order sum is exactly 1.0.
 *
 * After w = raw / sum(raw), the index-order sum s differs from 1 by a few
 * roundings.  Adding the residue 1 - s (exact for s near 1) to the largest
 * weight w_m usually makes the sum exactly 1.0; where the roundings of the
 * partial sums after w_m absorb it, w_m is walked one unit in the last place
 * at a time towards 1.0.  The sum is a non-decreasing function of w_m, but a
 * tie in a later partial sum can make it step over 1.0; then the next
 * largest weight is tried. */
#include "normalized_weights.h"

#include <math.h>

static double index_order_sum(const double *w, int k) {
  double sum = 0.0;
  for (int j = 0; j < k; ++j) sum = sum + w[j];
  return sum;
}

/* Moves w[m] until the index-order sum is exactly 1.0; returns 1 on
 * success, 0 (w[m] changed) when the sum steps over 1.0 or w[m] would turn
 * negative. */
static int settle_on_one(double *w, int k, int m) {
  enum { kResidueSteps = 3, kMaxUlpSteps = 64 };
  double sum = index_order_sum(w, k);
  for (int step = 0; step < kResidueSteps && sum != 1.0; ++step) {
    w[m] = w[m] + (1.0 - sum);
    sum = index_order_sum(w, k);
  }
  const int upwards = sum < 1.0;
  for (int step = 0; step < kMaxUlpSteps && sum != 1.0; ++step) {
    w[m] = nextafter(w[m], upwards ? INFINITY : -INFINITY);
    sum = index_order_sum(w, k);
    if (upwards ? sum > 1.0 : sum < 1.0) return 0;
  }
  return sum == 1.0 && w[m] >= 0.0;
}

/* The index of the largest w[j] that comes after (previous_value,
 * previous_index) in the order of decreasing value, then increasing index;
 * -1 when there is none.  previous_index = -1 asks for the largest. */
static int next_largest(const double *w, int k, double previous_value,
                        int previous_index) {
  int best = -1;
  for (int j = 0; j < k; ++j) {
    const int after_previous =
        previous_index < 0 || w[j] < previous_value ||
        (w[j] == previous_value && j > previous_index);
    if (after_previous && (best < 0 || w[j] > w[best])) best = j;
  }
  return best;
}

int normalized_weights(double *w, const double *raw, int k) {
  if (k < 1) return -1;
  for (int j = 0; j < k; ++j) {
    if (!(raw[j] >= 0.0) || isinf(raw[j])) return -1;
  }
  const double total = index_order_sum(raw, k);
  if (!(total > 0.0) || isinf(total)) return -1;
  for (int j = 0; j < k; ++j) w[j] = raw[j] / total;

  double tried_value = 0.0;
  for (int m = next_largest(w, k, 0.0, -1); m >= 0 && w[m] > 0.0;
       m = next_largest(w, k, tried_value, m)) {
    tried_value = w[m];
    if (settle_on_one(w, k, m)) return 0;
    w[m] = tried_value;
  }
  return -1;
}
