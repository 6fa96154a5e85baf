#!/usr/bin/env bash
# Installs the Debian packages the shell builds and tests against. Safe to run again: it only
# installs what is missing. Run as root it calls apt-get itself; otherwise it prints the line to run.
set -euo pipefail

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
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: missing packages; run as root:"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
