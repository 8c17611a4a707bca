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
# Port 0: the server finds a number free for both UDP and TCP and names it in its log.
"$rs" --web "$site" --port 0 > "$work/server.log" 2>&1 &
spid=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.2
done
[ -n "$port" ] || { echo "match.sh: room-server did not start"; cat "$work/server.log"; exit 1; }
for _ in $(seq 1 300); do
  node -e "fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))" "http://127.0.0.1:$port/" && break
  sleep 0.2
done
cp -r assets "$work/assets"
sed -i "s/\"port\": *[0-9]*/\"port\": $port/" "$work/assets/settings/network.json"
node --experimental-websocket tests/web/match_test.mjs "http://127.0.0.1:$port/" "$sim" "$work/assets" ||
  { echo "== room-server"; cat "$work/server.log"; exit 1; }
