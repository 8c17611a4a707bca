#!/bin/bash
# The room-server's figures: Prometheus text at GET /metrics on --metrics-address (and not
# on the public port) that follows a WebSocket phone's traffic, and the summary line in
# its log every --stats-seconds.
#   metrics.sh ROOM-SERVER WEB-PROBE
set -u
server="$1"; probe="$2"
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT
mkdir -p "$dir/site"
printf 'x' >"$dir/site/index.html"

. "$(dirname "$0")/room_server.sh"
start_room_server "$server" "$dir" --web "$dir/site" --stats-seconds 1 --metrics-address 127.0.0.1:0
find_metrics_port "$dir"

fail=0
"$probe" metrics "$port" "$metrics_port" || fail=1
# Not on the public port: a phone learns nothing of the service's load.
got=$("$probe" http "$port" /metrics 2>&1)
case "$got" in 404*) echo "ok   no /metrics on the public port: $got" ;;
  *) echo "FAIL /metrics on the public port: $got"; fail=1 ;; esac
# The metrics door serves only that.
got=$("$probe" http "$metrics_port" /index.html 2>&1)
case "$got" in 404*) echo "ok   the metrics address serves no files: $got" ;;
  *) echo "FAIL the metrics address served /index.html: $got"; fail=1 ;; esac
wait_for_line "$dir/server.log" '^stats: .* messages in/s' "$spid"
line=$(grep -m1 '^stats: ' "$dir/server.log")
if [ -n "$line" ]; then echo "ok   summary line: $line"; else echo "FAIL no summary line in the log"; fail=1; fi
case "$line" in *"refused "*"web "*) ;; *) echo "FAIL the summary line lacks refusals or the web side"; fail=1 ;; esac

kill -TERM $spid; wait $spid; src=$?; spid=
[ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
[ $fail -eq 0 ] || cat "$dir/server.log"
exit $fail
