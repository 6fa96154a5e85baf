#!/usr/bin/env bash
# The main job: builds the shell and the content pipeline, packs the demo game (version 1.0.0 into
# the package, 1.0.1 onto the update service, both signed with a key made here), serves the update
# service on a free loopback port and runs the shell against it: the launch downloads the changed
# bundles and starts the game on 1.0.1; PLAY in the lobby downloads the Poker sub-game (not in the
# package) with a progress bar, enters it and comes back. Running it again finds nothing to
# download: the game is current and the sub-game installed.
# Where a display is available the game shows in a window; without one, or with
# `scripts/demo.sh shot`, screenshots of the launch screen and of the game are drawn off-screen
# and their paths printed. Further arguments go to `quill run`.
set -euo pipefail
cd "$(dirname "$0")/.."
view=window
if [ "${1:-}" = shot ]; then
  view=shot
  shift
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  view=shot
fi
scripts/setup.sh >/dev/null || scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/demo -j "$jobs" --target quill quill-pack

bin=build/demo
run=build/demo/run
quill="$bin/src/app/quill"
pack="$bin/tools/pack/quill-pack"
mkdir -p "$run/keys"
[ -f "$run/keys/demo.key" ] || "$pack" keygen --out "$run/keys/demo" >/dev/null

# Version 1.0.1 (the changed files laid over 1.0.0) on the update service, with the Poker sub-game
# (content/demo/subgame) 1.0.0 on the update service only; 1.0.0 goes into the package below, once
# the service's port is known.
rm -rf "$run/authoring" "$run/package" "$run/server"
mkdir -p "$run/authoring/v1/AssetsPackage" "$run/authoring/v2/AssetsPackage"
cp -r content/demo/v1/. "$run/authoring/v1/AssetsPackage/"
cp -r content/demo/v1/. "$run/authoring/v2/AssetsPackage/"
cp -r content/demo/v2/. "$run/authoring/v2/AssetsPackage/"
cp -r content/demo/subgame/. "$run/authoring/v2/AssetsPackage/"
"$pack" build --assets "$run/authoring/v2" --server-root "$run/server" --res-version 1.0.1 \
  --module-version Poker=1.0.0 --app-version 1.0.0 --sign "$run/keys/demo.key" >/dev/null
printf '{"welcome": "remote configuration from the update service"}\n' > "$run/server/remote_config.json"

# On loopback a download is over within a frame or two; the service answers each bundle after
# 0.2 to 0.8 s, as a phone network would, so that the progress bars can be seen filling (and the
# launch shot shows one part-way).
cat > "$run/network.json" <<'JSON'
{"rules": [{"path": "/Android/*/lua.assetbundle", "delay": 0.2},
           {"path": "/Android/*/texts.assetbundle", "delay": 0.5},
           {"path": "/Android/*.assetbundle", "delay": 0.8}]}
JSON
rm -f "$run/port"
"$quill" serve "$run/server" --port-file "$run/port" --faults "$run/network.json" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$run/port" ] && break; sleep 0.05; done
port=$(cat "$run/port")

# The package, with its build settings: content/demo/build_settings.json (demo identifiers for
# the vendor services, the store review host), the remote configuration on this service, and the
# manifest key, which quill-pack adds from --sign.
"$pack" build --assets "$run/authoring/v1" --out "$run/package" --res-version 1.0.0 \
  --app-version 1.0.0 --channel Default --sign "$run/keys/demo.key" \
  --build-settings content/demo/build_settings.json \
  --setting "remoteConfig.url=http://127.0.0.1:$port/remote_config.json" >/dev/null

if [ "$view" = window ]; then
  show=(--window)
else
  mkdir -p "$run/shots"
  show=(--screenshot "$run/shots/launch.png" --at 0.6 --screenshot "$run/shots/game.png" --at end)
fi
"$quill" run --packaged-root "$run/package" --persistent-root "$run/persistent" \
  --cache "$run/cache" --update-root "http://127.0.0.1:$port/" --network-dialog reconnect \
  "${show[@]}" "$@"
