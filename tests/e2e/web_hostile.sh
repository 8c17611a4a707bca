#!/bin/bash
# Hostile peers on the room-server's TCP port while two game-sim phones play a match
# over ENet in another room: each hostile peer must be dropped and counted, and the match
# must go on to its winner.
#   web_hostile.sh ROOM-SERVER GAME-SIM WEB-PROBE ASSETS
set -u
server="$1"; sim="$2"; probe="$3"; assets="$4"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT

. "$(dirname "$0")/room_server.sh"
mkdir "$dir/site"
start_room_server "$server" "$dir" --web "$dir/site" --web-handshake-seconds 3

cp -r "$assets" "$dir/assets"
sed -i "s/\"port\": *[0-9]*/\"port\": $port/" "$dir/assets/settings/network.json"
# Each part is bounded, so that a hang shows which part it was.
timeout 250 "$sim" --assets "$dir/assets" --seed 11 "$here/battle/match_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 250 "$sim" --assets "$dir/assets" --seed 22 "$here/battle/match_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!
echo "server on port $port; phones started"

# Once the match's room exists, so that the attacks land while it is played.
wait_for_line "$dir/server.log" "room 'e2e duel' created" "$spid"
echo "the match's room: $(grep -c "room 'e2e duel' created" "$dir/server.log")"

kinds="garbage unfinished oversized text bad-frames malformed flood"
pids=()
for k in $kinds; do
  timeout 120 "$probe" hostile "$port" "$k" >"$dir/probe-$k.log" 2>&1 &
  pids+=($!)
done
fail=0
i=0
for k in $kinds; do
  wait "${pids[$i]}" || { echo "hostile peer '$k' was not dropped"; fail=1; }
  cat "$dir/probe-$k.log"
  i=$((i + 1))
done

wait $hpid; hrc=$?
wait $gpid; grc=$?
echo "phones done ($hrc, $grc)"
kill -TERM $spid
for _ in $(seq 300); do kill -0 $spid 2>/dev/null || break; sleep 0.1; done
kill -0 $spid 2>/dev/null && { echo "room-server did not stop on SIGTERM"; kill -KILL $spid; }
wait $spid; src=$?; spid=

echo "== host"; cat "$dir/host.log"
echo "== guest"; cat "$dir/guest.log"
echo "== server"; cat "$dir/server.log"
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/host.log" || { echo "host never saw its win"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/guest.log" || { echo "guest never saw the win"; fail=1; }

# Every attack shows in the counters: a number after each label, at least one.
web=$(grep '^web:' "$dir/server.log")
stopped=$(grep '^stopped:' "$dir/server.log")
count() { echo "$1" | grep -o "[0-9]* $2" | head -1 | cut -d' ' -f1; }
for label in "handshake timeouts" "bad requests" "oversized" "text frames" "protocol errors"; do
  n=$(count "$web" "$label")
  [ "${n:-0}" -ge 1 ] || { echo "not counted: $label"; fail=1; }
done
# malformed and flood are the service's own checks: dropped there, like an ENet peer.
n=$(count "$stopped" "peers dropped")
[ "${n:-0}" -ge 2 ] || { echo "the service dropped fewer than the malformed and the flooding peer"; fail=1; }
n=$(count "$stopped" "over the rate")
[ "${n:-0}" -ge 1 ] || { echo "the flood was not counted over the rate"; fail=1; }
n=$(count "$stopped" "malformed")
[ "${n:-0}" -ge 1 ] || { echo "the malformed messages were not counted"; fail=1; }
exit $fail
