#!/bin/bash
# A battle between two WebSocket phones over TLS: the room-server speaks HTTPS and wss://
# with a certificate made for the run; each game-sim phone's wss:// link verifies it
# against the run's own authority file (tlsCaFile in its network settings). Mid-match the
# certificate is renewed and the server told by SIGHUP: new connections get the new one,
# and the match plays on to the same winner on both phones, neither of them dropped.
#   web_tls_battle.sh ROOM-SERVER GAME-SIM WEB-PROBE ASSETS
set -u
server="$1"; sim="$2"; probe="$3"; assets="$4"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT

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

# The phones trust both certificates, as a real one trusts the authority behind both.
cat "$dir/first.pem" "$dir/second.pem" >"$dir/ca.pem"
cp -r "$assets" "$dir/assets"
sed -i "s|\"host\": *\"[^\"]*\"|\"host\": \"wss://127.0.0.1:$port/ws\", \"tlsCaFile\": \"$dir/ca.pem\"|" \
  "$dir/assets/settings/network.json"
grep -q '"tlsCaFile"' "$dir/assets/settings/network.json" || { echo "no tlsCaFile in the phones' settings"; exit 1; }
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

echo "== host"; cat "$dir/host.log"
echo "== guest"; cat "$dir/guest.log"
echo "== server"; cat "$dir/server.log"
[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/host.log" || { echo "host never saw its win"; fail=1; }
grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/guest.log" || { echo "guest never saw the win"; fail=1; }
# The closing "web:" line: the periodic stats lines of a slow run count fewer.
web=$(grep '^web:' "$dir/server.log" | tail -n 1)
n=$(echo "$web" | grep -o "[0-9]* WebSocket peers" | head -1 | cut -d' ' -f1)
[ "${n:-0}" -ge 2 ] || { echo "fewer than two wss phones: ${n:-0}"; fail=1; }
n=$(echo "$web" | grep -o "[0-9]* WebSocket peers dropped" | head -1 | cut -d' ' -f1)
[ "${n:-1}" -eq 0 ] || { echo "phones were dropped: $n"; fail=1; }
exit $fail
