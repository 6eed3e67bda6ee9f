// Dispatch of a dimension known only at run time to code compiled for it:
// the multivariate normal's loops over d <= kMaxFixedDimension, the sizes
// where loop overhead would cost as much as the arithmetic, are compiled
// once for each such d.
#ifndef LOGPDF_DETAIL_FIXED_DIMENSION_H
#define LOGPDF_DETAIL_FIXED_DIMENSION_H

#include <stddef.h>

#include <type_traits>

namespace logpdf {

constexpr int kMaxFixedDimension = 8;

// fixed(std::integral_constant<size_t, d>()) for 1 <= d <=
// kMaxFixedDimension, otherwise() for any other d.
template <typename Fixed, typename Otherwise>
inline auto with_fixed_dimension(size_t d, Fixed fixed, Otherwise otherwise) {
  static_assert(kMaxFixedDimension == 8, "one case below per fixed dimension");
  switch (d) {
    case 1: return fixed(std::integral_constant<size_t, 1>());
    case 2: return fixed(std::integral_constant<size_t, 2>());
    case 3: return fixed(std::integral_constant<size_t, 3>());
    case 4: return fixed(std::integral_constant<size_t, 4>());
    case 5: return fixed(std::integral_constant<size_t, 5>());
    case 6: return fixed(std::integral_constant<size_t, 6>());
    case 7: return fixed(std::integral_constant<size_t, 7>());
    case 8: return fixed(std::integral_constant<size_t, 8>());
    default: return otherwise();
  }
}

}  // namespace logpdf

#endif
