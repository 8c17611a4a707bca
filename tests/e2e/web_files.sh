#!/bin/bash
# The room-server's HTTP side: files of the --web folder with their content types, the
# compressed copy beside a file, 404 for what is not there, and nothing outside the
# folder whatever the path says.
#   web_files.sh ROOM-SERVER WEB-PROBE
set -u
server="$1"; probe="$2"
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT

site="$dir/site"
mkdir -p "$site/sub" "$site/empty" "$site/.git"
printf '<!doctype html><title>game</title>' >"$site/index.html"
printf 'var Module = {};' >"$site/game.js"
head -c 5000 /dev/zero >"$site/game.wasm"
gzip -9 -k "$site/game.wasm"
head -c 300 /dev/zero >"$site/game.data"
printf 'inner' >"$site/sub/index.html"
printf 'x' >"$site/.git/config"
printf 'secret' >"$dir/secret.txt"
ln -s "$dir/secret.txt" "$site/leak.txt"
ln -s "$dir" "$site/up"
ln -s "$site/game.js" "$site/alias.js"

. "$(dirname "$0")/room_server.sh"
start_room_server "$server" "$dir" --web "$site"

fail=0
# target | accept gzip | expected line (STATUS TYPE BYTES [gzip])
while IFS='|' read -r target gz want; do
  [ -n "$target" ] || continue
  got=$("$probe" http "$port" "$target" $gz 2>&1)
  if [ "$got" != "$want" ]; then
    echo "FAIL $target${gz:+ ($gz)}: got '$got', want '$want'"
    fail=1
  else
    echo "ok   $target${gz:+ ($gz)}: $got"
  fi
done <<'CASES'
/||200 text/html; charset=utf-8 34
/index.html||200 text/html; charset=utf-8 34
/index.html?service=ws://elsewhere:1/ws||200 text/html; charset=utf-8 34
/game.js||200 text/javascript; charset=utf-8 16
/game.wasm||200 application/wasm 5000
/game.data||200 application/octet-stream 300
/sub/||200 text/html; charset=utf-8 5
/sub||200 text/html; charset=utf-8 5
/alias.js||200 text/javascript; charset=utf-8 16
/missing.js||404 text/plain; charset=utf-8 10
/empty/||404 text/plain; charset=utf-8 10
/../secret.txt||404 text/plain; charset=utf-8 10
/sub/../../secret.txt||404 text/plain; charset=utf-8 10
/%2e%2e/secret.txt||404 text/plain; charset=utf-8 10
/%2E%2E%2Fsecret.txt||404 text/plain; charset=utf-8 10
/sub/%2e%2e/%2e%2e/secret.txt||404 text/plain; charset=utf-8 10
/leak.txt||404 text/plain; charset=utf-8 10
/up/secret.txt||404 text/plain; charset=utf-8 10
/.git/config||404 text/plain; charset=utf-8 10
/game.js%00.html||404 text/plain; charset=utf-8 10
/..%5csecret.txt||404 text/plain; charset=utf-8 10
/%zz||404 text/plain; charset=utf-8 10
CASES
# The compressed copy goes only to a client that takes it.
got=$("$probe" http "$port" /game.wasm gzip 2>&1)
want="200 application/wasm $(stat -c %s "$site/game.wasm.gz") gzip"
[ "$got" = "$want" ] && echo "ok   /game.wasm (gzip): $got" || { echo "FAIL /game.wasm (gzip): got '$got', want '$want'"; fail=1; }
# A copy older than its file is stale: the file goes out as it is.
touch -d '1 hour ago' "$site/game.wasm.gz"
got=$("$probe" http "$port" /game.wasm gzip 2>&1)
[ "$got" = "200 application/wasm 5000" ] && echo "ok   stale copy not used" || { echo "FAIL stale copy: got '$got'"; fail=1; }

# A request over the size cap is refused, not read on.
long="/$(head -c 20000 /dev/zero | tr '\0' a)"
got=$("$probe" http "$port" "$long" 2>&1)
[ "$got" = "400 text/plain; charset=utf-8 12" ] && echo "ok   a 20 kB request: $got" || { echo "FAIL a 20 kB request: got '$got'"; fail=1; }

kill -TERM $spid; wait $spid; src=$?; spid=
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
cat "$dir/server.log"
exit $fail
