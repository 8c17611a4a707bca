#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time (FUZZ_SECONDS, default 60) from its seed
# corpus. The targets come from a clang build with -DGAME_FUZZ=ON (build-fuzz/ unless a
# folder is given; built here when that folder has none). New inputs go to a scratch
# folder inside the build, never into the repository; a crash leaves its input there and
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ bash scripts/build.sh "$dir" -DGAME_FUZZ=ON -DGAME_SANITIZE=ON \
    -DGAME_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
status=0
for target in "$dir"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  work=$dir/fuzz-work/$name
  mkdir -p "$work/corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("$PWD/fuzz/corpus/$name")
  echo "== fuzz $name for ${seconds}s =="
  if ! "$target" -max_total_time="$seconds" -artifact_prefix="$work/" -print_final_stats=1 \
       "$work/corpus" "${seeds[@]}" > "$work/log" 2>&1; then
    status=1
  fi
  tail -n 12 "$work/log"
done
exit $status
