#!/usr/bin/env bash
# Installs the built library into a temporary prefix and uses it as a
# program would, with no LD_LIBRARY_PATH: a CMake project (find_package and
# logpdf::logpdf alone), a Makefile project (pkg-config alone) and Python
# (ctypes); and a CMake project that builds the library as its subproject.
# Then picks another CBLAS both documented ways: LOGPDF_BLAS set
# before find_package, and LOGPDF_BLAS at configure time for pkg-config;
# each program must load that CBLAS.
# Usage: run_install_test.sh <cmake> <build dir> <libdir> <C compiler>
#                            <CBLAS library> <readelf> <nm>
# <libdir> is the install libdir relative to the prefix (e.g. lib).
set -euo pipefail
cmake=$1 build=$2 libdir=$3 cc=$4 cblas=$5 readelf=$6 nm=$7
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

step() { echo "== $*"; }

# The file a program loads for the CBLAS's soname must be the one beside
# $cblas.
cblas_soname=$("$readelf" -d "$cblas" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
expected_cblas=$(dirname "$cblas")/$cblas_soname
check_loads_cblas() {
  local loaded
  loaded=$(ldd "$1" | awk -v soname="$cblas_soname" '$1 == soname {print $3}')
  [[ $loaded == "$expected_cblas" ]] ||
    { echo "FAIL: $1 loads $cblas_soname from '$loaded', expected $expected_cblas"; exit 1; }
  echo "ok: $1 loads $loaded"
}

cmake_consumer() {  # <build dir> <prefix> [cmake arguments]
  local dir=$1 prefix=$2
  shift 2
  "$cmake" -S "$here/cmake_consumer" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" "$@" >/dev/null
  "$cmake" --build "$dir" >/dev/null
  "$dir/consumer"
}

pkgconfig_consumer() {  # <build dir> <prefix>
  mkdir "$1"
  PKG_CONFIG_PATH=$2/$libdir/pkgconfig \
    make -s -C "$1" -f "$here/pkgconfig_consumer/Makefile" CC="$cc"
  "$1/consumer"
}

prefix=$work/prefix
step "install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in include/logpdf.h "$libdir/cmake/logpdf/logpdfConfig.cmake" \
            "$libdir/cmake/logpdf/logpdfConfigVersion.cmake" \
            "$libdir/cmake/logpdf/logpdfTargets.cmake" "$libdir/pkgconfig/logpdf.pc"; do
  [[ -f $prefix/$file ]] || { echo "FAIL: not installed: $file"; exit 1; }
done
version=$(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/logpdf.pc")
bash "$here/../abi/check_shared_object.sh" "$prefix/$libdir" "$version" "$readelf" "$nm"

step "CMake consumer: find_package(logpdf 1.0), logpdf::logpdf"
cmake_consumer "$work/cmake_consumer" "$prefix"

step "CMake consumer, LOGPDF_BLAS=$cblas before find_package"
cmake_consumer "$work/cmake_consumer_blas" "$prefix" -DLOGPDF_BLAS="$cblas"
check_loads_cblas "$work/cmake_consumer_blas/consumer"

step "pkg-config consumer: pkg-config --cflags --libs logpdf"
pkgconfig_consumer "$work/pkgconfig_consumer" "$prefix"

step "pkg-config consumer of a library configured with LOGPDF_BLAS=$cblas"
"$cmake" -S "$source_dir" -B "$work/build_blas" -DCMAKE_BUILD_TYPE=Release \
  -DLOGPDF_BUILD_TESTS=OFF -DLOGPDF_BUILD_EXAMPLES=OFF -DLOGPDF_BLAS="$cblas" >/dev/null
"$cmake" --build "$work/build_blas" -j 4 >/dev/null
"$cmake" --install "$work/build_blas" --prefix "$work/prefix_blas" >/dev/null
pkgconfig_consumer "$work/pkgconfig_consumer_blas" "$work/prefix_blas"
check_loads_cblas "$work/pkgconfig_consumer_blas/consumer"

step "CMake project with the library as a subproject (add_subdirectory)"
"$cmake" -S "$here/subproject_consumer" -B "$work/subproject_consumer" \
  -DLOGPDF_SOURCE_DIR="$source_dir" -DCMAKE_C_COMPILER="$cc" >/dev/null
"$cmake" --build "$work/subproject_consumer" -j 4 >/dev/null
"$work/subproject_consumer/consumer"

step "Python ctypes"
python3 "$here/ctypes_consumer.py" "$prefix/$libdir" "$cblas"
