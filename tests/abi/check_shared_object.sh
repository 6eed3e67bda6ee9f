#!/usr/bin/env bash
# Checks the built shared object as a loader and a linker see it:
#   - NEEDED is exactly libc.so.6 and SONAME is liblogpdf.so.<major>;
#   - the defined dynamic symbols are exactly the entry points listed in
#     entry_points.txt (one per line), as functions with unmangled names;
#   - no undefined symbol comes from the C++ runtime;
#   - the real file liblogpdf.so.<version> exists with the links
#     liblogpdf.so -> liblogpdf.so.<major> -> liblogpdf.so.<version>.
# Usage: check_shared_object.sh <dir with the library> <version> <readelf> <nm>
set -uo pipefail
dir=$1 version=$2 readelf=$3 nm=$4
here=$(cd "$(dirname "$0")" && pwd)
major=${version%%.*}
real=liblogpdf.so.$version
soname=liblogpdf.so.$major
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Files and links.
[[ -f $dir/$real && ! -L $dir/$real ]] || fail "$dir/$real is not a regular file"
link=$(readlink "$dir/$soname" 2>/dev/null) || link="<no link>"
[[ $link == "$real" ]] || fail "$soname points to '$link', expected '$real'"
link=$(readlink "$dir/liblogpdf.so" 2>/dev/null) || link="<no link>"
[[ $link == "$soname" ]] || fail "liblogpdf.so points to '$link', expected '$soname'"
lib=$dir/$real
[[ -f $lib ]] || { echo "$failures check(s) failed"; exit 1; }

# Dynamic section.
dynamic=$("$readelf" -d "$lib") || { echo "FAIL: readelf -d $lib"; exit 1; }
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | tr '\n' ' ')
[[ $needed == "libc.so.6 " ]] || fail "NEEDED is '${needed% }', expected 'libc.so.6' alone"
found_soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")
[[ $found_soname == "$soname" ]] || fail "SONAME is '$found_soname', expected '$soname'"

# Exported symbols: exactly the entry points, each a function (type T).
defined=$("$nm" -D --defined-only "$lib") || { echo "FAIL: nm -D $lib"; exit 1; }
extra=$(awk '{print $3}' <<<"$defined" | sort | comm -23 - <(sort "$here/entry_points.txt"))
missing=$(awk '{print $3}' <<<"$defined" | sort | comm -13 - <(sort "$here/entry_points.txt"))
[[ -z $extra ]] || fail "exported beyond the entry points: $(tr '\n' ' ' <<<"$extra")"
[[ -z $missing ]] || fail "entry points not exported: $(tr '\n' ' ' <<<"$missing")"
not_functions=$(awk '$2 != "T" {print $3 " (" $2 ")"}' <<<"$defined")
[[ -z $not_functions ]] || fail "exported symbols that are not functions: $(tr '\n' ' ' <<<"$not_functions")"

# Undefined symbols: nothing from the C++ runtime or the unwinder.
cxx=$("$nm" -D --undefined-only "$lib" | awk '{print $NF}' |
      grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' | grep -v '^__cxa_finalize')
[[ -z $cxx ]] || fail "needs C++ runtime symbols: $(tr '\n' ' ' <<<"$cxx")"

if ((failures)); then
  echo "$failures check(s) failed on $lib"
  exit 1
fi
echo "ok: $lib (SONAME $soname, NEEDED libc.so.6, $(wc -l <"$here/entry_points.txt") entry points)"
