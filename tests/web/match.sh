#!/usr/bin/env bash
# A battle between the browser build and a game-sim phone through a loopback
# room-server that serves the page and speaks WebSocket and ENet at one port.
#   bash tests/web/match.sh [SITE] [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
site=${1:-build-web/site}
build=${2:-build}
rs=$build/apps/room-server/room-server
sim=$build/apps/game-sim/game-sim
"$rs" --help 2>&1 | grep -q -- '--web' || { echo "match.sh: room-server has no --web" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$(mktemp -d)
spid=
trap '[ -z "$spid" ] || kill "$spid" 2>/dev/null; rm -rf "$work"' EXIT
. tests/e2e/room_server.sh
start_room_server "$rs" "$work" --web "$site"
cp -r assets "$work/assets"
sed -i "s/\"port\": *[0-9]*/\"port\": $port/" "$work/assets/settings/network.json"
node --experimental-websocket tests/web/match_test.mjs "http://127.0.0.1:$port/" "$sim" "$work/assets" ||
  { echo "== room-server"; cat "$work/server.log"; exit 1; }
