#!/bin/bash
# A battle from the lobby: the real room-server and two game-sim phones over ENet on
# loopback, each running its own script (battle/NAME_host.sim, battle/NAME_guest.sim).
#   battle_match.sh ROOM-SERVER GAME-SIM ASSETS NAME WANT-HOST WANT-GUEST [ws|ws-guest] [RELAY OPTION...]
# WANT-* is a line that the phone's output must hold. "ws" puts the host's phone on
# WebSocket (the server then serves the web too), the guest staying on ENet; "ws-guest"
# the guest's, the host staying on ENet. With RELAY
# (tests/e2e/lossy_relay) the ENet phones reach the server through it, with its options
# (loss, delay). HOST_WORKER or GUEST_WORKER (a worker's index, with --workers in the
# server's options) sends that phone to the worker's own port instead of the door.
set -u
server="$1"; sim="$2"; assets="$3"; name="$4"; want_host="$5"; want_guest="$6"
shift 6
ws_phone=
case "${1:-}" in ws) ws_phone=host; shift ;; ws-guest) ws_phone=guest; shift ;; esac
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
rpid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; [ -n "$rpid" ] && kill $rpid 2>/dev/null; rm -rf "$dir"' EXIT

. "$(dirname "$0")/room_server.sh"
web=()
if [ -n "$ws_phone" ]; then mkdir "$dir/site"; web=(--web "$dir/site"); fi
# A relay stands in front of one port: the phones it carries must stay on that worker.
# Its losses slow the phones' greetings; the service's own deadlines allow for that.
[ $# -gt 0 ] && web+=(--workers 1)
start_room_server "$server" "$dir" "${web[@]}"

if [ $# -gt 0 ]; then
  relay="$1"; shift
  start_relay "$relay" "$dir" "$port" "$@"
  port=$relay_port
fi

# The phones find the service through the settings shipped with the build; here those
# point at this run's server (or the relay in front of it). Each phone's own waits bound
# its run; the timeout is there so that a stuck phone fails the test inside its limit
# (PHONE_SECONDS, for a test whose limit is longer).
cp -r "$assets" "$dir/assets"
sed -i "s/\"port\": *[0-9]*/\"port\": $port/" "$dir/assets/settings/network.json"
host_assets="$dir/assets"
guest_assets="$dir/assets"
if [ -n "$ws_phone" ]; then
  cp -r "$dir/assets" "$dir/ws-assets"
  sed -i 's|"host": *"[^"]*"|"host": "ws://127.0.0.1"|' "$dir/ws-assets/settings/network.json"
  if [ "$ws_phone" = host ]; then host_assets="$dir/ws-assets"; else guest_assets="$dir/ws-assets"; fi
fi
if [ -n "${HOST_WORKER:-}" ] && [ "$ws_phone" != host ]; then
  cp -r "$dir/assets" "$dir/host-assets"
  host_assets="$dir/host-assets"
fi
if [ -n "${GUEST_WORKER:-}" ] && [ "$ws_phone" != guest ]; then
  cp -r "$dir/assets" "$dir/guest-assets"
  guest_assets="$dir/guest-assets"
fi
own_port() {
  wait_for_line "$dir/server.log" "^worker $1 at the door" "$spid" || { echo "no worker $1" >&2; exit 1; }
  sed -n "s/^worker $1 at the door and on its own port 127\.0\.0\.1:\([0-9]*\).*/\1/p" "$dir/server.log"
}
if [ -n "${HOST_WORKER:-}" ]; then
  sed -i "s/\"port\": *[0-9]*/\"port\": $(own_port "$HOST_WORKER")/" "$host_assets/settings/network.json"
fi
if [ -n "${GUEST_WORKER:-}" ]; then
  sed -i "s/\"port\": *[0-9]*/\"port\": $(own_port "$GUEST_WORKER")/" "$guest_assets/settings/network.json"
fi

export BATTLE_BOTH_ENDED="$dir/both-ended"
timeout "${PHONE_SECONDS:-110}" "$sim" --assets "$host_assets" --seed 11 "$here/battle/${name}_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout "${PHONE_SECONDS:-110}" "$sim" --assets "$guest_assets" --seed 22 "$here/battle/${name}_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!
# Each phone stays after its end screen until both have shown one: one that goes first
# would end the other's match as a leave. The barrier is a file each waits for.
while kill -0 $hpid 2>/dev/null || kill -0 $gpid 2>/dev/null; do
  if [ ! -e "$BATTLE_BOTH_ENDED" ] && grep -q "^the end screen shows" "$dir/host.log" &&
     grep -q "^the end screen shows" "$dir/guest.log"; then
    touch "$BATTLE_BOTH_ENDED"
  fi
  sleep 0.05
done
wait $hpid; hrc=$?
wait $gpid; grc=$?
end_match "$dir"
grep -qF "$want_host" "$dir/host.log" || { echo "host never showed: $want_host"; fail=1; }
grep -qF "$want_guest" "$dir/guest.log" || { echo "guest never showed: $want_guest"; fail=1; }
exit $fail
