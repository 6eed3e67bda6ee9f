# Installation: header, library with its soname links, a CMake package
# (find_package(logpdf 1.0) -> logpdf::logpdf) and a pkg-config file.
#
# Both carry what a program that links the library needs besides it: the
# math library and the CBLAS named by LOGPDF_BLAS.  A CBLAS given by path
# comes with an rpath to its directory, so that the program loads that one
# and not whatever its soname (libblas.so.3) resolves to on the system.
include(CMakePackageConfigHelpers)

set(LOGPDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/logpdf)

install(TARGETS logpdf EXPORT logpdfTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT logpdfTargets NAMESPACE logpdf:: DESTINATION ${LOGPDF_CMAKE_DIR})

configure_package_config_file(cmake/logpdfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/logpdfConfig.cmake
  INSTALL_DESTINATION ${LOGPDF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/logpdfConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/logpdfConfig.cmake
              ${PROJECT_BINARY_DIR}/logpdfConfigVersion.cmake
        DESTINATION ${LOGPDF_CMAKE_DIR})

# The pkg-config file finds the prefix from its own location, so the
# installed tree works under whatever prefix it is installed or moved to.
file(RELATIVE_PATH LOGPDF_PC_PREFIX_FROM_PCFILEDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LOGPDF_PC_PREFIX_FROM_PCFILEDIR
       "${LOGPDF_PC_PREFIX_FROM_PCFILEDIR}")
# The CBLAS's rpath goes before the library's: the library's directory
# (/usr/lib/<arch> for the prefix /usr) may hold the system's libblas.so.3.
if(IS_ABSOLUTE "${LOGPDF_BLAS}")
  get_filename_component(LOGPDF_BLAS_DIR "${LOGPDF_BLAS}" DIRECTORY)
  set(LOGPDF_PC_BLAS_RPATH "-Wl,-rpath,${LOGPDF_BLAS_DIR} ")
  set(LOGPDF_PC_BLAS "${LOGPDF_BLAS}")
else()
  set(LOGPDF_PC_BLAS_RPATH "")
  set(LOGPDF_PC_BLAS "-l${LOGPDF_BLAS}")
endif()
configure_file(cmake/logpdf.pc.in ${PROJECT_BINARY_DIR}/logpdf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/logpdf.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
