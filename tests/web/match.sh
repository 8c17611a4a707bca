#!/usr/bin/env bash
# A battle between the browser build and a game-sim phone through a loopback
# room-server that serves the page and speaks WebSocket and ENet at one port; then
# the page sent on: a room-server of three workers, the room made by the game-sim phone
# at worker 1's own port, the page loaded from worker 2's and joining there, so that it
# follows a Redirect to worker 1 over WebSocket (tests/web/redirect_test.mjs), once
# over ws:// and once over wss://.
#   bash tests/web/match.sh [SITE] [BUILD] [match|redirect]   (the last: only that one)
set -euo pipefail
cd "$(dirname "$0")/../.."
site=${1:-build-web/site}
build=${2:-build}
only=${3:-}
rs=$build/apps/room-server/room-server
sim=$build/apps/game-sim/game-sim
"$rs" --help 2>&1 | grep -q -- '--web' || { echo "match.sh: room-server has no --web" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$(mktemp -d)
spid=
trap '[ -z "$spid" ] || kill "$spid" 2>/dev/null; rm -rf "$work"' EXIT
. tests/e2e/room_server.sh

# Stops the server started last; 1 when it did not stop cleanly.
stop_server() {
  kill -TERM "$spid"; local rc=0; wait "$spid" || rc=$?; spid=
  [ $rc -eq 0 ] || { echo "room-server did not stop cleanly ($rc)"; cat "$work/server.log"; return 1; }
}

if [ "$only" != redirect ]; then
  start_room_server "$rs" "$work" --web "$site"
  cp -r assets "$work/assets"
  sed -i "s/\"port\": *[0-9]*/\"port\": $port/" "$work/assets/settings/network.json"
  node --experimental-websocket tests/web/match_test.mjs "http://127.0.0.1:$port/" "$sim" "$work/assets" ||
    { echo "== room-server"; cat "$work/server.log"; exit 1; }
  stop_server
  rm -rf "$work/assets"
fi

# The page sent on, over ws:// (https=) or wss:// (https=1, with a certificate made here
# that Chromium trusts by its key's hash, as a phone trusts a real one).
redirect_match() {
  local https=$1 tls=() scheme=http extra=
  if [ -n "$https" ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=localhost \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/openssl.log" 2>&1 ||
      { cat "$work/openssl.log"; return 1; }
    local spki
    spki=$(openssl x509 -in "$work/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
           openssl dgst -sha256 -binary | base64)
    tls=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem"); scheme=https
    extra="--ignore-certificate-errors-spki-list=$spki"
  fi
  start_room_server "$rs" "$work" --web "$site" --workers 3 "${tls[@]}"
  own_port() { sed -n "s/^worker $1 at the door and on its own port 127\.0\.0\.1:\([0-9]*\).*/\1/p" "$work/server.log"; }
  wait_for_line "$work/server.log" "^worker 2 at the door" "$spid" || { echo "no worker 2"; cat "$work/server.log"; return 1; }
  rm -rf "$work/assets"
  cp -r assets "$work/assets"
  sed -i "s/\"port\": *[0-9]*/\"port\": $(own_port 1)/" "$work/assets/settings/network.json"
  CHROMIUM_EXTRA_ARGS="$extra" node --experimental-websocket tests/web/redirect_test.mjs \
    "$scheme://127.0.0.1:$(own_port 2)/" "$sim" "$work/assets" || { echo "== room-server"; cat "$work/server.log"; return 1; }
  stop_server || return 1
  local log="$work/server.log" fail=0
  grep -qE "^worker 1: room 'e2e duel' created" "$log" || { echo "the room was not made on worker 1"; fail=1; }
  grep -qE "^worker 2: peer [0-9]* 'Bob' sent to worker 1 .* to join 'e2e duel'" "$log" ||
    { echo "the page was not sent on to the room's worker"; fail=1; }
  grep -qE "^worker 1: peer [0-9]* 'Bob' \(actor 2 in 'e2e duel'\) joined" "$log" ||
    { echo "the page did not join on the room's worker"; fail=1; }
  # Over WebSocket at each worker it reached: its own, then the room's; and its link's
  # end, as the browser closes, is a lost link, not a fault of the page's.
  grep -qE "^web: .* 2 WebSocket peers," "$log" || { echo "the page did not come in over WebSocket at both workers"; fail=1; }
  grep -qE "^web: .* 0 WebSocket peers dropped, .* 0 protocol errors," "$log" ||
    { echo "the page was dropped, not seen to go"; fail=1; }
  [ $fail -eq 0 ] || { echo "== room-server"; cat "$log"; return 1; }
  echo "redirect: over ${scheme/http/ws}://, worker 2 sent the page on to worker 1, where it played the match"
}

if [ "$only" != match ]; then
  redirect_match ""
  redirect_match 1
fi
