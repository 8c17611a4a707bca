#!/bin/bash
# A whole battle on a room-server of three workers, one phone over WebSocket and the
# other over ENet; the phones' own output must read as it does against a single worker.
# Twice on three: both phones through the door (the kernel hands each to any worker,
# and the room is placed where its maker came in), and with each phone sent to a
# worker's own port, the host's to worker 1 and the guest's to worker 2, so that the
# guest's join is sent on to the room's worker.
#   workers_match.sh ROOM-SERVER GAME-SIM ASSETS [ws|ws-guest]
# LINK (battle_match.sh's): "ws" (the default) puts the host on WebSocket, "ws-guest"
# the guest, who is then the phone that follows the Redirect over WebSocket.
set -u
server="$1"; sim="$2"; assets="$3"; link="${4:-ws}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
want='UI/EndScreen/Winner/Text.text == "P1 Win!"'
fail=0
runs=("1" "3 door" "3 own")
for run in "${runs[@]}"; do
  set -- $run
  n=$1; name=${run// /-}
  printf '#!/bin/sh\nexec "%s" --workers %s "$@"\n' "$server" "$n" >"$dir/room-server-$n"
  chmod +x "$dir/room-server-$n"
  pin=()
  [ "${2:-}" = own ] && pin=(HOST_WORKER=1 GUEST_WORKER=2)
  if ! env "${pin[@]}" bash "$here/battle_match.sh" "$dir/room-server-$n" "$sim" "$assets" match "$want" "$want" "$link" \
      >"$dir/run-$name.log" 2>&1; then
    cat "$dir/run-$name.log"
    echo "the match on $run failed"
    fail=1
  fi
  # What the phones printed, without the frame counts that vary from run to run.
  for who in host guest; do
    sed -n "/^== $who\$/,/^== /p" "$dir/run-$name.log" | sed '/^== /d; s/ after [0-9]* frames$//' >"$dir/$who-$name.txt"
  done
done
[ $fail -eq 0 ] || exit 1
cat "$dir/run-3-own.log"
log="$dir/run-3-own.log"
grep -qE "^worker 1: room 'e2e duel' created" "$log" || { echo "the room was not made on the host's worker"; fail=1; }
grep -qE "^worker 2: .* sent to worker 1 .* to join 'e2e duel'" "$log" ||
  { echo "the guest was not sent on to the room's worker"; fail=1; }
# The WebSocket phone came in over WebSocket at each worker it reached: the host at one,
# the guest at its own and then at the room's.
ws_peers=1; [ "$link" = ws-guest ] && ws_peers=2
grep -qE "^web: .* $ws_peers WebSocket peers, 0 WebSocket peers dropped" "$log" ||
  { echo "not $ws_peers WebSocket connections as the $link phone went its way"; fail=1; }
# Through the door: the room is on one worker, and both players are in it there.
log="$dir/run-3-door.log"
room=$(sed -n "s/^worker \([0-9]\): room 'e2e duel' created.*/\1/p" "$log" | head -n 1)
[ -n "$room" ] || { echo "no room made through the door"; fail=1; }
grep -qE "^worker $room: peer [0-9]* .*\(actor 2 in 'e2e duel'\) joined" "$log" ||
  { echo "the guest did not join on the room's worker"; fail=1; }
for who in host guest; do
  for run in 3-door 3-own; do
    grep -qF "$want" "$dir/$who-$run.txt" || { echo "the $who's phone output is missing ($run)"; fail=1; }
    diff -u "$dir/$who-1.txt" "$dir/$who-$run.txt" || { echo "the $who's phone saw the match otherwise ($run)"; fail=1; }
  done
done
exit $fail
