#!/usr/bin/env bash
# Start-up and quit through Esc: the debug trace's start-up lines and guard report, and
# two identical runs giving identical trace, dump and sound.
source "$(dirname "$0")/../scenario_lib.sh"

cat > script.txt <<'S'
# quit from whichever loop reads Esc first
10 dump run.dump
20 tap Esc
S

for run in 1 2; do
  mkdir "run$run"
  (cd "run$run" && _DEBUG=5,trace.txt "$zarvok" --headless --script ../script.txt --wav sound.wav \
     > stdout.txt 2> stderr.txt) || fail "run $run exited with status $?"
done

trace=run1/trace.txt
[[ -f $trace ]] || fail "no trace file"
grep -q 'ZVK.EXE' "$trace" || fail "trace lacks ZVK.EXE"
grep -q 'NUMWAVES = 16' "$trace" || fail "trace lacks NUMWAVES = 16"
grep -Eq 'free memory after initonce: [0-9]+' "$trace" || fail "trace lacks the free memory line"
printf '\rGuard: checked\n' > expected_tail
tail -c 16 "$trace" | cmp -s - expected_tail || { tail -c 40 "$trace" | od -c; fail "trace does not end with the guard report"; }

for f in trace.txt run.dump sound.wav; do
  [[ -s run1/$f ]] || fail "run 1 wrote no $f"
  cmp -s "run1/$f" "run2/$f" || fail "$f differs between two identical runs"
done
echo "startup_trace: ok"
