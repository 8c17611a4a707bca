# Sourced by the end-to-end scripts: starts the real room-server on a free loopback port.
#   start_room_server SERVER DIR [OPTION...]   sets spid (its process) and port, or exits 1
start_room_server() {
  "$1" --port 0 "${@:3}" >"$2/server.log" 2>&1 &
  spid=$!
  for _ in $(seq 50); do
    grep -q "listening on" "$2/server.log" && break
    sleep 0.1
  done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$2/server.log")
  [ -n "$port" ] || { echo "room-server did not start"; cat "$2/server.log"; exit 1; }
}
