#!/bin/bash
# X-Forwarded-For believed only from the proxies named with --trusted-proxy: phones
# sent from loopback addresses as a proxy would send them, against the per-address
# limit (2 here) of the web port and of the service.
#   web_forwarded.sh ROOM-SERVER WEB-PROBE
set -u
server="$1"; probe="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT
mkdir -p "$dir/site"
printf 'x' >"$dir/site/index.html"
. "$here/room_server.sh"

fail=0
expect() {  # WANT FROM N [XFF] -- what
  local want=$1 what=$2; shift 2
  local got
  got=$("$probe" peers "$port" "$@" 2>&1)
  if [ "$got" = "welcomed $want" ]; then echo "ok   $what: $got"; else echo "FAIL $what: '$got', want 'welcomed $want'"; fail=1; fi
}

# The settings file names one proxy network and the command line replaces the list: the
# file's 192.0.2.0/24 is not trusted then. The held phones stay quiet: a long idle limit.
printf '{"maxPeersPerAddress": 2, "trustedProxies": ["192.0.2.0/24"]}\n' >"$dir/settings.json"
start_room_server "$server" "$dir" --web "$dir/site" --workers 1 --settings "$dir/settings.json" --web-idle-seconds 120 \
  --trusted-proxy 127.0.0.1 --trusted-proxy 127.0.0.4 --trusted-proxy 10.0.0.0/8 --metrics-address 127.0.0.1:0
find_metrics_port "$dir"

expect "2 of 3" "one forwarded client holds its share" 127.0.0.1 3 "203.0.113.7"
expect "3 of 3" "three forwarded clients through one proxy" 127.0.0.1 3 "198.51.100.%d"
expect "3 of 3" "trusted hops passed over" 127.0.0.1 3 "192.0.2.1, 198.18.0.%d, 10.0.0.1"
expect "2 of 3" "what the client wrote itself is not believed" 127.0.0.1 3 "198.18.1.%d, 192.0.2.9"
expect "2 of 3" "an IPv6 /64 counts as one" 127.0.0.1 3 "2001:db8:5:5::%d"
expect "2 of 3" "the header from no proxy is ignored" 127.0.0.2 3 "198.51.101.%d"
expect "2 of 3" "no header from a proxy: the proxy's address" 127.0.0.1 3
expect "2 of 3" "a malformed header from a proxy: the proxy's address" 127.0.0.4 3 "unknown"

# The figures are published a few times a second: asked again until they show.
counted() {  # CAUSE
  curl -s --max-time 60 "http://127.0.0.1:$metrics_port/metrics" |
    sed -n "s/^room_service_web_forwarded_errors_total{cause=\"$1\"} \([0-9]*\).*/\1/p"
}
for _ in $(seq 1 300); do
  missing=$(counted missing); malformed=$(counted malformed)
  [ "${missing:-0}" -ge 3 ] && [ "${malformed:-0}" -ge 3 ] && break
  sleep 0.2
done
[ "${missing:-0}" -ge 3 ] && [ "${malformed:-0}" -ge 3 ] && echo "ok   counted: $missing missing, $malformed malformed" ||
  { echo "FAIL counted: '${missing:-}' missing, '${malformed:-}' malformed, want 3 each"; fail=1; }
kill -TERM $spid; wait $spid || { echo "FAIL room-server did not stop cleanly"; fail=1; }
spid=
[ $fail -eq 0 ] || cat "$dir/server.log"

# Without --trusted-proxy every header is ignored. (A log of its own: nothing of the
# first server's may be read as this one's.)
mkdir "$dir/plain"
start_room_server "$server" "$dir/plain" --web "$dir/site" --workers 1 --max-peers-per-address 2 --web-idle-seconds 120
expect "2 of 3" "no proxy trusted: forwarded clients are one address" 127.0.0.1 3 "198.51.100.%d"
kill -TERM $spid; wait $spid || { echo "FAIL room-server did not stop cleanly"; fail=1; }
spid=

# A proxy that is no address is refused at the start.
if "$server" --port 0 --web "$dir/site" --trusted-proxy nginx.lan >"$dir/bad.log" 2>&1; then
  echo "FAIL --trusted-proxy nginx.lan was taken"; fail=1
else
  grep -q "trusted-proxy" "$dir/bad.log" && echo "ok   --trusted-proxy nginx.lan refused: $(cat "$dir/bad.log")" ||
    { echo "FAIL no reason given: $(cat "$dir/bad.log")"; fail=1; }
fi
[ $fail -eq 0 ] || cat "$dir/plain/server.log"
exit $fail
