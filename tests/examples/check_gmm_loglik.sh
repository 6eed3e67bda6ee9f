#!/usr/bin/env bash
# Runs the gmm_loglik example on good and bad input and checks its exit
# status, its stderr and the values it prints.
# Usage: check_gmm_loglik.sh <gmm_loglik> <fixtures dir>
set -uo pipefail
program=$1 fixtures=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program; sets status, out and err.
run() {
  local err_file
  err_file=$(mktemp)
  out=$("$program" "$@" 2>"$err_file")
  status=$?
  err=$(<"$err_file")
  rm -f "$err_file"
}

# The number printed after "<label>:" on stdout.
field() { awk -v label="$1:" 'index($0, label) == 1 {print $(NF)}' <<<"$out"; }
# The number of points on the "points:" line.
point_count() { awk '$1 == "points:" {print $2}' <<<"$out"; }
# Whether |a - b| <= tolerance.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN {d = a - b; exit !(d <= t && -d <= t)}'; }

# Bad input: fixture | message after "gmm_loglik: <path>: ".  Exit status 1,
# exactly one line on stderr, nothing on stdout.
bad_cases=(
  'gmm_non_numeric.csv|line 3: field 2 is not a number: "abc"'
  'gmm_header.csv|line 1: field 1 is not a number: "x"'
  'gmm_three_columns.csv|line 2: expected 2 fields "x,y", found 3'
  'gmm_one_column.csv|line 4: expected 2 fields "x,y", found 1'
  'gmm_blank_line.csv|line 3: blank line; expected "x,y"'
  'gmm_empty_field.csv|line 1: field 2 is empty'
  'gmm_infinite.csv|line 2: field 1 is not a finite number: "1e999"'
  'gmm_empty.csv|no data points'
  'no_such_file.csv|cannot open: No such file or directory'
)
for case in "${bad_cases[@]}"; do
  file=${case%%|*} message=${case#*|}
  expected="gmm_loglik: $fixtures/$file: $message"
  run "$fixtures/$file"
  [[ $status == 1 ]] || fail "$file: exit status $status, expected 1"
  [[ $err == "$expected" ]] || fail "$file: stderr '$err', expected '$expected'"
  [[ -z $out ]] || fail "$file: printed on stdout: $out"
done

# Good input: fixture | points | total log-likelihood (mpmath, 50 digits:
# sum over the points of log sum_k w_k N(x; mu_k, L_k L_k^T)).
good_cases=(
  'gmm_points.csv|5|-15.855749695151575'
  'gmm_crlf.csv|2|-13.755525882960488'
  'gmm_no_final_newline.csv|2|-13.755525882960488'
)
for case in "${good_cases[@]}"; do
  IFS='|' read -r file count total <<<"$case"
  run "$fixtures/$file"
  [[ $status == 0 && -z $err ]] || fail "$file: exit status $status, stderr '$err'"
  [[ $(point_count) == "$count" ]] || fail "$file: expected $count points in: $out"
  near "$(field "total log-likelihood")" "$total" 1e-9 ||
    fail "$file: total '$(field "total log-likelihood")', expected $total"
done

# Drawn samples.  Their average log-likelihood estimates minus the mixture's
# entropy, -3.53735 (numerical integration on a 0.02 grid); the seed is
# fixed, so the estimate is too.
for case in '|3000|0.1' '--sample 100000|100000|0.02'; do
  IFS='|' read -r args count tolerance <<<"$case"
  # shellcheck disable=SC2086
  run $args
  [[ $status == 0 && -z $err ]] || fail "'$args': exit status $status, stderr '$err'"
  [[ $(point_count) == "$count" ]] || fail "'$args': expected $count points in: $out"
  near "$(field "average per point")" -3.53735 "$tolerance" ||
    fail "'$args': average '$(field "average per point")' is not within $tolerance of -3.53735"
  for path in "per-point calls" "batch call"; do
    [[ $out == *"points per second, $path:"* ]] || fail "'$args': no $path rate in: $out"
  done
done

# Usage errors: exit status 2 and a message.
for args in '--sample 0' '--sample -5' '--sample 12x' '--sample' '--verbose' \
            "$fixtures/gmm_points.csv $fixtures/gmm_points.csv"; do
  # shellcheck disable=SC2086
  run $args
  [[ $status == 2 && -n $err ]] || fail "'$args': exit status $status, stderr '$err'"
done

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ok: gmm_loglik"
