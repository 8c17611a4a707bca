# Sourced by the end-to-end and page tests: the real room-server, and the lossy relay in
# front of it, each on a free loopback port that it names in its log once it listens.
#   start_room_server SERVER DIR [OPTION...]   sets spid (its process) and port, or exits 1
#   find_metrics_port DIR                      sets metrics_port (after --metrics-address H:0)
#   start_relay RELAY DIR TO-PORT [OPTION...]  sets rpid and relay_port, or exits 1
#   wait_for_line FILE PATTERN PID             0 once FILE holds PATTERN; 1 if PID ended first
# A loaded machine can take many seconds to start a program: the limit (START_SECONDS,
# default 120) is only there so that a hang fails; a program that died fails at once.
wait_for_line() {
  local file=$1 pattern=$2 pid=$3 until=$((SECONDS + ${START_SECONDS:-120}))
  while [ $SECONDS -le $until ]; do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    # Once it has ended, its log is complete: one more look and no more waiting.
    kill -0 "$pid" 2>/dev/null || { grep -q -- "$pattern" "$file" 2>/dev/null; return; }
    sleep 0.1
  done
  return 1
}

start_room_server() {
  local server=$1 dir=$2
  shift 2
  "$server" --port 0 "$@" >"$dir/server.log" 2>&1 &
  spid=$!
  port=
  wait_for_line "$dir/server.log" "^listening on " "$spid" &&
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/server.log" | head -n 1)
  [ -n "$port" ] || { echo "room-server did not start"; cat "$dir/server.log"; exit 1; }
}

# After start_room_server with --metrics-address HOST:0: sets metrics_port, or exits 1.
find_metrics_port() {
  metrics_port=$(sed -n 's|^metrics at http://[^ ]*:\([0-9]*\)/metrics$|\1|p' "$1/server.log" | head -n 1)
  [ -n "$metrics_port" ] || { echo "room-server names no metrics address"; cat "$1/server.log"; exit 1; }
}

start_relay() {
  local relay=$1 dir=$2 to=$3
  shift 3
  "$relay" --to "127.0.0.1:$to" "$@" >"$dir/relay.log" 2>&1 &
  rpid=$!
  relay_port=
  wait_for_line "$dir/relay.log" "^relaying on " "$rpid" &&
    relay_port=$(sed -n 's/^relaying on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/relay.log" | head -n 1)
  [ -n "$relay_port" ] || { echo "the relay did not start"; cat "$dir/relay.log"; exit 1; }
}

# After both phones have ended (hrc, grc): stops the service (spid) and any relay (rpid),
# shows every log of DIR, and sets fail from the phones' and the service's exit codes.
end_match() {
  local dir=$1 log
  kill -TERM $spid; wait $spid; src=$?; spid=
  if [ -n "$rpid" ]; then kill -TERM $rpid; wait $rpid; rpid=; fi
  for log in host guest server relay; do
    if [ -f "$dir/$log.log" ]; then echo "== $log"; cat "$dir/$log.log"; fi
  done
  fail=0
  [ $hrc -eq 0 ] || { echo "host failed ($hrc)"; fail=1; }
  [ $grc -eq 0 ] || { echo "guest failed ($grc)"; fail=1; }
  [ $src -eq 0 ] || { echo "room-server did not stop cleanly ($src)"; fail=1; }
}
