#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the browser build's too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The browser build goes on beside the desktop build and its tests: its libraries'
# configure steps are mostly one process waiting on emcc, which leaves cores free.
# In a process group of its own, so that a failure here stops all of it. emcc puts the
# compiler cache in front of its clang, so a second run compiles little here too.
wrap=()
command -v ccache >/dev/null && wrap=(env EM_COMPILER_WRAPPER=ccache CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1)
mkdir -p build-web
set -m
"${wrap[@]}" bash scripts/web.sh build-web >build-web/web.log 2>&1 &
web=$!
set +m
trap 'kill -- -$web 2>/dev/null || true' EXIT
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
echo "== the browser build (build-web/web.log) =="
wait $web || { tail -n 40 build-web/web.log; echo "the browser build failed" >&2; exit 1; }
trap - EXIT
tail -n 3 build-web/web.log
# The page in headless Chromium as a touch phone.
bash tests/web/run.sh build-web/site build
# A battle between the page (by touch) and a game-sim phone, through room-server --web.
bash tests/web/match.sh build-web/site build
# The Debian package of the room service, unpacked and run against its own site.
bash tests/e2e/package.sh build build-web/site
