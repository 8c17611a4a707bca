#!/bin/bash
# A match in which one phone loses its link for a while: the real room-server, the host
# phone straight to it, the guest phone through the relay. When the guest's script says
# "cut the link" the relay loses every packet, until it says "restore the link".
#   rejoin_match.sh ROOM-SERVER GAME-SIM ASSETS RELAY
set -u
server="$1"; sim="$2"; assets="$3"; relay="$4"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=; rpid=; hpid=; gpid=
trap 'for p in $spid $rpid $hpid $gpid; do kill $p 2>/dev/null; done; rm -rf "$dir"' EXIT

. "$here/room_server.sh"
# The relay stands in front of one port: the guest must stay on that worker.
start_room_server "$server" "$dir" --workers 1
server_port=$port

start_relay "$relay" "$dir" "$server_port" --loss 0 --delay-ms 5 --jitter-ms 1 --cut-file "$dir/cut"

for who in host guest; do
  cp -r "$assets" "$dir/$who"
done
sed -i "s/\"port\": *[0-9]*/\"port\": $server_port/" "$dir/host/settings/network.json"
sed -i "s/\"port\": *[0-9]*/\"port\": $relay_port/" "$dir/guest/settings/network.json"

# Each phone stays after its end screen until both have shown one (a file each waits for).
export BATTLE_BOTH_ENDED="$dir/both-ended"
timeout 220 "$sim" --assets "$dir/host" --seed 11 "$here/battle/rejoin_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 220 "$sim" --assets "$dir/guest" --seed 22 "$here/battle/rejoin_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!

# Carry out the guest's asks while it runs (bounded: the phones' own waits end the run).
cut_at=; lost_at=; back_at=
while kill -0 $gpid 2>/dev/null || kill -0 $hpid 2>/dev/null; do
  if [ -z "$cut_at" ] && grep -q "^cut the link" "$dir/guest.log"; then
    touch "$dir/cut"; cut_at=$(date +%s.%N)
  fi
  if [ -n "$cut_at" ] && [ -z "$lost_at" ] && grep -q "the connection was lost" "$dir/guest.log"; then
    lost_at=$(date +%s.%N)
  fi
  if [ -z "$back_at" ] && grep -q "^restore the link" "$dir/guest.log"; then
    rm -f "$dir/cut"; back_at=$(date +%s.%N)
  fi
  if [ ! -e "$BATTLE_BOTH_ENDED" ] && grep -q "^the end screen shows" "$dir/host.log" &&
     grep -q "^the end screen shows" "$dir/guest.log"; then
    touch "$BATTLE_BOTH_ENDED"
  fi
  sleep 0.05
done
wait $gpid; grc=$?; gpid=
wait $hpid; hrc=$?; hpid=
end_match "$dir"
[ -n "$cut_at" ] && [ -n "$lost_at" ] && echo "the guest noticed the cut after $(echo "$lost_at - $cut_at" | bc) s"
[ -n "$cut_at" ] || { echo "the guest never asked for the cut"; fail=1; }
grep -q "rejoined its place" "$dir/server.log" || { echo "the guest never rejoined its place"; fail=1; }
for who in host guest; do
  grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/$who.log" || { echo "$who never showed the winner"; fail=1; }
done
exit $fail
