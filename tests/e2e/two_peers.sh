#!/bin/bash
# The real room-server and two client processes over ENet on loopback.
set -u
server="$1"; peer="$2"; assets="$3"
dir=$(mktemp -d)
trap 'kill $spid 2>/dev/null; rm -rf "$dir"' EXIT

. "$(dirname "$0")/room_server.sh"
start_room_server "$server" "$dir"

"$peer" --role host --port "$port" --assets "$assets" >"$dir/host.log" 2>&1 &
hpid=$!
"$peer" --role guest --port "$port" --assets "$assets" >"$dir/guest.log" 2>&1 &
gpid=$!
wait $hpid; hrc=$?
wait $gpid; grc=$?
kill -TERM $spid; wait $spid; src=$?

cat "$dir/host.log" "$dir/guest.log" "$dir/server.log"
fail=0
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -q "host: ok: saw the guest leave" "$dir/host.log" || fail=1
grep -q "room 'e2e' created" "$dir/server.log" || fail=1
grep -q "^stopped:" "$dir/server.log" || fail=1
exit $fail
