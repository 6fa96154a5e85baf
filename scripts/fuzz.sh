#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# Usage: scripts/fuzz.sh NAME [SECONDS]   NAME is a folder of fuzz/ (bundle, pb, ...); default 600 s.
# The corpus grows in build/fuzz/corpus/NAME; the folder's seeds/ start it.
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: scripts/fuzz.sh NAME [SECONDS]}"
seconds="${2:-600}"
[ -d "fuzz/$name" ] || { echo "fuzz.sh: no fuzz/$name; have: $(ls fuzz | tr '\n' ' ')" >&2; exit 2; }
scripts/setup.sh >/dev/null || scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cmake --build build/fuzz --target help | sed -n "s/^\([a-z_]*fuzz[a-z_]*\): phony/\1/p" | sort -u)
# shellcheck disable=SC2086
cmake --build build/fuzz --target $targets
binary=$(find "build/fuzz/fuzz/$name" -maxdepth 1 -type f -executable | head -n 1)
[ -n "$binary" ] || { echo "fuzz.sh: fuzz/$name built no target" >&2; exit 1; }
mkdir -p "build/fuzz/corpus/$name"
seeds=()
[ -d "fuzz/$name/seeds" ] && seeds=("fuzz/$name/seeds")
"$binary" -max_total_time="$seconds" -print_final_stats=1 "build/fuzz/corpus/$name" "${seeds[@]}"
