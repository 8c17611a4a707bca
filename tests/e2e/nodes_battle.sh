#!/bin/bash
# Three room-server nodes sharing one redis-server of the test's own: a battle whose room
# is made through node A and joined from the lobby of node C (the guest is sent to A),
# then a room of node A listed on node C and gone from there once A is killed.
#   nodes_battle.sh ROOM-SERVER GAME-SIM ASSETS [ws-guest]
# With "ws-guest" the nodes serve the web too and the guest's phone is on WebSocket, so
# the Redirect to node A is followed over WebSocket; the battle is then all there is.
set -u
server="$1"; sim="$2"; assets="$3"; link="${4:-enet}"
here=$(cd "$(dirname "$0")" && pwd)
command -v redis-server >/dev/null || { echo "redis-server is not installed (scripts/deps.sh installs it): skipped"; exit 77; }
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null && wait $p 2>/dev/null; done; rm -rf "$dir"' EXIT

# A free loopback port for Redis: a few tries, since another program may take one first.
rport=
for p in $(shuf -i 20000-60000 -n 20); do
  redis-server --port "$p" --bind 127.0.0.1 --save '' --appendonly no >"$dir/redis.log" 2>&1 &
  rpid=$!
  # A loaded machine may take seconds to start it; one that lost the port exits at once.
  until=$((SECONDS + 120))
  while [ $SECONDS -le $until ]; do
    redis-cli -p "$p" ping 2>/dev/null | grep -q PONG && { rport=$p; break; }
    kill -0 $rpid 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$rport" ] && break
  kill $rpid 2>/dev/null; wait $rpid 2>/dev/null
done
[ -n "$rport" ] || { echo "redis-server did not start"; cat "$dir/redis.log"; exit 1; }
pids+=($rpid)

. "$here/room_server.sh"
declare -A port spidOf
web=()
for n in a b c; do
  mkdir "$dir/$n"
  [ "$link" = ws-guest ] && { mkdir "$dir/$n/site"; web=(--web "$dir/$n/site"); }
  start_room_server "$server" "$dir/$n" --workers 2 --redis "127.0.0.1:$rport" --node-name "$n" "${web[@]}"
  pids+=($spid)
  port[$n]=$port
  spidOf[$n]=$spid
done
# A node is refused at start, with the reason, where it could not be found or told apart.
refused() {  # refused WANT-EXIT WANT-TEXT OPTION...
  local want=$1 text=$2; shift 2
  "$server" --port 0 "$@" >"$dir/refused.log" 2>&1; local rc=$?
  [ $rc -eq "$want" ] && grep -qF -e "$text" "$dir/refused.log" ||
    { echo "room-server $* exited $rc:"; cat "$dir/refused.log"; fail=1; }
}
fail=0
if [ "$link" = enet ]; then
  refused 1 "a live node named 'b' is already registered" --redis "127.0.0.1:$rport" --node-name b
  refused 2 "give --advertise HOST" --host 0.0.0.0 --redis "127.0.0.1:$rport" --node-name d
  refused 2 "--redis needs --node-name" --redis "127.0.0.1:$rport"
  refused 1 "cannot reach Redis at 127.0.0.1:1" --redis 127.0.0.1:1 --node-name d
fi

# Each phone finds its node through the settings shipped with the build.
for n in a c; do
  cp -r "$assets" "$dir/assets-$n"
  sed -i "s/\"port\": *[0-9]*/\"port\": ${port[$n]}/" "$dir/assets-$n/settings/network.json"
done
[ "$link" = ws-guest ] && sed -i 's|"host": *"[^"]*"|"host": "ws://127.0.0.1"|' "$dir/assets-c/settings/network.json"

show() { for f in "$@"; do echo "== $f"; cat "$dir/$f"; done; }

# The battle: host on A, guest on C.
timeout 110 "$sim" --assets "$dir/assets-a" --seed 11 "$here/battle/match_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 110 "$sim" --assets "$dir/assets-c" --seed 22 "$here/battle/match_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!
wait $hpid; hrc=$?
wait $gpid; grc=$?
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/host.log" || { echo "host never saw its win"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/guest.log" || { echo "guest never saw the win"; fail=1; }
grep -q "sent to node 'a'" "$dir/c/server.log" || { echo "node C never sent the guest to node A"; fail=1; }
grep -q "room 'e2e duel' created" "$dir/a/server.log" || { echo "the room was not made on node A"; fail=1; }
if [ "$link" = ws-guest ]; then
  grep -qE "^worker [0-9]: peer [0-9]* 'Bob' \(actor 2 in 'e2e duel'\) joined" "$dir/a/server.log" ||
    { echo "the guest never joined on node A"; fail=1; }
  for n in a b c; do
    kill -TERM ${spidOf[$n]}; wait ${spidOf[$n]}; src=$?
    [ $src -eq 0 ] || { echo "node $n did not stop cleanly ($src)"; fail=1; }
  done
  # Over WebSocket at both nodes, and nowhere else: its link to C, then the one to A.
  for n in a c; do
    grep -qE "^web: .* 1 WebSocket peers, 0 WebSocket peers dropped" "$dir/$n/server.log" ||
      { echo "node $n did not have the guest over WebSocket once"; fail=1; }
  done
  [ $fail -eq 0 ] || show host.log guest.log a/server.log b/server.log c/server.log redis.log
  exit $fail
fi

# A room of node A, a lobby on node C, and node A killed.
timeout 110 "$sim" --assets "$dir/assets-a" "$here/nodes/doomed_host.sim" >"$dir/doomed.log" 2>&1 &
dpid=$!
pids+=($dpid)
timeout 110 "$sim" --assets "$dir/assets-c" "$here/nodes/lobby_watch.sim" >"$dir/watch.log" 2>&1 &
wpid=$!
for _ in $(seq 1200); do
  grep -q "^FAIL" "$dir/watch.log" "$dir/doomed.log" && break
  grep -q "^listed" "$dir/watch.log" && break
  kill -0 $wpid 2>/dev/null || break
  sleep 0.05
done
if grep -q "^listed" "$dir/watch.log" && ! grep -q "^FAIL" "$dir/watch.log"; then
  killed=$(date +%s.%N)
  kill -9 ${spidOf[a]}
  wait ${spidOf[a]} 2>/dev/null
  wait $wpid; wrc=$?
  gone=$(date +%s.%N)
  [ $wrc -eq 0 ] || { echo "the lobby on node C did not see the room go ($wrc)"; fail=1; }
  echo "the killed node's room left node C's lobby $(awk "BEGIN { printf \"%.1f\", $gone - $killed }") s after the kill"
else
  echo "the lobby on node C never listed the room of node A"; fail=1
fi
kill $dpid 2>/dev/null; wait $dpid 2>/dev/null

# The others stop cleanly.
for n in b c; do
  kill -TERM ${spidOf[$n]}; wait ${spidOf[$n]}; src=$?
  [ $src -eq 0 ] || { echo "node $n did not stop cleanly ($src)"; fail=1; }
done
[ $fail -eq 0 ] || show host.log guest.log doomed.log watch.log a/server.log b/server.log c/server.log redis.log
exit $fail
