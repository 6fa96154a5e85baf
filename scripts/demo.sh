#!/usr/bin/env bash
# Builds the shell and runs its main job. Extra arguments go to `quill run`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null || scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/demo -j "$jobs" --target quill
exec build/demo/src/app/quill run "$@"
