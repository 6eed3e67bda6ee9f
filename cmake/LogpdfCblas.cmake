# The CBLAS that the tests, examples and benchmarks link, as a user's program
# would.  Debian's reference CBLAS is preferred by path, so the choice does
# not follow the system's libblas.so.3 alternative; OpenBLAS can be put in
# its place at run time through LD_LIBRARY_PATH.
find_library(LOGPDF_CBLAS_LIBRARY
  NAMES blas cblas
  HINTS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/blas
  DOC "CBLAS library linked by tests, examples and benchmarks")
if(NOT LOGPDF_CBLAS_LIBRARY)
  message(FATAL_ERROR "No CBLAS library found; install libblas-dev")
endif()
find_library(LOGPDF_MATH_LIBRARY m)
