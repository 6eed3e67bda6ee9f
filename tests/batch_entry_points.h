// The batch entry points as weak references, so that the tests build and
// run while the library does not yet define all of them; in_library() says
// whether one is there, and a test skips, by name, those that are not.
#ifndef LOGPDF_TESTS_BATCH_ENTRY_POINTS_H
#define LOGPDF_TESTS_BATCH_ENTRY_POINTS_H

#include "logpdf.h"

#pragma weak comp_std_normal_logpdf_n
#pragma weak comp_zero_mean_normal_logpdf_n
#pragma weak comp_normal_logpdf_n
#pragma weak tr2sdnormal_logpdf_n
#pragma weak comp_beta_logpdf_n
#pragma weak comp_gen_beta_logpdf_n
#pragma weak comp_gamma_logpdf_n
#pragma weak comp_inv_gamma_logpdf_n
#pragma weak comp_dirichlet_logpdf_n
#pragma weak comp_mult_normal_zero_mean_logpdf_n
#pragma weak comp_mult_normal_logpdf_n
#pragma weak comp_mixt_zero_mean_normal_logpdf_n
#pragma weak comp_mixt_normal_logpdf_n
#pragma weak comp_mixt_zero_mean_mult_normal_logpdf_n
#pragma weak comp_mixt_mult_normal_logpdf_n

namespace logpdf_test {

template <typename Fn>
bool in_library(Fn *entry_point) {
  return entry_point != nullptr;
}

}  // namespace logpdf_test

#endif
