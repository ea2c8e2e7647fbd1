#!/usr/bin/env bash
# Peak memory of a headless run does not grow with its script: a million-line
# script, played whole in 10,000 ticks, and a run without --wav both stay
# within 16 MB of resident memory.
source "$(dirname "$0")/../scenario_lib.sh"

# The sanitizers' shadow memory and freed-block quarantine dwarf the program's own
# memory: the figure belongs to the plain build, where this runs.
if [[ ${ZARVOK_SANITIZED:-0} == 1 ]]; then
  echo "skipped: peak memory is measured in the build without sanitizers"
  exit 77
fi

python3 - <<'PY' > script.txt
for i in range(1000000):
    print("%d mouse %d %d" % (100 + i // 100, i % 320, i % 200))
PY
peak_kb() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
status = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL)
if status != 0:
    sys.exit("exit status %d" % status)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}
long=$(peak_kb "$zarvok" --headless --script script.txt --ticks 10100) || fail "the long script's run failed"
plain=$(peak_kb "$zarvok" --headless --ticks 10000) || fail "the run without a script failed"
echo "peak resident memory: ${long} KB with the million-line script, ${plain} KB without a script"
(( long <= 16384 )) || fail "the million-line script's run took ${long} KB"
(( plain <= 16384 )) || fail "the run without --wav took ${plain} KB"
echo "flat_memory: ok"
