#!/usr/bin/env bash
# The page over https with a certificate made here: the installable, offline page
# (https_test.mjs), then a wss:// battle between the https page and a game-sim phone on
# its desktop wss:// link (match_test.mjs against a TLS room-server). Chromium trusts the certificate by the
# hash of its public key, as a phone trusts a real one.
#   bash tests/web/https_test.sh SITE BUILD [SHOTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
site=$1; build=$2; shots=${3:-build-web/screenshots}
rs=$build/apps/room-server/room-server
sim=$build/apps/game-sim/game-sim
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$(mktemp -d)
spid=
trap '[ -z "$spid" ] || kill "$spid" 2>/dev/null; rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=localhost \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/openssl.log" 2>&1 ||
  { cat "$work/openssl.log"; exit 1; }
spki=$(openssl x509 -in "$work/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
       openssl dgst -sha256 -binary | base64)

node --experimental-websocket tests/web/https_test.mjs "$site" "$rs" "$work/cert.pem" "$work/key.pem" "$spki" "$shots"

echo "== a wss:// battle: the https page against a game-sim phone =="
. tests/e2e/room_server.sh
start_room_server "$rs" "$work" --web "$site" --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
cp -r assets "$work/assets"
# The game-sim phone over wss:// too, trusting the same certificate.
sed -i "s/\"port\": *[0-9]*/\"port\": $port/; s|\"host\": *\"[^\"]*\"|\"host\": \"wss://127.0.0.1:$port/ws\", \"tlsCaFile\": \"$work/cert.pem\"|" \
  "$work/assets/settings/network.json"
CHROMIUM_EXTRA_ARGS="--ignore-certificate-errors-spki-list=$spki" \
  node --experimental-websocket tests/web/match_test.mjs "https://127.0.0.1:$port/" "$sim" "$work/assets" ||
  { echo "== room-server"; cat "$work/server.log"; exit 1; }
n=$(grep -c "peer [0-9]* connected from" "$work/server.log" || true)
[ "$n" -ge 2 ] || { echo "$n phones reached the TLS port, want both"; cat "$work/server.log"; exit 1; }
kill -TERM "$spid"; wait "$spid" || true; spid=
# The closing "web:" line: the periodic stats lines of a slow run count fewer.
w=$(grep '^web:' "$work/server.log" | tail -n 1 | grep -o "[0-9]* WebSocket peers" | head -n 1 | cut -d' ' -f1)
[ "${w:-0}" -ge 2 ] || { echo "${w:-0} wss:// peers, want both phones"; cat "$work/server.log"; exit 1; }
echo "https: both phones played over wss:// ($w WebSocket peers)"
