#!/usr/bin/env bash
# Twenty SIGKILLs at random moments of a headless game that enters a name and saves on a
# slowed disk (every sync 60 ms): each leaves the old table or the new one, byte for byte, and
# after the next start no temporary file is left beside it. The run left alone syncs each
# save's file and then its directory. Prints the tally and the time.
source "$(dirname "$0")/../scenario_lib.sh"
command -v cc > /dev/null || { echo "skipped: no C compiler for the slow-disk shim"; exit 77; }
cc -shared -fPIC -O2 -o slow_fsync.so "$src/tests/slow_fsync.c" -ldl
[[ ${ZARVOK_SANITIZED:-0} == 1 ]] && export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
t_start=$(date +%s%N)

python3 -m scenario_hisc old.dat
printf '5 tap Enter\n20 hold F10 3\n80 tap Space\n100 type Killed\n140 tap Enter\n170 tap Esc\n190 tap Esc\n200 quit\n' > play.txt
echo "1 quit" > quit.txt
export SLOW_FSYNC_MS=60
# The game in the current directory, as this process (so a kill of it reaches the game).
game() { LD_PRELOAD="$work/slow_fsync.so" exec "$zarvok" --headless --script ../play.txt --ticks 220 > /dev/null 2>> err.txt; }

# The whole run once: the new table, and how long the run lasts.
mkdir whole && cp old.dat whole/zvkhis.dat
t0=$(date +%s%N)
(cd whole && SLOW_FSYNC_MARK="$work/whole.syncs" game) || { cat whole/err.txt; fail "the unkilled run failed"; }
run_ms=$(( ($(date +%s%N) - t0) / 1000000 ))
# Each save syncs its file, then (after the rename) the directory, so a power cut keeps the name.
dir=$(cd whole && pwd -P)
syncs=$(sed "s|^$dir/\.zvkhis\.dat\.[0-9a-z]*\$|file|; s|^$dir\$|directory|" "$work/whole.syncs" | tr '\n' ' ')
[[ $syncs == "file directory file directory " ]] || fail "the saves synced: $syncs"
cp whole/zvkhis.dat new.dat
cmp -s old.dat new.dat && fail "the unkilled run saved nothing"

old=0 new=0 cleaned=0
RANDOM=25
for round in $(seq 20); do
  d=round$round
  mkdir "$d" && cp old.dat "$d/zvkhis.dat"
  delay_ms=$(( RANDOM % (run_ms + 1) ))
  (cd "$d" && game) & pid=$!
  sleep "$(( delay_ms / 1000 )).$(printf '%03d' $(( delay_ms % 1000 )))"
  kill -KILL $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  if cmp -s old.dat "$d/zvkhis.dat"; then old=$((old + 1))
  elif cmp -s new.dat "$d/zvkhis.dat"; then new=$((new + 1))
  else fail "round $round (kill at $delay_ms ms): the file is neither the old table nor the new"; fi
  ls -A "$d" | grep -q '^\.zvkhis' && cleaned=$((cleaned + 1))
  (cd "$d" && "$zarvok" --headless --script ../quit.txt > /dev/null 2>&1) || fail "round $round: the next start failed"
  ls -A "$d" | grep -q '^\.zvkhis' && fail "round $round: after the next start: $(ls -A "$d")"
done
(( old > 0 && new > 0 )) || fail "the kills all fell on one side of the saves ($old old, $new new)"
echo "20 kills over a ${run_ms} ms run: $old left the old table, $new the new; $cleaned left a temporary file, which the next start removed; $(( ($(date +%s%N) - t_start) / 1000000 )) ms in all"
echo "hisc_kill_campaign: ok"
