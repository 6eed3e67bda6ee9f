# Compiler and linker flags.
#
# Floating point: no contraction into FMA and no fast-math, so the library's
# values follow its source's operation order at any -march.
#
# The library uses no C++ runtime (no exceptions, RTTI, thread-safe statics
# or allocation) and links only against libc: the math-library and CBLAS
# symbols stay undefined for the loading program to supply, so that program
# chooses its BLAS.  CMake would otherwise put libstdc++, libm and libgcc on
# the link line, hence -nodefaultlibs.

set(LOGPDF_WARNINGS -Wall -Wextra -pedantic)
if(LOGPDF_WERROR)
  list(APPEND LOGPDF_WARNINGS -Werror)
endif()

# Sanitizer flags for every target that takes them.
function(logpdf_sanitize target)
  if(LOGPDF_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${LOGPDF_SANITIZE}
                           -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    target_link_options(${target} PRIVATE -fsanitize=${LOGPDF_SANITIZE})
  endif()
endfunction()

function(logpdf_library_flags target)
  target_compile_options(${target} PRIVATE
    ${LOGPDF_WARNINGS}
    -ffp-contract=off
    -fno-fast-math
    -fno-exceptions
    -fno-rtti
    -fno-threadsafe-statics
    # Reports name their module "../src/<file>" wherever the build runs.
    "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=../src/"
    "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=../")
  if(LOGPDF_BUILD_FUZZERS)
    # Coverage feedback for the fuzzer from inside the library.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(LOGPDF_SANITIZE)
    logpdf_sanitize(${target})
  else()
    target_link_options(${target} PRIVATE -nodefaultlibs)
    target_link_libraries(${target} PRIVATE c)
  endif()
endfunction()
