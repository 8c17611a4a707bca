#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as the first argument).
# Where ccache is installed it wraps the compiler, with its cache outside the clone
# ($CCACHE_DIR, by default ~/.cache/ccache): a fresh clone then reuses what an earlier
# one compiled. Paths are taken relative to the clone, so a clone elsewhere hits too.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
launcher=()
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j "${BUILD_JOBS:-$(nproc)}"
