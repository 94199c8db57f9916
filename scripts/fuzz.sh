#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/README.md) with clang into build-fuzz/ and runs each of them
# for the given number of seconds from its seed corpus. Stops at the first finding: a crash, a
# leak, a sanitizer report, a broken check of a target, or one input that takes longer than
# a second. Prints the executions of every target.
#
#   scripts/fuzz.sh [seconds] [target...]   every target (or those named), 30 s each by default
#   scripts/fuzz.sh --self-check            the planted defect must be found (within 60 s)
#
# Inputs the fuzzer finds new are kept in build-fuzz/fuzz-run/corpus/<target>/, a finding in
# build-fuzz/fuzz-run/findings/ (run the target on that file to see it again).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

self_check=0
if [ "${1:-}" = "--self-check" ]; then
  self_check=1
  shift
fi
seconds=30
if [ $# -gt 0 ]; then
  seconds="$1"
  shift
fi
case "$seconds" in
  '' | *[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
wanted=("$@")

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DZELK_FUZZ=ON -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

work="$build/fuzz-run"
mkdir -p "$work/corpus" "$work/findings"
# The targets' private folders: in memory where there is room, as the readers that take a file
# name have their input written to a file every time.
TMPDIR="$(mktemp -d /dev/shm/zelk-fuzz.XXXXXX 2>/dev/null || mktemp -d "$work/tmp.XXXXXX")"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export QT_QPA_PLATFORM=offscreen
# The sanitizers' settings are built into the targets (fuzz/fuzz_support.cpp).
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

# run NAME EXECUTABLE CORPUS DICTIONARY SECONDS: 0 when the run ended without a finding.
run() {
  local name="$1" exe="$2" corpus="$3" dict="$4" time="$5"
  local log="$work/$name.log"
  mkdir -p "$work/corpus/$name"
  local args=(-max_total_time="$time" -timeout=1 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$work/findings/$name-")
  [ "$dict" != "-" ] && args+=(-dict="$dict")
  local seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  "$exe" "${args[@]}" "$work/corpus/$name" "${seeds[@]}" >"$log" 2>&1
}

executions() {
  sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$work/$1.log" | tail -n 1
}

if [ "$self_check" -eq 1 ]; then
  read -r name exe corpus dict <"$build/fuzz/self-check.txt"
  echo "Self-check: $name carries a planted out-of-bounds read; the fuzzer must report it."
  rm -rf "${work:?}/corpus/$name" # found anew from the seeds every time
  if run "$name" "$exe" "$corpus" "$dict" 60; then
    echo "Self-check FAILED: 60 s of fuzzing did not report the planted defect." >&2
    exit 1
  fi
  if ! grep -q "AddressSanitizer: heap-buffer-overflow" "$work/$name.log"; then
    echo "Self-check FAILED: the run ended, but not with the planted out-of-bounds read:" >&2
    tail -n 40 "$work/$name.log" >&2
    exit 1
  fi
  runs="$(sed -n 's/^#\([0-9]*\).*/\1/p' "$work/$name.log" | tail -n 1)"
  echo "Self-check passed: the planted out-of-bounds read was reported after ${runs:-a few} inputs:"
  grep -m1 -A4 "AddressSanitizer: heap-buffer-overflow" "$work/$name.log" | sed 's/^/  /'
  exit 0
fi

summary=()
while read -r name exe corpus dict; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then
    continue
  fi
  echo "Fuzzing $name for $seconds s ..."
  if ! run "$name" "$exe" "$corpus" "$dict" "$seconds"; then
    echo >&2
    echo "FINDING in $name (log: $work/$name.log):" >&2
    grep -E -m1 -A24 "^==[0-9]+== ?ERROR|runtime error|==zelk-fuzz==|ALARM|out-of-memory" \
      "$work/$name.log" >&2 || tail -n 40 "$work/$name.log" >&2
    artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/$name.log" | tail -n 1)"
    [ -n "$artifact" ] && echo "Reproduce with: $exe $artifact" >&2
    exit 1
  fi
  summary+=("$(printf '%-22s %12s executions' "$name" "$(executions "$name")")")
done <"$build/fuzz/targets.txt"

echo
echo "No findings; executions in $seconds s per target:"
printf '  %s\n' "${summary[@]}"
