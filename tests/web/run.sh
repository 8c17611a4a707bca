#!/usr/bin/env bash
# Runs the page tests against the browser build in SITE (default build-web/site), served
# from a loopback port: by room-server --web when BUILD (default build) has a room-server
# that serves pages, else by the tests' own static server; then, with such a room-server,
# the installed page's test (download, offline, update, a phone's day: app_test.mjs) and
# two phones' match through a link held, or a page frozen, mid-match (held_link.sh).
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

. tests/e2e/room_server.sh
rs=$build/apps/room-server/room-server
if [ -x "$rs" ] && "$rs" --help 2>&1 | grep -q -- '--web'; then
  "$rs" --web "$site" --port 0 > "$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_line "$work/server.log" '^serving .* at http' "$server_pid" || true
  url=$(grep -m1 -o 'at http://[^ ]*/' "$work/server.log" | cut -c4-)
else
  node tests/web/serve.mjs "$site" > "$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_line "$work/server.log" '^http' "$server_pid" || true
  url=$(grep -m1 '^http' "$work/server.log")
fi
[ -n "$url" ] || { echo "tests/web/run.sh: the server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
for _ in $(seq 1 300); do
  node -e "fetch(process.argv[1]).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))" "$url" && break
  sleep 0.2
done
echo "== web page tests at $url =="
node --experimental-websocket tests/web/page_test.mjs "$url" "$shots"
if [ -x "$rs" ] && "$rs" --help 2>&1 | grep -q -- '--web'; then
  echo "== the installed page: download, offline, update, a phone's day =="
  node --experimental-websocket tests/web/app_test.mjs "$site" "$rs" "$shots"
  # The guest's link held, then the judge's (the phone that hosts the match).
  for held in guest host; do
    echo "== two phones, the $held's link held for 15 s mid-match =="
    HELD=$held WEB_SHOTS=$shots bash tests/web/held_link.sh "$site" "$build"
  done
  echo "== a page reloaded, then one frozen for 15 s, mid-match: back into its match =="
  for t in reload freeze; do node --experimental-websocket tests/web/${t}_test.mjs "$site" "$rs" "$build/apps/game-sim/game-sim" assets "$shots"; done
else
  echo "tests/web/run.sh: no room-server with --web in $build: the installed page's test is left out" >&2
fi
if [ -x "$rs" ] && "$rs" --help 2>&1 | grep -q -- '--tls-cert'; then
  echo "== the page over https: installable, offline, a wss:// battle =="
  bash tests/web/https_test.sh "$site" "$build" "$shots"
fi
