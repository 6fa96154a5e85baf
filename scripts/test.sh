#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [address|thread|arm64]
#   no argument  the plain build (what CI runs)
#   address      AddressSanitizer + UndefinedBehaviorSanitizer
#   thread       ThreadSanitizer
#   arm64        cross-built for 64-bit ARM, every test run under user-mode emulation (installs the
#                cross compiler, the arm64 libraries and the emulator through scripts/setup.sh arm64)
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, where set, override the job counts.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
case "$mode" in
  "") dir=build/test ;;
  address|thread|arm64) dir="build/test-$mode" ;;
  *) echo "usage: scripts/test.sh [address|thread|arm64]" >&2; exit 2 ;;
esac
setup_mode=
[ "$mode" != arm64 ] || setup_mode=arm64
scripts/setup.sh $setup_mode >/dev/null || scripts/setup.sh $setup_mode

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
sanitize="$mode"
timeout=300
cross=()
[ -z "$mode" ] || { benchmarks=OFF; optimize=; }
if [ "$mode" = arm64 ]; then
  # The arm64 build is compiled as the plain one (at -O1) and without the benchmarks. Its tests
  # that check files written on one processor against those of the other start the plain build's
  # quill and quill-pack, built here first. Emulation runs a program 5-20 times slower, which only
  # the time limit of a test allows for.
  optimize=1
  sanitize=
  timeout=900
  cmake -S . -B build/test -G Ninja -DQUILL_SANITIZE= -DQUILL_OPTIMIZE=1 \
    -DQUILL_DEBUG_INFO=lines -DQUILL_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build build/test -j "$jobs" --target quill quill-pack -- -l "$(( machine_cores * 2 ))"
  cross=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
         -DQUILL_OTHER_PROCESSOR_QUILL="$PWD/build/test/src/app/quill"
         -DQUILL_OTHER_PROCESSOR_PACK="$PWD/build/test/tools/pack/quill-pack")
fi
cmake -S . -B "$dir" -G Ninja -DQUILL_SANITIZE="$sanitize" -DQUILL_OPTIMIZE="$optimize" \
  -DQUILL_DEBUG_INFO=lines -DQUILL_BUILD_BENCHMARKS="$benchmarks" "${cross[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" -- -l "$(( machine_cores * 2 ))"
if [ "$mode" = thread ]; then
  # The libraries left unchecked are named in tests/support/TsanSuppressions.cpp.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
fi
if [ "$mode" = address ]; then
  export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1"
fi
ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" --timeout "$timeout"
