#!/bin/bash
# Every worker a door: a room-server of four workers holds a crowd of idle phones that
# greeted and then say nothing, from many loopback addresses (each within its
# per-address share), and a real pair from another address still plays.
#   door_flood.sh ROOM-SERVER NET-PEER DOOR-FLOOD ASSETS enet|ws [CONNECTIONS [MAX-PEERS]]
# enet: the crowd and the pair on ENet; ws: on WebSocket. CONNECTIONS (default 1100) is
# more than one worker takes (MAX-PEERS, default 1000); the four together take them all.
# Exits 77 (skipped) where the descriptor limit cannot hold the crowd and the server.
set -u
server="$1"; peer="$2"; flood="$3"; assets="$4"; kind="$5"; total="${6:-1100}"; max_peers="${7:-1000}"
dir=$(mktemp -d)
spid=
fpid=
trap '[ -n "$fpid" ] && kill $fpid 2>/dev/null; [ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT
. "$(dirname "$0")/room_server.sh"

# Each connection is a descriptor in the crowd's process and, on TCP, in the server's.
ulimit -n "$(ulimit -Hn)" 2>/dev/null
need=$((total + 500))
[ "$(ulimit -n)" = unlimited ] || [ "$(ulimit -n)" -ge "$need" ] ||
  { echo "skipped: $need descriptors wanted, the limit is $(ulimit -n)"; exit 77; }

opts=(--workers 4 --max-peers "$max_peers" --max-peers-per-address 32 --stats-seconds 0)
peer_host=127.0.0.1
if [ "$kind" = ws ]; then mkdir "$dir/site"; opts+=(--web "$dir/site"); peer_host=ws://127.0.0.1; fi
start_room_server "$server" "$dir" "${opts[@]}"

# One address holds its share over the four workers together, not on each of them: of
# 40 connections from 127.0.0.250 (which the kernel spreads over the four), 32 get in.
"$flood" "$kind" "$port" --first-address 250 --addresses 1 --per-address 40 --settle-seconds 60 >"$dir/one.log" 2>&1 &
opid=$!
wait_for_line "$dir/one.log" "^greeted " "$opid" || { echo "one address's connections never settled"; cat "$dir/one.log"; exit 1; }
echo "one address: $(cat "$dir/one.log")"
kill -TERM $opid; wait $opid
one=$(sed -n 's/^greeted \([0-9]*\),.*/\1/p' "$dir/one.log")
share_fail=0
[ "${one:-0}" -eq 32 ] || { echo "one address got ${one:-0} connections in, not its share of 32"; share_fail=1; }

# The crowd: 32 connections from each address, 127.0.0.2 on; the pair comes from 127.0.0.1.
"$flood" "$kind" "$port" --per-address 32 --addresses $(((total + 31) / 32)) --total "$total" --settle-seconds 60 \
  >"$dir/flood.log" 2>&1 &
fpid=$!
wait_for_line "$dir/flood.log" "^greeted " "$fpid" || { echo "the crowd never settled"; cat "$dir/flood.log"; exit 1; }
echo "crowd: $(cat "$dir/flood.log")"

started=$SECONDS
"$peer" --role host --host "$peer_host" --port "$port" --assets "$assets" --seconds 40 >"$dir/host.log" 2>&1 &
hpid=$!
"$peer" --role guest --host "$peer_host" --port "$port" --assets "$assets" --seconds 40 >"$dir/guest.log" 2>&1 &
gpid=$!
wait $hpid; hrc=$?
wait $gpid; grc=$?
echo "the pair took $((SECONDS - started)) s"
kill -TERM $fpid; wait $fpid; fpid=
kill -TERM $spid; wait $spid; src=$?; spid=

fail=$share_fail
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -q "host: ok: saw the guest leave" "$dir/host.log" || fail=1
# Each worker took its part of the crowd: none holds them all, every one some.
for k in 0 1 2 3; do
  n=$(grep -c "^worker $k: peer [0-9]* 'idle[0-9]*' greeted" "$dir/server.log")
  echo "worker $k greeted $n of the crowd"
  [ "$n" -gt 0 ] || { echo "worker $k took none of the crowd"; fail=1; }
done
greeted=$(sed -n 's/^greeted \([0-9]*\),.*/\1/p' "$dir/flood.log")
[ "${greeted:-0}" -ge "$total" ] || { echo "the crowd was not taken in whole: ${greeted:-0} of $total"; fail=1; }
if [ $fail -ne 0 ]; then
  cat "$dir/host.log" "$dir/guest.log"
  grep -v "idle[0-9]*\| connected from \| disconnected$" "$dir/server.log" | tail -n 100
fi
exit $fail
