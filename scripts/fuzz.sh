#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time (FUZZ_SECONDS, default 60) from its seed
# corpus. The targets come from a clang build with -DGAME_FUZZ=ON (build-fuzz/ unless a
# folder is given; built here when that folder has none). New inputs go to a scratch
# folder inside the build, never into the repository; a crash leaves its input there and
# fails the run. FUZZ_TARGETS="scene sim_script" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ bash scripts/build.sh "$dir" -DGAME_FUZZ=ON -DGAME_SANITIZE=ON \
    -DGAME_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# One input that runs this long is a hang, not a slow case; without a limit libFuzzer
# waits twenty minutes on it.
timeout=${FUZZ_TIMEOUT:-25}
status=0
found=0
# Each target is one thread: as many run at once as there are cores (FUZZ_JOBS).
jobs=${FUZZ_JOBS:-$(nproc)}
names=()
pids=()
report() {  # NAME PID: waits for that target and prints how it went
  local name=$1 work=$dir/fuzz-work/$1
  if ! wait "$2"; then
    status=1
    echo "!! $name failed; its input is in $work/ (keep it in fuzz/crashes/$name/ once fixed)"
  fi
  echo "== fuzz $name: last lines =="
  tail -n 12 "$work/log"
}
for target in "$dir"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=${target##*/fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  found=$((found + 1))
  work=$dir/fuzz-work/$name
  mkdir -p "$work/corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("$PWD/fuzz/corpus/$name")
  # A target's dictionary (fuzz/NAME.dict) holds the words its format is made of.
  [ -f "fuzz/$name.dict" ] && seeds=("-dict=$PWD/fuzz/$name.dict" "${seeds[@]}")
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    report "${names[0]}" "${pids[0]}"
    names=("${names[@]:1}")
    pids=("${pids[@]:1}")
  fi
  echo "== fuzz $name for ${seconds}s =="
  "$target" -max_total_time="$seconds" -timeout="$timeout" -artifact_prefix="$work/" \
    -print_final_stats=1 "$work/corpus" "${seeds[@]}" > "$work/log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
for i in "${!pids[@]}"; do report "${names[$i]}" "${pids[$i]}"; done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets in $dir/fuzz (configured with -DGAME_FUZZ=ON?)" >&2
  exit 1
fi
exit $status
