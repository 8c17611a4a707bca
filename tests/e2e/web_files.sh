#!/bin/bash
# The room-server's HTTP side: files of the --web folder with their content types, the
# compressed copy beside a file, 404 for what is not there, and nothing outside the
# folder whatever the path says; validators and cache lifetimes. With "tls" the same
# over HTTPS, with a certificate made for the run.
#   web_files.sh ROOM-SERVER WEB-PROBE [tls]
set -u
server="$1"; probe="$2"; tls="${3:-}"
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
printf 'self.x = 1;' >"$site/sw.js"
printf 'hashed' >"$site/game.0123abcd.js"
printf 'plain' >"$site/out.js"
printf 'compressed secret' >"$dir/secret.gz"
ln -s "$dir/secret.gz" "$site/out.js.gz"
touch -d '1 minute' "$dir/secret.gz"

. "$(dirname "$0")/room_server.sh"
tlsargs=()
probetls=()
if [ "$tls" = tls ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/key.pem" -out "$dir/cert.pem" -days 1 \
    -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; exit 1; }
  tlsargs=(--tls-cert "$dir/cert.pem" --tls-key "$dir/key.pem")
  probetls=(--tls)
fi
start_room_server "$server" "$dir" --web "$site" --web-handshake-seconds 2 "${tlsargs[@]}"

fail=0
if [ "$tls" != tls ]; then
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
touch "$site/game.wasm.gz"
fi

# Validators and lifetimes: every file has a strong tag, and a request that holds it is
# answered 304 with no body; the page and the worker script are revalidated, a hashed
# name is kept. A .gz link out of the folder is never what goes out.
get() { "$probe" "${probetls[@]}" get "$port" "$@" 2>&1; }
expect() {  # what | got | want (a pattern)
  if [[ "$2" == $3 ]]; then echo "ok   $1: $2"; else echo "FAIL $1: got '$2', want '$3'"; fail=1; fi
}
gzsize=$(stat -c %s "$site/game.wasm.gz")
expect "/game.wasm" "$(get /game.wasm)" '200 5000|"*"|no-cache|Accept-Encoding|-'
expect "/game.wasm gzip" "$(get /game.wasm 'Accept-Encoding: gzip')" "200 $gzsize|\"*\"|no-cache|Accept-Encoding|gzip"
tag=$(get /game.wasm | cut -d'|' -f2)
gztag=$(get /game.wasm 'Accept-Encoding: gzip' | cut -d'|' -f2)
expect "/game.wasm again" "$(get /game.wasm "If-None-Match: $tag")" "304 0|$tag|no-cache|Accept-Encoding|-"
expect "/game.wasm gzip again" "$(get /game.wasm 'Accept-Encoding: gzip' "If-None-Match: $gztag")" "304 0|$gztag|no-cache|Accept-Encoding|gzip"
expect "/game.wasm, the copy's tag" "$(get /game.wasm "If-None-Match: $gztag")" "200 5000|$tag|*"
expect "/" "$(get /)" '200 34|"*"|no-cache|-|-'
expect "/sw.js" "$(get /sw.js)" '200 11|"*"|no-cache|-|-'
expect "/game.0123abcd.js" "$(get /game.0123abcd.js)" '200 6|"*"|public, max-age=31536000, immutable|-|-'
expect "/game.js?v=7" "$(get '/game.js?v=7')" '200 16|"*"|public, max-age=31536000, immutable|-|-'
expect "/out.js gzip (its .gz leads out)" "$(get /out.js 'Accept-Encoding: gzip')" '200 5|"*"|no-cache|-|-'
expect "/../secret.txt" "$(get /../secret.txt)" '404 10|-|no-cache|-|-'

# A connection that never finishes its first request (or, over TLS, its handshake) is
# cut at the handshake deadline, and counted.
for kind in silent tls-partial; do
  got=$("$probe" hostile "$port" $kind 2>&1)
  expect "$kind" "$got" "$kind: dropped after *"
done

kill -TERM $spid; wait $spid; src=$?; spid=
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
cat "$dir/server.log"
n=$(grep '^web:' "$dir/server.log" | tail -n 1 | grep -o "[0-9]* handshake timeouts" | cut -d' ' -f1)
[ "${n:-0}" -ge 1 ] || { echo "FAIL the unfinished connections were not counted as handshake timeouts"; fail=1; }
exit $fail
