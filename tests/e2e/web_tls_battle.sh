#!/bin/bash
# A battle between two WebSocket phones over TLS: the room-server speaks HTTPS and wss://
# with a certificate made for the run; each game-sim phone's ws:// link reaches it through
# a relay that adds the TLS leg (web_probe tls-relay). Mid-match the certificate is
# renewed and the server told by SIGHUP: new connections get the new one, and the match
# plays on to the same winner on both phones, neither of them dropped.
#   web_tls_battle.sh ROOM-SERVER GAME-SIM WEB-PROBE ASSETS
set -u
server="$1"; sim="$2"; probe="$3"; assets="$4"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
rpid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; [ -n "$rpid" ] && kill $rpid 2>/dev/null; rm -rf "$dir"' EXIT

cert() {  # NAME: a self-signed certificate for 127.0.0.1 with that common name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/$1.key" -out "$dir/$1.pem" -days 1 \
    -subj "/CN=$1" -addext subjectAltName=IP:127.0.0.1 >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; exit 1; }
}
cert first
cert second
cp "$dir/first.pem" "$dir/cert.pem"
cp "$dir/first.key" "$dir/key.pem"

. "$(dirname "$0")/room_server.sh"
mkdir "$dir/site"
printf '<!doctype html>' >"$dir/site/index.html"
start_room_server "$server" "$dir" --web "$dir/site" --workers 1 --tls-cert "$dir/cert.pem" --tls-key "$dir/key.pem"
grep -q "at https://127.0.0.1:$port/ and WebSocket phones at wss://" "$dir/server.log" || { echo "not served as https"; cat "$dir/server.log"; exit 1; }

"$probe" tls-relay "$port" >"$dir/relay.log" 2>&1 &
rpid=$!
wait_for_line "$dir/relay.log" "^relaying on " "$rpid"
relay=$(sed -n 's/^relaying on 127.0.0.1:\([0-9]*\).*/\1/p' "$dir/relay.log")
[ -n "$relay" ] || { echo "the relay did not start"; cat "$dir/relay.log"; exit 1; }

cp -r "$assets" "$dir/assets"
sed -i "s/\"port\": *[0-9]*/\"port\": $relay/" "$dir/assets/settings/network.json"
sed -i 's|"host": *"[^"]*"|"host": "ws://127.0.0.1"|' "$dir/assets/settings/network.json"
timeout 150 "$sim" --assets "$dir/assets" --seed 11 "$here/battle/match_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 150 "$sim" --assets "$dir/assets" --seed 22 "$here/battle/match_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!

fail=0
# Once both phones are in the room, the certificate is renewed under them.
for _ in $(seq 900); do
  [ "$(grep -c "created by\| joined$" "$dir/server.log")" -ge 2 ] && break
  sleep 0.1
done
before=$("$probe" cert "$port" 2>&1)
cp "$dir/second.pem" "$dir/cert.pem"
cp "$dir/second.key" "$dir/key.pem"
kill -HUP $spid
for _ in $(seq 300); do
  grep -q "TLS: certificate reloaded" "$dir/server.log" && break
  sleep 0.1
done
after=$("$probe" cert "$port" 2>&1)
[[ "$before" == *CN*=*first* ]] && echo "ok   before the reload: $before" || { echo "FAIL before the reload: $before"; fail=1; }
[[ "$after" == *CN*=*second* ]] && echo "ok   after the reload: $after" || { echo "FAIL after the reload: $after"; fail=1; }

wait $hpid; hrc=$?
wait $gpid; grc=$?
kill -TERM $spid; wait $spid; src=$?; spid=
kill -TERM $rpid; wait $rpid 2>/dev/null; rpid=

echo "== host"; cat "$dir/host.log"
echo "== guest"; cat "$dir/guest.log"
echo "== server"; cat "$dir/server.log"
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/host.log" || { echo "host never saw its win"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/guest.log" || { echo "guest never saw the win"; fail=1; }
n=$(grep -o "[0-9]* WebSocket peers" "$dir/server.log" | head -1 | cut -d' ' -f1)
[ "${n:-0}" -ge 2 ] || { echo "fewer than two wss phones: ${n:-0}"; fail=1; }
n=$(grep -o "[0-9]* dropped (" "$dir/server.log" | head -1 | cut -d' ' -f1)
[ "${n:-1}" -eq 0 ] || { echo "phones were dropped: $n"; fail=1; }
exit $fail
