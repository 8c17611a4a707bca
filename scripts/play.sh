#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
if [ -x build/apps/game/game ]; then
  exec build/apps/game/game --assets assets "$@"
fi
# Until the window exists, the headless runner plays the demo script.
exec build/apps/game-sim/game-sim --assets assets tests/sim/basics.sim
