#!/usr/bin/env bash
# Runs each line of bad_lines.txt through game-sim (the program given first) and checks
# that the run ends with exit code 2 and a message naming the line, never with an abort.
sim=$1
status=0
tab=$(printf '\t')
while IFS="$tab" read -r line want; do
  case $line in '' | '#'*) continue ;; esac
  out=$(printf 'scene-file tests/sim/basics.json\n%b\n' "$line" | "$sim" -q - 2>&1 >/dev/null)
  code=$?
  # The message starts with the line's place and says what was wrong somewhere after it.
  if [ "$code" -ne 2 ] || [ "${out#stdin:2: }" = "$out" ] || [[ "$out" != *"$want"* ]]; then
    echo "FAIL: '$line': exit $code, said: $out"
    status=1
  fi
done < tests/sim/bad_lines.txt
exit $status
