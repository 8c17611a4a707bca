#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the browser build's too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The browser build, and its page in headless Chromium as a touch phone.
bash scripts/web.sh build-web
bash tests/web/run.sh build-web/site build
# A battle between the page (by touch) and a game-sim phone, through room-server --web.
bash tests/web/match.sh build-web/site build
