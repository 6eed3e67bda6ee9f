// The diagnostic report: one line on standard output naming the reporting
// module and the source line of the check.  It never stops the computation.
// The build maps the source directory to "../src/", so the path printed is
// "../src/<module>.cpp" whatever directory the library was built in.
#ifndef LOGPDF_REPORT_H
#define LOGPDF_REPORT_H

#include <stdio.h>

namespace logpdf {

// Where a check is reported from: module path and source line.
struct ReportSite {
  const char *file;
  int line;
};

inline void report(ReportSite site) {
  printf("ERROR at file %s in line %d\n", site.file, site.line);
}

}  // namespace logpdf

// The site of the line on which it is written.
#define LOGPDF_HERE (::logpdf::ReportSite{__FILE__, __LINE__})

#endif
