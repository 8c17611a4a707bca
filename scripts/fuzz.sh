#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for a bounded
# time (FUZZ_SECONDS, default 60) from its seed corpus. New inputs go to a scratch folder,
# not into the repository; a crash leaves its input in build-fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DGAME_FUZZ=ON -DGAME_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build-fuzz -R '^fuzz_replay_' --output-on-failure
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  scratch=build-fuzz/fuzz-work/$name
  mkdir -p "$scratch"
  seeds=()
  [ -d fuzz/corpus/$name ] && seeds+=(fuzz/corpus/$name)
  echo "== fuzz $name for ${seconds}s =="
  (cd build-fuzz && "../$target" -max_total_time="$seconds" -artifact_prefix="fuzz-work/$name/" \
     -print_final_stats=1 "../$scratch" "${seeds[@]/#/../}") 2>&1 | tail -20 || status=1
done
exit $status
