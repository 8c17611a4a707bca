#!/bin/bash
# The battle workload against room-server and the two raw relays, one after another on
# the same pinned cores, for each player count; one table row per server and count.
#
#   bench/sweep.sh [BUILD_DIR] [PLAYERS...]
# Environment: SERVER_CPUS (taskset list for the server, default 14), CLIENT_CPUS (for
# room-load, default 0-13), SECONDS_EACH (measured seconds, default 15), PROCS (client
# processes, default 8), SERVER_ARGS (more room-server options, e.g. "--workers 2").
set -u
build=${1:-build}; shift || true
players=${*:-1000 2000 4000}
server_cpus=${SERVER_CPUS:-14}
client_cpus=${CLIENT_CPUS:-0-13}
seconds=${SECONDS_EACH:-15}
procs=${PROCS:-8}
port=$((47000 + RANDOM % 2000))
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
. "$(dirname "$0")/../tests/e2e/room_server.sh"

run() {  # NAME PLAYERS DRIVER-FLAGS -- SERVER COMMAND...
  local name=$1 n=$2 flags=$3; shift 4
  taskset -c "$server_cpus" "$@" >"$log/server.log" 2>&1 &
  local spid=$!
  wait_for_line "$log/server.log" "listening on" "$spid" || { echo "$name did not start"; cat "$log/server.log"; }
  local load; load=$(cut -d' ' -f1-3 /proc/loadavg)
  taskset -c "$client_cpus" "$build/bench/room-load" --port "$port" --players "$n" --seconds "$seconds" \
    --procs "$procs" --server-pid "$spid" $flags >"$log/load.log" 2>&1
  local rc=$?
  kill -TERM "$spid"; wait "$spid" 2>/dev/null
  local cpu us last
  cpu=$(sed -n 's/^server: cpu \([0-9.]*\)%.*/\1/p' "$log/load.log")
  us=$(sed -n 's/.*, \([0-9.]*\) us per delivered message.*/\1/p' "$log/load.log")
  last=$(tail -1 "$log/load.log")
  printf '%-13s %6s  cpu %6s%%  %7s us/msg  load %s  | %s%s\n' "$name" "$n" "${cpu:--}" "${us:--}" "$load" "$last" \
    "$([ $rc -ne 0 ] && echo '  (players lost)')"
  port=$((port + 8))  # past the ports of the workers before
}

echo "server cores: $server_cpus, client cores: $client_cpus, $procs client processes, $seconds s each"
# One worker unless told: the default is one per core of the machine, not of the cores
# the server is pinned to.
server_args=${SERVER_ARGS:-}
[[ "$server_args" == *--workers* ]] || server_args="--workers 1 $server_args"
for n in $players; do
  run room-server "$n" "" -- "$build/apps/room-server/room-server" --port "$port" --max-peers 4095 \
    --max-peers-per-address 0 $server_args
  run raw-batched "$n" "--raw" -- "$build/bench/raw-relay" --port "$port" --mode batched
  run raw-textbook "$n" "--raw" -- "$build/bench/raw-relay" --port "$port" --mode textbook
done
