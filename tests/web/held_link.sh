#!/usr/bin/env bash
# Two browser phones play a battle through a loopback room-server that serves the page;
# one phone's WebSocket goes through tests/e2e/holding_relay, which the test makes hold
# every byte both ways for 15 s mid-match (tests/web/held_link_test.mjs).
# With HOW=freeze the phone's page is frozen for those 15 s instead.
#   [HELD=guest|host] [HOW=hold|freeze] bash tests/web/held_link.sh [SITE] [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
site=${1:-build-web/site}
build=${2:-build}
rs=$build/apps/room-server/room-server
relay=$build/tests/e2e/holding_relay
"$rs" --help 2>&1 | grep -q -- '--web' || { echo "held_link.sh: room-server has no --web" >&2; exit 1; }
[ -x "$relay" ] || { echo "held_link.sh: no $relay (build the tests)" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$(mktemp -d)
spid=; rpid=
trap 'for p in $spid $rpid; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
. tests/e2e/room_server.sh
# One worker: a phone sent on to another worker's port would go round the relay. The
# service's own heartbeat limit, as deployed.
start_room_server "$rs" "$work" --web "$site" --workers 1 --web-idle-seconds 5
start_relay "$relay" "$work" "$port" --hold-file "$work/hold"
node --experimental-websocket tests/web/held_link_test.mjs "http://127.0.0.1:$port/" "$relay_port" "$work/hold" \
    "${WEB_SHOTS:-build-web/screenshots}" ||
  { echo "== room-server"; cat "$work/server.log"; echo "== relay"; cat "$work/relay.log"; exit 1; }
