#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [address|thread]
#   no argument  the plain build (what CI runs)
#   address      AddressSanitizer + UndefinedBehaviorSanitizer
#   thread       ThreadSanitizer
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, where set, override the job counts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null || scripts/setup.sh

mode="${1:-}"
case "$mode" in
  "") dir=build/test ;;
  address|thread) dir="build/test-$mode" ;;
  *) echo "usage: scripts/test.sh [address|thread]" >&2; exit 2 ;;
esac

cores=$(nproc 2>/dev/null || echo 2)
# The load average counts the whole machine, so its limit is set from all of the machine's cores,
# not from the ones this run may use (under taskset or a container's CPU set).
machine_cores=$(nproc --all 2>/dev/null || echo "$cores")
# A compiler job of this tree takes up to about 1 GiB: build with no more jobs than there are cores
# or free GiB, and start no new job while the machine's load is past twice its cores (a shared or
# small machine finishes instead of running out of memory; a quiet one is not held back).
free_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo "$cores")
jobs=$(( free_gib < cores ? free_gib : cores ))
[ "$jobs" -ge 1 ] || jobs=1
# CMake's and CTest's own variables, where set, choose the build jobs and the parallel tests.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
test_jobs="${CTEST_PARALLEL_LEVEL:-$cores}"
# The test builds carry line tables only (enough for every stack a failing test prints); the plain
# one compiles at -O1 and the sanitizer ones at their own levels (see CMakeLists.txt); the sanitizer
# builds leave out the benchmarks, which only the plain build keeps compiling.
benchmarks=ON
optimize=1
[ -z "$mode" ] || { benchmarks=OFF; optimize=; }
cmake -S . -B "$dir" -G Ninja -DQUILL_SANITIZE="$mode" -DQUILL_OPTIMIZE="$optimize" \
  -DQUILL_DEBUG_INFO=lines -DQUILL_BUILD_BENCHMARKS="$benchmarks" >/dev/null
cmake --build "$dir" -j "$jobs" -- -l "$(( machine_cores * 2 ))"
if [ "$mode" = thread ]; then
  # The libraries left unchecked are named in tests/support/TsanSuppressions.cpp.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
fi
if [ "$mode" = address ]; then
  export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1"
fi
ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" --timeout 300
