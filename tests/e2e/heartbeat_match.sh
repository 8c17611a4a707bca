#!/bin/bash
# A match in which the guest's WebSocket link goes dead without a close: the real
# room-server, the host phone straight to it over ENet, the guest phone over WebSocket
# through a relay that, when the guest says "cut the link", holds every byte both ways.
# Both ends must learn of it by their heartbeats within the limit: the guest shows the
# loss, the service keeps the guest's place (the host sees it inactive). The hold lasts
# until both have, and then the guest gets back in and the match ends as usual.
#   heartbeat_match.sh ROOM-SERVER GAME-SIM ASSETS RELAY
set -u
server="$1"; sim="$2"; assets="$3"; relay="$4"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=; rpid=; hpid=; gpid=
trap 'for p in $spid $rpid $hpid $gpid; do kill $p 2>/dev/null; done; rm -rf "$dir"' EXIT
# Five seconds of silence each way. The limit is three times that: a loaded machine's
# phone runs its frames late and the script polls the logs, and the exact five seconds
# are the unit tests' to prove, in frame time.
limit=15

. "$here/room_server.sh"
mkdir "$dir/site"
start_room_server "$server" "$dir" --web "$dir/site" --workers 1 --web-idle-seconds 5
server_port=$port

start_relay "$relay" "$dir" "$server_port" --hold-file "$dir/hold"

for who in host guest; do
  cp -r "$assets" "$dir/$who"
done
sed -i "s/\"port\": *[0-9]*/\"port\": $server_port/" "$dir/host/settings/network.json"
sed -i "s/\"port\": *[0-9]*/\"port\": $relay_port/" "$dir/guest/settings/network.json"
sed -i 's|"host": *"[^"]*"|"host": "ws://127.0.0.1"|' "$dir/guest/settings/network.json"

timeout 220 "$sim" --assets "$dir/host" --seed 11 "$here/battle/rejoin_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 220 "$sim" --assets "$dir/guest" --seed 22 "$here/battle/rejoin_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!

now() { date +%s.%N; }
cut_at=; guest_at=; service_at=; back_at=
while kill -0 $gpid 2>/dev/null; do
  if [ -z "$cut_at" ] && grep -q "^cut the link" "$dir/guest.log"; then
    touch "$dir/hold"; cut_at=$(now)
  fi
  if [ -n "$cut_at" ]; then
    if [ -z "$guest_at" ] && grep -q "nothing heard from the service" "$dir/guest.log"; then guest_at=$(now); fi
    if [ -z "$service_at" ] && grep -q "lost its connection, keeping its place" "$dir/server.log"; then
      service_at=$(now)
    fi
    # Held until both ends have noticed (or long past the limit), so that neither learns
    # it from a close that the relay lets through.
    if [ -z "$back_at" ] && grep -q "^restore the link" "$dir/guest.log"; then
      if [ -n "$service_at" ] || [ "$(echo "$(now) - $cut_at > 20" | bc)" = 1 ]; then
        rm -f "$dir/hold"; back_at=$(now)
      fi
    fi
  fi
  sleep 0.05
done
wait $gpid; grc=$?; gpid=
wait $hpid; hrc=$?; hpid=
end_match "$dir"
[ -n "$cut_at" ] || { echo "the guest never asked for the cut"; fail=1; }
for side in guest service; do
  at="${side}_at"
  if [ -z "${!at}" ]; then
    echo "the $side never noticed the held link"; fail=1
  else
    took=$(echo "${!at} - $cut_at" | bc)
    echo "the $side noticed the held link after $took s"
    [ "$(echo "$took <= $limit" | bc)" = 1 ] || { echo "the $side took longer than $limit s"; fail=1; }
  fi
done
grep -q "rejoined its place" "$dir/server.log" || { echo "the guest never rejoined its place"; fail=1; }
for who in host guest; do
  grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/$who.log" || { echo "$who never showed the winner"; fail=1; }
done
exit $fail
