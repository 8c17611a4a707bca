#!/bin/bash
# The reverse proxy of docs/deploy.md in front of the room-server: Debian's nginx on a
# loopback port serves the page from the room-server and carries WebSocket phones to it.
# A whole battle between two game-sim phones over ws:// through nginx. Skipped (77) where
# nginx is not installed.
#   nginx_battle.sh ROOM-SERVER GAME-SIM WEB-PROBE ASSETS
set -u
server="$1"; sim="$2"; probe="$3"; assets="$4"
here=$(cd "$(dirname "$0")" && pwd)
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is not installed (scripts/deps.sh installs it): skipped"; exit 77; }
dir=$(mktemp -d)
spid=; npid=
trap '[ -n "$npid" ] && kill $npid 2>/dev/null; [ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT

. "$here/room_server.sh"
mkdir "$dir/site"
printf '<!doctype html><title>game</title>' >"$dir/site/index.html"
# One worker: a phone sent on to another worker would go to that worker's own port,
# past the proxy. nginx is the trusted proxy: the per-address limit counts the phones
# it names.
start_room_server "$server" "$dir" --web "$dir/site" --workers 1 --trusted-proxy 127.0.0.1 \
  --max-peers-per-address 4 --web-idle-seconds 120

# The server block of docs/deploy.md (without TLS), around it only what running nginx
# from a scratch folder needs.
write_conf() {  # PORT
  mkdir -p "$dir/nginx/tmp"
  local user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
  cat >"$dir/nginx/nginx.conf" <<CONF
$user
daemon off;
worker_processes 1;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log notice;
events { worker_connections 256; }
http {
  access_log $dir/nginx/access.log;
  client_body_temp_path $dir/nginx/tmp/body;
  proxy_temp_path $dir/nginx/tmp/proxy;
  fastcgi_temp_path $dir/nginx/tmp/fastcgi;
  uwsgi_temp_path $dir/nginx/tmp/uwsgi;
  scgi_temp_path $dir/nginx/tmp/scgi;

  map \$http_upgrade \$connection_upgrade { default upgrade; '' close; }
  limit_conn_zone \$binary_remote_addr zone=game_per_address:10m;
  upstream room_server { server 127.0.0.1:$port; }
  server {
    listen 127.0.0.1:$1;
    location / {
      proxy_pass http://room_server;
      proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$remote_addr;
    }
    location = /ws {
      proxy_pass http://room_server;
      proxy_http_version 1.1;
      proxy_set_header Upgrade \$http_upgrade;
      proxy_set_header Connection \$connection_upgrade;
      proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_read_timeout 1h;
      proxy_send_timeout 1h;
      proxy_buffering off;
      limit_conn game_per_address 32;
    }
  }
}
CONF
}
# nginx cannot be given port 0: a free port is asked for, and another is tried if some
# other program took it in between.
nport=
for _ in 1 2 3 4 5; do
  p=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  write_conf "$p"
  "$nginx" -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" >"$dir/nginx/stderr.log" 2>&1 &
  npid=$!
  if wait_for_line "$dir/nginx/error.log" "start worker process" "$npid"; then nport=$p; break; fi
  wait $npid 2>/dev/null; npid=
  grep -q "in use" "$dir/nginx/error.log" "$dir/nginx/stderr.log" 2>/dev/null || break
done
[ -n "$nport" ] || { echo "nginx did not start"; cat "$dir/nginx/stderr.log" "$dir/nginx/error.log" 2>/dev/null; exit 1; }

fail=0
# The page through the proxy, as the phones' browsers would get it.
got=$("$probe" http "$nport" / 2>&1)
[ "$got" = "200 text/html; charset=utf-8 34" ] && echo "ok   the page through nginx: $got" ||
  { echo "FAIL the page through nginx: got '$got'"; fail=1; }

# Phones at two addresses through nginx, each held while the next comes: each address
# has its own share of 4 (counted as one address, nginx's, they would share 4).
got=$("$probe" peers "$nport" 127.0.0.2,127.0.0.3 10 2>&1)
[ "$got" = "welcomed 8 of 10" ] && echo "ok   two addresses through nginx, 4 each: $got" ||
  { echo "FAIL two addresses through nginx, 4 each: got '$got', want 'welcomed 8 of 10'"; fail=1; }

for who in host guest; do
  cp -r "$assets" "$dir/$who"
  sed -i "s|\"host\": *\"[^\"]*\"|\"host\": \"ws://127.0.0.1:$nport/ws\"|; s/\"port\": *[0-9]*/\"port\": $nport/" \
    "$dir/$who/settings/network.json"
done
timeout 110 "$sim" --assets "$dir/host" --seed 11 "$here/battle/match_host.sim" >"$dir/host.log" 2>&1 &
hpid=$!
timeout 110 "$sim" --assets "$dir/guest" --seed 22 "$here/battle/match_guest.sim" >"$dir/guest.log" 2>&1 &
gpid=$!
wait $hpid; hrc=$?
wait $gpid; grc=$?
kill -TERM $npid; wait $npid 2>/dev/null; npid=
kill -TERM $spid; wait $spid; src=$?; spid=

[ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
[ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
for who in host guest; do
  grep -qF 'UI/EndScreen/Winner/Text.text == "P1 Win!"' "$dir/$who.log" || { echo "$who never showed the winner"; fail=1; }
done
n=$(grep -c '"GET /ws HTTP/1.1" 101' "$dir/nginx/access.log")
[ "$n" -ge 2 ] && echo "ok   $n WebSocket upgrades through nginx" || { echo "FAIL $n WebSocket upgrades through nginx, want 2"; fail=1; }
if [ $fail -ne 0 ]; then
  for f in host.log guest.log server.log nginx/error.log nginx/access.log; do echo "== $f"; cat "$dir/$f"; done
fi
exit $fail
