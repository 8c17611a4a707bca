#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the screenshots need
# (emscripten and chromium for the browser build and its tests; binaryen and fonttools
# shrink the browser build).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-dejavu-core
  libbox2d-dev libenet-dev libmsgpack-cxx-dev nlohmann-json3-dev libcli11-dev
  libhiredis-dev redis-server
  libboost1.74-dev libssl-dev openssl
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev lld nginx
  xvfb xauth
  emscripten chromium dpkg-dev binaryen fonttools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
