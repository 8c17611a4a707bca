#!/usr/bin/env bash
# Runs the page tests against the browser build in SITE (default build-web/site), served
# from a loopback port: by room-server --web when BUILD (default build) has a room-server
# that serves pages, else by the tests' own static server.
set -euo pipefail
cd "$(dirname "$0")/../.."
site=${1:-build-web/site}
build=${2:-build}
shots=${WEB_SHOTS:-build-web/screenshots}
[ -f "$site/index.html" ] || { echo "tests/web/run.sh: no page in $site (run scripts/web.sh)" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

work=$(mktemp -d)
server_pid=
cleanup() { [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

rs=$build/apps/room-server/room-server
if [ -x "$rs" ] && "$rs" --help 2>&1 | grep -q -- '--web'; then
  port=$(( 20000 + RANDOM % 20000 ))
  "$rs" --web "$site" --port "$port" > "$work/server.log" 2>&1 &
  server_pid=$!
  url=http://127.0.0.1:$port/
else
  node tests/web/serve.mjs "$site" > "$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 300); do grep -q '^http' "$work/server.log" && break; sleep 0.1; done
  url=$(grep -m1 '^http' "$work/server.log")
fi
for _ in $(seq 1 300); do
  node -e "fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))" "$url" && break
  sleep 0.2
done
echo "== web page tests at $url =="
node --experimental-websocket tests/web/page_test.mjs "$url" "$shots"
