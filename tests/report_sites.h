// The source lines of the library's diagnostic checks, named once for every
// test that expects a report.  Each constant is the line of one LOGPDF_HERE
// in src/; when a check moves, change its line here.
#ifndef LOGPDF_TESTS_REPORT_SITES_H
#define LOGPDF_TESTS_REPORT_SITES_H

#include <string>

#include "stdout_capture.h"

namespace logpdf_test {

struct ReportSite {
  const char *file;
  int line;
};

// The diagnostic line printed from a site.
inline std::string report_line(ReportSite site) {
  return report_line(site.file, site.line);
}

// mult_normal.cpp: the LOGPDF_HERE in logpdf_of_differences, a triangle code
// other than 121 or 122.
constexpr ReportSite kMultNormalBadCode{"mult_normal.cpp", 23};

// wishart.cpp: the three LOGPDF_HERE in
// comp_wishart_logpdf: degrees of freedom (nu - p + 1 <= 0), then the X
// factor's code (the copied factor), then the scale factor's code (the
// factor solved against).
constexpr ReportSite kWishartLowDof{"wishart.cpp", 18};
constexpr ReportSite kWishartBadXCode{"wishart.cpp", 22};
constexpr ReportSite kWishartBadScaleCode{"wishart.cpp", 24};

// inv_wishart.cpp: the three LOGPDF_HERE in
// comp_inv_wishart_logpdf: degrees of freedom (nu - p + 1 < 0), then the
// scale factor's code (the copied factor), then the X factor's code (the
// factor solved against).
constexpr ReportSite kInvWishartLowDof{"inv_wishart.cpp", 20};
constexpr ReportSite kInvWishartBadScaleCode{"inv_wishart.cpp", 24};
constexpr ReportSite kInvWishartBadXCode{"inv_wishart.cpp", 26};

// mixt_normal.cpp: the LOGPDF_HERE in check_weights, k <= 0 or a weight sum
// other than exactly 1.0.
constexpr ReportSite kMixtNormalWeights{"mixt_normal.cpp", 20};

}  // namespace logpdf_test

#endif
