/* The public header as a C99 translation unit: it must compile without a
 * warning under -std=c99 -Wall -Wextra -pedantic -Werror, and its
 * declarations must link against the library's unmangled symbols. */
#include "logpdf.h"

double header_c99_std_normal_at_zero(void);

double header_c99_std_normal_at_zero(void) {
  double value;
  comp_std_normal_logpdf(&value, 0.0);
  return value;
}
