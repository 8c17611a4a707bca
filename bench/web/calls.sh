#!/usr/bin/env bash
# Round trip of a call between two browser phones through room-server --web, next to two
# desktop phones (ENet, and the desktop's WebSocket) from bench/ws_latency in the same run.
#   bash bench/web/calls.sh [WEB-BUILD] [BUILD] [PINGS]
# WEB-BUILD (default build-web) is where scripts/web.sh built the page; its benchmark
# page (the game-bench target) is built here. BUILD (default build) has room-server and
# ws_latency. What is measured: see bench/web/calls.mjs.
#
# Seen on the 15-core build machine while other builds ran (load 10-21), 600 calls each,
# round trip in ms as p50 / p90 / p99; one run of calls.sh, and the spread of p50 over
# four runs:
#   browser pair, polled at once, the game held    4.0 / 8.2 / 17.6
#   browser pair, polled at once                   9.0 / 18.9 / 35.4    (p50 3.9-9.4)
#   browser pair, polled per frame                34.9 / 53.5 / 86.8    (p50 33.4-34.9)
#   ENet pair (ws_latency mode:1)                  0.42 / 0.62 / 1.19   (p50 0.42-0.71)
#   desktop WebSocket pair (ws_latency mode:2)     0.36 / 0.75 / 1.00   (p50 0.36-0.81)
# The browsers' WebSocket costs a few ms over ENet (a renderer process on each phone and
# the browser's network process between it and the socket), more while each also draws
# the game on the CPU as here (SwiftShader). A call as the game makes it waits for a
# frame on each phone: about two frames in all when the two phones' frames keep step,
# which is what a player's call costs.
set -euo pipefail
cd "$(dirname "$0")/../.."
web=${1:-build-web}
build=${2:-build}
pings=${3:-600}
rs=$build/apps/room-server/room-server
[ -x "$rs" ] || { echo "calls.sh: no $rs (bash scripts/build.sh $build)" >&2; exit 1; }
[ -f "$web/site/index.html" ] || bash scripts/web.sh "$web"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build "$web/game" --target game-bench -j "$(nproc)" > "$web/game-bench.log" 2>&1 ||
  { tail -n 30 "$web/game-bench.log" >&2; exit 1; }

work=$(mktemp -d)
spid=
trap '[ -z "$spid" ] || kill "$spid" 2>/dev/null; rm -rf "$work"' EXIT
# The page as players get it, with the benchmark's game in place of the game.
mkdir "$work/site"
cp "$web"/site/index.html "$web"/site/page.* "$work/site/"
cp "$web"/game/bench/game.js "$web"/game/bench/game.wasm "$web"/game/bench/game.data "$work/site/"

. tests/e2e/room_server.sh
start_room_server "$rs" "$work" --web "$work/site"

echo "== two browser phones (headless Chromium, WebSocket) through room-server --web"
node --experimental-websocket bench/web/calls.mjs "http://127.0.0.1:$port/" "$pings"
kill "$spid" 2>/dev/null || true
spid=

if [ -x "$build/bench/ws_latency" ]; then
  echo "== two desktop phones through the same service code (bench/ws_latency)"
  "$build/bench/ws_latency" --benchmark_filter='CallRoundTrip/mode:[12]/' 2>&1 |
    grep -E 'CallRoundTrip' | sed -E 's#mode:1/iterations:1/real_time#ENet pair     #; s#mode:2/iterations:1/real_time#WebSocket pair#'
fi
