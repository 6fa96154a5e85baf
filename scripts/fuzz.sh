#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them (see fuzz/README.md).
# Usage: scripts/fuzz.sh NAME|all [SECONDS] [AT_ONCE]
#   NAME     a folder of fuzz/ (bundle, patch, ...); "all" runs every one
#   SECONDS  how long each target runs (default 600)
#   AT_ONCE  how many targets run at the same time with "all" (default 2)
# A target's corpus grows in build/fuzz/corpus/NAME, starting from fuzz/NAME/seeds; what a target
# finds (crash-*, leak-*, timeout-*, slow-unit-*) is written to build/fuzz/artifacts/NAME/ and its
# output to build/fuzz/logs/NAME.log. Prints one line per target (executions, executions a second,
# coverage, features) and exits non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:?usage: scripts/fuzz.sh NAME|all [SECONDS] [AT_ONCE]}"
seconds="${2:-600}"
at_once="${3:-2}"
names=()
for folder in fuzz/*/; do
  [ -f "$folder/CMakeLists.txt" ] && names+=("$(basename "$folder")")
done
if [ "$what" != all ]; then
  [ -f "fuzz/$what/CMakeLists.txt" ] || { echo "fuzz.sh: no fuzz/$what; have: ${names[*]}" >&2; exit 2; }
  names=("$what")
fi
scripts/setup.sh >/dev/null || scripts/setup.sh

# 1. Build: only the targets and the libraries they link, every one instrumented.
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUILL_SANITIZE=fuzzer -DQUILL_DEBUG_INFO=lines \
  -DQUILL_BUILD_TESTS=OFF -DQUILL_BUILD_BENCHMARKS=OFF >/dev/null
machine_cores=$(nproc --all 2>/dev/null || echo 2)
cmake --build "$dir" --target fuzz_targets -- -l "$(( machine_cores * 2 ))"

# 2. One target: its corpus, seeds, artifacts and log; the summary line from its last status line.
run_one() {
  local name="$1" binary
  binary=$(find "$dir/fuzz/$name" -maxdepth 1 -type f -executable -name 'fuzz_*' | head -n 1)
  [ -n "$binary" ] || { echo "$name: built no target"; return 1; }
  local corpus="$dir/corpus/$name" artifacts="$dir/artifacts/$name" log="$dir/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$dir/logs"
  local seeds=()
  [ -d "fuzz/$name/seeds" ] && seeds=("fuzz/$name/seeds")
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local done_line executions speed
  done_line=$(grep -a -E '^#[0-9]+' "$log" | tail -n 1 || true)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  local cov ft
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  if [ "$status" -ne 0 ]; then
    echo "$name: FAULT (exit $status) after ${executions:-?} executions; see $log and $artifacts/"
    grep -a -E 'ERROR:|SUMMARY:|Test unit written' "$log" | head -n 5 | sed 's/^/    /'
    return 1
  fi
  echo "$name: ${executions:-?} executions, ${speed:-?}/s, cov ${cov:-?}, ft ${ft:-?}, no fault"
}

# 3. The targets, AT_ONCE at a time; every one runs even when an earlier one failed. Each leaves
# its outcome in logs/NAME.failed when it failed.
rm -f "$dir"/logs/*.failed
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  { run_one "$name" || touch "$dir/logs/$name.failed"; } &
done
wait
! compgen -G "$dir/logs/*.failed" >/dev/null
