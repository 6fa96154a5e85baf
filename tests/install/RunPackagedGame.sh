#!/bin/sh
# Usage: RunPackagedGame.sh PREFIX PROGRAM DEMO WORK [EMULATOR...]
# Packs the demo game DEMO with the installed quill-pack under WORK (a package of 1.0.0 and an
# update service of 1.0.1), serves the update with the installed `quill serve` and runs PROGRAM's
# `run` command on the package against it; PROGRAM's output goes to standard output.
set -eu
prefix=$1 program=$2 demo=$3 work=$4
shift 4
pack="$prefix/bin/quill-pack"
mkdir -p "$work/v1/AssetsPackage" "$work/v2/AssetsPackage"
cp -R "$demo/v1/." "$work/v1/AssetsPackage"
cp -R "$demo/v1/." "$work/v2/AssetsPackage"
cp -R "$demo/v2/." "$work/v2/AssetsPackage"
"$@" "$pack" keygen --out "$work/demo" >/dev/null
common="--app-version 1.0.0 --sign $work/demo.key"
"$@" "$pack" build --assets "$work/v1" --out "$work/package" --res-version 1.0.0 --channel Default $common >/dev/null
"$@" "$pack" build --assets "$work/v2" --server-root "$work/server" --res-version 1.0.1 $common >/dev/null
printf '{"update": {"manifestPublicKey": "%s"}}' "$(cat "$work/demo.pub")" >"$work/package/build_settings.json"

"$@" "$prefix/bin/quill" serve "$work/server" --port 0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
# The server writes its port once it listens; it may also fail to start.
while [ ! -s "$work/port" ]; do
  if ! kill -0 $server 2>/dev/null; then
    echo "quill serve did not start:" >&2
    cat "$work/serve.log" >&2
    exit 1
  fi
  sleep 0.1
done
"$@" "$program" run --packaged-root "$work/package" --persistent-root "$work/persistent" \
  --cache "$work/cache" --update-root "http://127.0.0.1:$(cat "$work/port")/" \
  --network-dialog quit --virtual-clock --seconds 60 2>&1
