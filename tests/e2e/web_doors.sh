#!/bin/bash
# The web port's doors against hostile clients on loopback, each bounded in count and
# time: one address's unfinished requests leave the others served; a ping flood is cut;
# a peer whose link dies is dropped within the idle limit and the other phone hears that
# it left, keeping its place; out of descriptors, the port takes connections again once
# some are free. With "tls" the same doors on the TLS port.
#   web_doors.sh ROOM-SERVER WEB-PROBE [tls]
set -u
server="$1"; probe="$2"; tls="${3:-}"
dir=$(mktemp -d)
spid=
hpid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; [ -n "$hpid" ] && kill $hpid 2>/dev/null; rm -rf "$dir"' EXIT

mkdir "$dir/site"
printf '<!doctype html>' >"$dir/site/index.html"
args=(--web "$dir/site" --workers 1 --max-peers 64 --max-peers-per-address 8 --web-handshake-seconds 30
      --web-idle-seconds 2)
if [ "$tls" = tls ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/key.pem" -out "$dir/cert.pem" -days 1 \
    -subj /CN=localhost >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log"; exit 1; }
  args+=(--tls-cert "$dir/cert.pem" --tls-key "$dir/key.pem")
fi
. "$(dirname "$0")/room_server.sh"
start_room_server "$server" "$dir" "${args[@]}"

fail=0
check() {  # what | command...
  local what="$1"; shift
  local out
  out=$("$@" 2>&1); local rc=$?
  if [ $rc -eq 0 ]; then echo "ok   $what: $out"; else echo "FAIL $what ($rc): $out"; fail=1; fi
}

# 100 connections from 127.0.0.1 dribbling their headers, more than the whole port
# takes; another address's page loads go on being served.
probetls=()
[ "$tls" = tls ] && probetls=(--tls)
check "slowloris from one address" timeout 60 "$probe" "${probetls[@]}" slowloris "$port" 100 5
# The probe's WebSocket peers speak plain ws://; on the TLS port they go through a relay
# that adds the TLS leg.
wsport=$port
rpid=
if [ "$tls" = tls ]; then
  "$probe" tls-relay "$port" >"$dir/relay.log" 2>&1 &
  rpid=$!
  wait_for_line "$dir/relay.log" "^relaying on " "$rpid"
  wsport=$(sed -n 's/^relaying on 127.0.0.1:\([0-9]*\).*/\1/p' "$dir/relay.log")
fi
check "a ping flood is cut" sh -c "timeout 60 '$probe' pingflood $wsport 10 | grep -q ', dropped' && echo dropped"
check "a dead link" sh -c "timeout 60 '$probe' lost-link $wsport"
# Readers that never read while calls pour in: each is dropped, as too slow once its
# queue is full or as a dead link once it has not answered a ping, whichever comes first.
# (Plain only: through the relay a reset from the server waits behind the relay's own
# blocked write, so the readers could not tell; the session code is the same.)
[ "$tls" = tls ] || check "slow readers" sh -c "timeout 90 '$probe' slowread $wsport 7 3"
[ -n "$rpid" ] && { kill $rpid; wait $rpid 2>/dev/null; }

# Out of descriptors: the port pauses, and serves again once they are back.
prlimit --pid $spid --nofile=40:40
python3 - "$port" <<'PY' &
import socket, sys, time
ss = []
for i in range(80):
    s = socket.socket(); s.setblocking(False)
    s.bind(("127.0.0.%d" % (10 + i // 8), 0))  # each address within its share
    try: s.connect(("127.0.0.1", int(sys.argv[1])))
    except BlockingIOError: pass
    ss.append(s)
time.sleep(3)
PY
hpid=$!
for _ in $(seq 300); do grep -q "out of file descriptors" "$dir/server.log" && break; sleep 0.1; done
grep -q "out of file descriptors" "$dir/server.log" && echo "ok   the port paused out of descriptors" || { echo "FAIL no pause out of descriptors"; fail=1; }
wait $hpid; hpid=
prlimit --pid $spid --nofile=4096:4096
served=
for _ in $(seq 60); do
  served=$("$probe" "${probetls[@]}" get "$port" / 2>&1) && break
  sleep 0.5
done
[[ "$served" == "200 "* ]] && echo "ok   served again: $served" || { echo "FAIL not served again: $served"; fail=1; }

kill -TERM $spid; wait $spid; src=$?; spid=
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
grep -v "connected\|greeted\|handshake time\|bad request" "$dir/server.log"
exit $fail
