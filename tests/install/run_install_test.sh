#!/usr/bin/env bash
# Installs the built library into a temporary prefix and uses it as a
# program would: a CMake project (find_package), a Makefile project
# (pkg-config) and Python (ctypes).
# Usage: run_install_test.sh <cmake> <build dir> <libdir> <C compiler>
#                            <CBLAS library> <readelf> <nm>
# <libdir> is the install libdir relative to the prefix (e.g. lib).
set -euo pipefail
cmake=$1 build=$2 libdir=$3 cc=$4 cblas=$5 readelf=$6 nm=$7
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "== $*"; }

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
"$cmake" -S "$here/cmake_consumer" -B "$work/cmake_consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCBLAS_LIBRARY="$cblas" >/dev/null
"$cmake" --build "$work/cmake_consumer" >/dev/null
"$work/cmake_consumer/consumer"

step "pkg-config consumer: pkg-config --cflags --libs logpdf"
mkdir "$work/pkgconfig_consumer"
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig \
  make -s -C "$work/pkgconfig_consumer" -f "$here/pkgconfig_consumer/Makefile" \
  CC="$cc" CBLAS="$cblas"
LD_LIBRARY_PATH=$prefix/$libdir "$work/pkgconfig_consumer/consumer"

step "Python ctypes"
python3 "$here/ctypes_consumer.py" "$prefix/$libdir" "$cblas"
