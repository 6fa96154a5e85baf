#!/usr/bin/env bash
# Installs the Debian packages the shell builds and tests against. Safe to run again: it only
# installs what is missing. Run as root it calls apt-get itself; otherwise it prints the line to run.
# Usage: scripts/setup.sh [arm64]
#   arm64  also the cross compiler, the arm64 (multiarch) libraries and the emulator that
#          scripts/test.sh arm64 builds and runs the suite with
set -euo pipefail

mode="${1:-}"
case "$mode" in
  ""|arm64) ;;
  *) echo "usage: scripts/setup.sh [arm64]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config git
  liblua5.4-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libsqlite3-dev
  libpng-dev libjpeg62-turbo-dev libzstd-dev zstd libcpp-httplib-dev
  xvfb xdotool
  libsdl2-ttf-dev fonts-dejavu-core
  libcli11-dev
  libsdl2-dev libsdl2-mixer-dev libvorbis-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl ca-certificates curl
  nginx-light
  varnish
  clang libclang-rt-14-dev
)

# The arm64 build: every library above that the shell links, in its arm64 build beside the build
# machine's. The audio library's arm64 package resolves only when the sound server's development
# package is named (it stands in for the older one for both architectures).
if [ "$mode" = arm64 ]; then
  packages+=(crossbuild-essential-arm64 qemu-user-static libjack-jackd2-dev)
  for p in liblua5.4-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev libpng-dev \
           libjpeg62-turbo-dev libzstd-dev libcpp-httplib-dev libsdl2-dev libsdl2-ttf-dev \
           libsdl2-mixer-dev libvorbis-dev libgtest-dev libgmock-dev libjack-jackd2-dev; do
    packages+=("$p:arm64")
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ "$mode" = arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: missing packages; run as root:"
  [ "$mode" != arm64 ] || dpkg --print-foreign-architectures | grep -qx arm64 ||
    echo "  dpkg --add-architecture arm64 && apt-get update"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
