#!/usr/bin/env bash
# Every row of the launch and content-pipeline table in one run: builds the Release tree when
# needed, runs each row's benchmark (its own output shows as it runs, with its own figure), then
# prints the table with each figure beside its anchor and goal. A row whose benchmark is not in the
# tree, failed, or did not print its figure reads "not measured".
#
#   bench/rows.sh [--rounds N] [--build DIR] [--only NAME,...]
#
# --rounds goes to the benchmarks that take it (default 5: medians and ranges over five rounds);
# --build names the Release tree (default build/release); --only runs just the named benchmarks
# (update, cold, content, manager, pools, pack, lua). Everything the run writes is under one
# temporary folder of its own, removed at the end. Other engineers share the machine: the load
# (uptime) is printed before and after.
set -euo pipefail

rounds=5
build=build/release
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --only) only=",$2,"; shift 2 ;;
    *) echo "usage: bench/rows.sh [--rounds N] [--build DIR] [--only NAME,...]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."

# 1. The Release tree, configured once and brought up to date.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Only the benchmarks and what they run; no new compiler job while the machine's load is past twice
# its cores (it is shared).
targets="$(ninja -C "$build" -t targets all | grep -oE '^bench/[a-z0-9_/]+_bench:' | sed 's|.*/||; s|:$||' | sort -u)"
# shellcheck disable=SC2086  # one target per word
cmake --build "$build" --target $targets -- -l "$(( $(nproc --all) * 2 ))" | tail -n 1

out="$(mktemp -d "${TMPDIR:-/tmp}/quill-rows-XXXXXX")"
trap 'rm -rf "$out"' EXIT
load_before="$(uptime)"

# 2. Each benchmark once, its output kept for the table: run NAME BINARY [ARGUMENTS...].
run() {
  local name="$1" binary="$build/$2"
  shift 2
  : >"$out/$name.txt"
  if [ -n "$only" ] && [[ "$only" != *",$name,"* ]]; then return 0; fi
  if [ ! -x "$binary" ]; then
    echo "== $name: $binary is not built"
    return 0
  fi
  echo "== $name: $binary $*"
  "$binary" "$@" 2>&1 | tee "$out/$name.txt" || echo "== $name: exited with an error"
}

run update bench/e2e/update_bench --rounds "$rounds"
run cold bench/e2e/cold_start_bench --rounds "$rounds"
run content bench/contentcheck/content_check_bench --rounds "$rounds"
run manager bench/bundlemanager/bundlemanager_bench --benchmark_filter='Decode|Load|CompareTo.*SameOrder'
run pools bench/pools/pools_bench --benchmark_filter='^PairedFrameTree' --benchmark_repetitions="$rounds"
run pack bench/pack/pack_bench --rounds "$rounds"
run lua bench/lua/lua_bench --benchmark_filter='Paired' --benchmark_repetitions="$rounds"

# 3. The figures. `pick NAME LINE-PATTERN VALUE-PATTERN`: the first match of VALUE-PATTERN in the
# first line of NAME's output that matches LINE-PATTERN; "not measured" when there is none.
pick() {
  local found
  found="$(grep -E -m 1 -- "$2" "$out/$1.txt" 2>/dev/null | grep -oE -m 1 -- "$3" | head -n 1 || true)"
  echo "${found:-not measured}"
}
# `each NAME LINE-PATTERN VALUE-PATTERN`: the same for every matching line, each after the line's
# first word (the benchmark's own row name), joined by "; ".
each() {
  local line value joined=""
  while IFS= read -r line; do
    value="$(grep -oE -m 1 -- "$3" <<<"$line" | head -n 1 || true)"
    [ -n "$value" ] && joined="${joined:+$joined; }${line%% *} $value"
  done < <(grep -E -- "$2" "$out/$1.txt" 2>/dev/null || true)
  echo "${joined:-not measured}"
}
# `span NAME LINE-PATTERN KEY`: the range "min-max (median)" of KEY=value over every matching line
# (the repetitions of a Google Benchmark).
span() {
  grep -E -- "$2" "$out/$1.txt" 2>/dev/null | grep -vE '_(mean|median|stddev|cv|min)' |
    grep -oE -- "$3=[0-9.]+" | cut -d= -f2 | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "not measured";
                              else printf "%.3f-%.3fx (median %.3f, %d runs)\n", v[1], v[NR], v[int((NR + 1) / 2)], NR }'
}
spread='[0-9.]+ \([0-9.]+-[0-9.]+\)'  # "median (min-max)", as the whole-process benchmarks print it

row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4"; }

echo
echo "load before: $load_before"
echo "load after:  $(uptime)"
echo
row "row" "anchor" "goal" "figure"
row "---" "---" "---" "---"
row "whole \`quill run\` update, 200 bundles / 48.6 MB" "curl --parallel-max 5, files flushed on 10 threads" "<= 1.10x" \
  "$(pick update '^wire ' "launch/curl $spread x")"
row "same, 100 x 20 KB with 50 ms added per request" "curl --parallel-immediate, list and manifest first" "<= 1.00x" \
  "$(pick update '^latency ' "launch/curl $spread x")"
row "longest main-thread frame during launch + update" "one frame at 60/s" "<= 16.7 ms quiet; p50/p99/max" \
  "$(each update 'main-thread frame to game start' 'p50 .* ms +p99 .* ms +max [0-9.-]+ ms' | tr -s ' ')"
row "peak memory, update of 8 MiB bundles" "baseline + 5 x largest + 20 MB" "within it" \
  "$(pick update ' peak RSS .* against ' "peak RSS $spread MiB") against $(pick update ' peak RSS .* against ' "= $spread MiB" | cut -c3-) ($(pick update ' peak RSS .* against ' 'peak/bound .*'))"
row "launch content check, 160 MiB on the device" "reading the files once" "a few MiB per thread, >= 1 GB/s" \
  "$(pick content '^check \(' '[0-9.]+ GB/s \([0-9.-]+\)'), peak $(pick content '^check \(' 'peak +[0-9.]+ MiB \([0-9.-]+\)' | tr -s ' ' | cut -d' ' -f2-), $(pick content '^check / read once' '[0-9.]+x \([0-9.-]+\)') the anchor's time"
row "host manifest decode + load + \`CompareTo\`, 100k / 1M" "-" "<= 50 ms / <= 0.5 s, off the main thread" \
  "$(pick manager '^CompareToSameOrder/100000[/ ]' '[0-9.]+ ms') / $(pick manager '^CompareToSameOrder/1000000[/ ]' '[0-9.]+ ms')"
row "cold start, nothing to download" "the launch bar's 2.0 s" "<= 2.05 s" \
  "$(each cold 'whole run' 'whole run [0-9.]+ s \([0-9.-]+\)')"
row "pooled frame tree, 8 threads" "new/delete" ">= 2x in every run" \
  "$(span pools 'PairedFrameTree/.*threads:8' speedup)"
row "one changed 512x512 picture inside a 136 MB zstd bundle" "the picture's own stored size" "patch <= 2x" \
  "$(pick pack '^  patch ' '[0-9]+ bytes') against $(pick pack '^  picture stored ' '[0-9]+ bytes'): $(pick pack '^  patch ' 'ratio [0-9.]+')"
row "\`quill-pack build\` of the next version, with patches" "the same build without patches" "<= 2x, progress shown" \
  "$(pick pack '^  with patches ' 'ratio [0-9.]+') of the medians, $(pick pack '^  ratio per round ' '[0-9.]+-[0-9.]+') per round"
row "script calling a bound method (Lua)" "hand-written C function, metatable in an upvalue" "<= 1.5x" \
  "$(span lua 'BM_PairedMethodRatio' ratio)"
row "native code calling the script's Update (Lua)" "raw lua_pcall of the same registry slot" "<= 1.10x" \
  "$(span lua 'BM_PairedUpdateRatio' ratio)"
