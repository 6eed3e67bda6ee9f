// The public header in C++, beside a C99 translation unit that includes it
// too: both compile without a warning, and calls from each link against the
// library's unmangled symbols (a declaration left outside extern "C" would
// fail to link here).
#include "logpdf.h"

#include <cstdio>

extern "C" double header_c99_std_normal_at_zero(void);

int main() {
  const double half_ln_2pi = 0.9189385332046727;
  double from_cxx;
  comp_std_normal_logpdf(&from_cxx, 0.0);
  const double from_c = header_c99_std_normal_at_zero();
  if (from_cxx != -half_ln_2pi || from_c != -half_ln_2pi) {
    std::printf("std normal at 0: C++ %.17g, C %.17g, expected %.17g\n",
                from_cxx, from_c, -half_ln_2pi);
    return 1;
  }
  return 0;
}
