#!/usr/bin/env bash
# Builds the game for the browser and starts the room service serving it: the page over
# HTTP and the game's WebSocket (path /ws) on TCP, ENet on UDP, all at one port number.
#
#   bash scripts/play-web.sh [--host] [--port P]
#
# Without --host the service answers on this machine only (http://127.0.0.1:P/); with it
# on the local network too, and the address to open on the phones is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
port=8080
lan=0
while [ $# -gt 0 ]; do
  case "$1" in
    --host) lan=1 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    *) echo "usage: play-web.sh [--host] [--port P]" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/deps.sh
bash scripts/build.sh build
bash scripts/web.sh build-web
rs=build/apps/room-server/room-server
if ! "$rs" --help 2>&1 | grep -q -- '--web'; then
  echo "play-web.sh: this room-server cannot serve the page yet (no --web)" >&2
  exit 1
fi
if [ "$lan" = 1 ]; then
  bind=0.0.0.0
  addrs=$(hostname -I 2>/dev/null || true)
  [ -n "$addrs" ] || addrs=$(ip -4 -o addr show scope global 2>/dev/null | awk '{sub(/\/.*/, "", $4); print $4}')
else
  bind=127.0.0.1
  addrs=127.0.0.1
fi
echo
echo "The game is served at:"
for a in $addrs; do
  case "$a" in *:*) continue ;; esac  # the phones are told an IPv4 address
  echo "    http://$a:$port/"
done
echo "Open it in the phone's browser (both phones on the same network for a battle),"
echo "turn the phone sideways, tap once for sound and full screen. Ctrl-C stops the service."
echo
# One worker: a few phones need no more, and the network only has to let one port through.
exec "$rs" --web build-web/site --host "$bind" --port "$port" --workers 1
