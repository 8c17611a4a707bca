#!/bin/bash
# A whole battle on a room-server of three workers: the host's phone over WebSocket, the
# guest's over ENet, both arriving at worker 0 and sent on to the worker the room is
# placed on. The phones' own output must read as it does against a single worker.
#   workers_match.sh ROOM-SERVER GAME-SIM ASSETS
set -u
server="$1"; sim="$2"; assets="$3"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
want='UI/EndScreen/Winner/Text.text == "P1 Win!"'
fail=0
for n in 1 3; do
  printf '#!/bin/sh\nexec "%s" --workers %s "$@"\n' "$server" "$n" >"$dir/room-server-$n"
  chmod +x "$dir/room-server-$n"
  if ! bash "$here/battle_match.sh" "$dir/room-server-$n" "$sim" "$assets" match "$want" "$want" ws >"$dir/run$n.log" 2>&1; then
    cat "$dir/run$n.log"
    echo "the match on $n worker(s) failed"
    fail=1
  fi
  # What the phones printed, without the frame counts that vary from run to run.
  for who in host guest; do
    sed -n "/^== $who\$/,/^== /p" "$dir/run$n.log" | sed '/^== /d; s/ after [0-9]* frames$//' >"$dir/$who$n.txt"
  done
done
[ $fail -eq 0 ] || exit 1
cat "$dir/run3.log"
grep -qE "^worker [12]: room 'e2e duel' created" "$dir/run3.log" || { echo "the room was not placed off worker 0"; fail=1; }
grep -qE "^worker 0: .* sent to worker [12] .* to join 'e2e duel'" "$dir/run3.log" ||
  { echo "the guest was not sent on to the room's worker"; fail=1; }
for who in host guest; do
  grep -qF "$want" "$dir/${who}3.txt" || { echo "the $who's phone output is missing"; fail=1; }
  diff -u "$dir/${who}1.txt" "$dir/${who}3.txt" || { echo "the $who's phone saw the match otherwise on three workers"; fail=1; }
done
exit $fail
