// The library's diagnostic checks, named once for every test that expects a
// report.  Each check in src/ carries a trailing `// report-site: <name>`
// comment on the line of its LOGPDF_HERE; the expected line
// "ERROR at file ../src/<module> in line <N>" is built from where that
// marker stands in the source tree the tests were built from
// (LOGPDF_SOURCE_DIR), read when a test first asks for a site.  So a check
// that moves keeps its tests passing, and a check that prints any other
// line than its own fails them.  A marker that is missing, duplicated or not
// on a LOGPDF_HERE line throws std::runtime_error, which fails the test that
// asked for it.
#ifndef LOGPDF_TESTS_REPORT_SITES_H
#define LOGPDF_TESTS_REPORT_SITES_H

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "stdout_capture.h"

#ifndef LOGPDF_SOURCE_DIR
#error "LOGPDF_SOURCE_DIR must name the library's src directory"
#endif

namespace logpdf_test {

// A check, by the name of its marker.
struct ReportSite {
  const char *marker;
};

// Where a marker stands: the module's file name and the line.
struct MarkerPlace {
  std::string file;
  int line;
};

constexpr const char kMarkerTag[] = "// report-site: ";

// Every marker in src/, by name; a name may stand in several places, which
// site_of() rejects.
inline std::map<std::string, std::vector<MarkerPlace>> markers_in_source() {
  std::map<std::string, std::vector<MarkerPlace>> markers;
  for (const auto &entry : std::filesystem::directory_iterator(LOGPDF_SOURCE_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const size_t tag = line.find(kMarkerTag);
      if (tag == std::string::npos) continue;
      const size_t name_at = tag + sizeof kMarkerTag - 1;
      const size_t name_end = line.find_first_of(" \t\r", name_at);
      const std::string name = line.substr(name_at, name_end - name_at);
      if (line.find("LOGPDF_HERE") > tag) {
        throw std::runtime_error("report-site marker " + name + " at " +
                                 entry.path().string() + ":" + std::to_string(number) +
                                 " is not on a line with LOGPDF_HERE before it");
      }
      markers[name].push_back({entry.path().filename().string(), number});
    }
  }
  return markers;
}

// The one place of a marker.
inline MarkerPlace site_of(ReportSite site) {
  static const std::map<std::string, std::vector<MarkerPlace>> markers = markers_in_source();
  const auto found = markers.find(site.marker);
  if (found == markers.end()) {
    throw std::runtime_error(std::string("no report-site marker ") + site.marker +
                             " in " + LOGPDF_SOURCE_DIR);
  }
  if (found->second.size() != 1) {
    std::string places;
    for (const MarkerPlace &place : found->second) {
      places += " " + place.file + ":" + std::to_string(place.line);
    }
    throw std::runtime_error(std::string("report-site marker ") + site.marker +
                             " stands in more than one place:" + places);
  }
  return found->second.front();
}

// The diagnostic line printed from a site.
inline std::string report_line(ReportSite site) {
  const MarkerPlace place = site_of(site);
  return report_line(place.file, place.line);
}

// mult_normal: a triangle code other than 121 or 122.
constexpr ReportSite kMultNormalBadCode{"mult-normal-bad-code"};

// wishart: degrees of freedom (nu - p + 1 <= 0), then the X factor's code
// (the copied factor), then the scale factor's code (the factor solved
// against).
constexpr ReportSite kWishartLowDof{"wishart-low-dof"};
constexpr ReportSite kWishartBadXCode{"wishart-bad-x-code"};
constexpr ReportSite kWishartBadScaleCode{"wishart-bad-scale-code"};

// inv_wishart: degrees of freedom (nu - p + 1 < 0), then the scale factor's
// code (the copied factor), then the X factor's code (the factor solved
// against).
constexpr ReportSite kInvWishartLowDof{"inv-wishart-low-dof"};
constexpr ReportSite kInvWishartBadScaleCode{"inv-wishart-bad-scale-code"};
constexpr ReportSite kInvWishartBadXCode{"inv-wishart-bad-x-code"};

// mixt_normal: k <= 0 or a weight sum other than exactly 1.0.
constexpr ReportSite kMixtNormalWeights{"mixt-normal-weights"};

// Every check the tests know.
constexpr ReportSite kAllReportSites[] = {
    kMultNormalBadCode,  kWishartLowDof,          kWishartBadXCode,
    kWishartBadScaleCode, kInvWishartLowDof,      kInvWishartBadScaleCode,
    kInvWishartBadXCode, kMixtNormalWeights};

}  // namespace logpdf_test

#endif
