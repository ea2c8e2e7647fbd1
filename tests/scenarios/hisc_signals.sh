#!/usr/bin/env bash
# The desktop (no window: SDL's dummy drivers) saves a new entry on a slowed disk, and a signal
# comes while the save is still being synced: hang-up, quit, termination and interrupt each
# end the game in order after the save, with status 0, the new table and no temporary file.
# On a disk that does not finish at all, a hang-up ends the game within the bound, the old
# table whole, saying which file it ends without; the next start removes the temporary file.
source "$(dirname "$0")/../scenario_lib.sh"
command -v cc > /dev/null || { echo "skipped: no C compiler for the slow-disk shim"; exit 77; }
cc -shared -fPIC -O2 -o slow_fsync.so "$src/tests/slow_fsync.c" -ldl
[[ ${ZARVOK_SANITIZED:-0} == 1 ]] && export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

python3 -m scenario_hisc old.dat
cat > play.txt <<'S'
5 tap Enter
20 hold F10 3
80 tap Space
100 type Signalled
140 tap Enter
170 tap Esc
190 tap Esc
2000 quit
S

# run NAME SIGNAL SYNC_MS: starts the game in directory NAME, sends SIGNAL once the score
# file's new copy is being synced, and writes "status seconds" to NAME/result.
run() {
  local dir=$1 sig=$2 ms=$3
  mkdir "$dir"
  cp old.dat "$dir/zvkhis.dat"
  touch -d '+1 day' "$dir/readme.zvk"   # newer than the shipped help text: no copy at start
  (
    cd "$dir"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD="$work/slow_fsync.so" SLOW_FSYNC_MS=$ms \
      SLOW_FSYNC_MARK="$work/$dir.mark" "$zarvok" --replay ../play.txt --data-dir . > out.txt 2> err.txt &
    pid=$!
    for _ in $(seq 400); do grep -q '/\.zvkhis\.dat\.' "$work/$dir.mark" 2> /dev/null && break; sleep 0.05; done
    grep -q '/\.zvkhis\.dat\.' "$work/$dir.mark" || { kill -KILL $pid; echo "no save seen" > result; exit; }
    t0=$(date +%s%N)
    kill -"$sig" $pid
    status=0
    wait $pid || status=$?
    echo "$status $(( ($(date +%s%N) - t0) / 1000000 ))" > result
  ) &
}
for sig in HUP QUIT TERM INT; do run "$sig" "$sig" 500; done
run hung HUP 60000
wait

for sig in HUP QUIT TERM INT; do
  read -r status ms < "$sig/result" && [[ $ms =~ ^[0-9]+$ ]] || fail "$sig: $(cat "$sig/result")"
  [[ $status == 0 ]] || { cat "$sig/err.txt"; fail "SIG$sig during the save: exit status $status"; }
  cmp -s old.dat "$sig/zvkhis.dat" && fail "SIG$sig during the save: the old table is still there"
  python3 - "$sig/zvkhis.dat" <<'PY' || fail "SIG$sig: the new entry is not in the file"
import sys
from scenario_hisc import unscramble
d = open(sys.argv[1], "rb").read()
sys.exit(0 if len(d) == 20016 and any(unscramble(d[8 + 200 * i:208 + 200 * i])[10:20] == b"Signalled\0" for i in range(100)) else 1)
PY
  ls -A "$sig" | grep -q '^\.zvkhis' && fail "SIG$sig: temporary files left: $(ls -A "$sig")"
  echo "SIG$sig: waited $ms ms for the save, new table, no temporary file"
done

read -r status ms < hung/result && [[ $ms =~ ^[0-9]+$ ]] || fail "hung: $(cat hung/result)"
(( ms < 10000 )) || fail "a save that never ends held the hang-up for $ms ms"
cmp -s old.dat hung/zvkhis.dat || fail "a save that never ends: the old table is not whole"
grep -q "still not on disk" hung/err.txt || { cat hung/err.txt; fail "a save that never ends: nothing said"; }
ls -A hung | grep -q '^\.zvkhis' || fail "a save that never ends left no temporary file to clean up"
echo "1 quit" > quit.txt
(cd hung && "$zarvok" --headless --script ../quit.txt > /dev/null 2>&1) || fail "the next start failed"
ls -A hung | grep -q '^\.zvkhis' && fail "the next start left: $(ls -A hung)"
echo "a save that never ends: status $status after $ms ms, old table whole; the next start removed its file"
echo "hisc_signals: ok"
