#!/usr/bin/env bash
# CI: builds the libFuzzer targets with clang, replays every input that ever
# crashed one (fuzz/regressions/TARGET), then fuzzes each target for a bounded
# time from its seed corpus (fuzz/corpus/TARGET). A new crash input is copied into
# fuzz/regressions/TARGET, to be committed with its fix, and fails the stage.
# ZVK_FUZZ_SECONDS sets the time per target (default 60); the targets run side
# by side, as many at once as there are cores, so the stage takes about
# ceil(targets / cores) times that.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run fuzz
seconds=${ZVK_FUZZ_SECONDS:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZARVOK_FUZZ=ON -DZARVOK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target hisc_fuzz filevue_fuzz script_fuzz settings_fuzz

# One target: its known crash inputs, then the bounded run.
fuzz_target() {
  local target=$1 status=0 known=() runs speed
  local fuzzer=$build/fuzz/${target}_fuzz
  local regressions=fuzz/regressions/$target
  mapfile -t known < <(find "$regressions" -type f ! -name README.md 2>/dev/null | sort)
  if ((${#known[@]} > 0)); then
    "$fuzzer" -runs=1 "${known[@]}" > "$build/$target-regressions.log" 2>&1 ||
      { cat "$build/$target-regressions.log"; echo "FAIL: $target: a known crash input crashes again"; status=1; }
  fi
  local work=$build/corpus-$target artifacts=$build/crashes-$target/
  rm -rf "$work" "$artifacts"
  mkdir -p "$work" "$artifacts"
  local log=$build/$target-fuzz.log
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
    tail -40 "$log"
    mkdir -p "$regressions"
    cp "$artifacts"* "$regressions/" 2>/dev/null || true
    echo "FAIL: $target: crash input kept in $regressions"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz $target: ${runs:-?} executions, ${speed:-?} per second, ${#known[@]} known crash inputs replayed"
  return $status
}

status=0
targets=(hisc filevue script settings)
jobs=$(nproc)
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  { fuzz_target "$target" && echo 0 || echo 1; } > "$build/$target.report" 2>&1 &
done
wait
for target in "${targets[@]}"; do
  head -n -1 "$build/$target.report"
  [[ $(tail -1 "$build/$target.report") == 0 ]] || status=1
done
exit $status
