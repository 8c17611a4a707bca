#!/bin/bash
# room-server --redirect-http: plain http:// on its own port is sent on to the https://
# port with the same path, and the https port serves it with the test's own certificate.
#   web_redirect.sh ROOM-SERVER
set -u
server="$1"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT
. "$here/room_server.sh"
mkdir "$dir/site"
printf '<!doctype html><title>game</title>' >"$dir/site/index.html"
printf 'var Module = {};' >"$dir/site/game.js"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/key.pem" -out "$dir/cert.pem" \
  -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; exit 1; }

start_room_server "$server" "$dir" --web "$dir/site" --workers 1 --tls-cert "$dir/cert.pem" --tls-key "$dir/key.pem" \
  --redirect-http 0
plain=$(sed -n 's|^sending http://127.0.0.1:\([0-9]*\)/ on to https://.*|\1|p' "$dir/server.log")
[ -n "$plain" ] || { echo "FAIL room-server names no redirect port"; cat "$dir/server.log"; exit 1; }

fail=0
check() {  # WHAT GOT WANT
  if [ "$2" = "$3" ]; then echo "ok   $1: $2"; else echo "FAIL $1: '$2', want '$3'"; fail=1; fi
}
got=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' --max-time 60 "http://127.0.0.1:$plain/game.js?v=7")
check "a file over http" "$got" "301 https://127.0.0.1:$port/game.js?v=7"
got=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' --max-time 60 -H 'Host: evil.example/x' "http://127.0.0.1:$plain/")
check "a Host that is no host" "$got" "400 "
# Followed, the https port serves it.
got=$(curl -s -L --cacert "$dir/cert.pem" --max-time 60 "http://127.0.0.1:$plain/game.js?v=7")
check "followed to https" "$got" "var Module = {};"
# Without a certificate there is nothing to send phones on to.
if "$server" --port 0 --web "$dir/site" --redirect-http 0 >"$dir/bad.log" 2>&1; then
  echo "FAIL --redirect-http without --tls-cert was taken"; fail=1
else
  echo "ok   --redirect-http needs --tls-cert"
fi
kill -TERM $spid; wait $spid || { echo "FAIL room-server did not stop cleanly"; fail=1; }
spid=
[ $fail -eq 0 ] || cat "$dir/server.log"
exit $fail
