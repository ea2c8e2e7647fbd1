#!/usr/bin/env bash
# With a heap too small to keep the screen in memory, the hall of fame and the help
# viewer save it to a temporary file. Every way out while one is up (a quit, the end
# of a headless run, a fatal abort, a closed window) leaves the temporary directory
# as it was found. So does a termination signal to a headless run.
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"

mkdir tmp
echo "not ours" > tmp/keep.txt
before=$(ls -lA --time-style=+ tmp | sort)
runs=0
check() {  # what, expected status, then the command
  local what=$1 want=$2 status=0
  shift 2
  TMPDIR=$work/tmp "$@" > out.txt 2> err.txt || status=$?
  [[ $status == "$want" ]] || fail "$what: exit status $status, not $want ($(tail -2 err.txt))"
  [[ $(ls -lA --time-style=+ tmp | sort) == "$before" ]] || fail "$what left in the temporary directory: $(ls -A tmp)"
  runs=$((runs + 1))
}
# 100,000 bytes: too little for a copy in memory (64,777 + 32,000 spare after the
# game's own), enough for everything else. 60,000: the table itself cannot be had.
printf '5 tap F2\n30 quit\n' > quit.txt
check "quit with the hall of fame up" 0 "$zarvok" --headless --heap 100000 --script quit.txt
printf '5 tap F2\n15 down Ctrl\n16 tap T\n17 up Ctrl\n30 quit\n' > blank.txt
check "quit from the blank screen inside the hall of fame" 0 "$zarvok" --headless --heap 100000 --script blank.txt
printf '5 tap F2\n' > end.txt
check "end of a headless run with the hall of fame up" 0 "$zarvok" --headless --heap 100000 --script end.txt --ticks 40
printf '5 tap F1\n' > help.txt
check "end of a headless run with the help up" 0 "$zarvok" --headless --heap 100000 --script help.txt --ticks 40
check "fatal abort with the hall of fame up" 10 "$zarvok" --headless --heap 60000 --script end.txt --ticks 40
grep -q "clue:'hiscs'" out.txt || fail "the abort was not the table's: $(tail -2 out.txt)"

# The screen file really is made on these runs: seen while the hall of fame is up.
printf '5 tap F2\n' > long.txt
TMPDIR=$work/tmp "$zarvok" --headless --realtime --heap 100000 --script long.txt --ticks 60 > /dev/null 2>&1 &
game=$!
seen=0
for _ in $(seq 60); do (($(ls tmp | wc -l) > 1)) && { seen=1; break; }; sleep 0.05; done
wait $game || fail "the run watched for its screen file failed"
((seen)) || fail "no screen file was ever made: the checks above test nothing"

# A termination signal to a headless run ends it as its end does.
printf '5 tap F2\n' > signal.txt
TMPDIR=$work/tmp "$zarvok" --headless --realtime --heap 100000 --script signal.txt --ticks 2000 > /dev/null 2>&1 &
game=$!
for _ in $(seq 60); do (($(ls tmp | wc -l) > 1)) && break; sleep 0.05; done
kill -TERM $game
status=0
wait $game || status=$?
[[ $status == 0 ]] || fail "a terminated run ended with status $status, not as an orderly quit"
[[ $(ls -lA --time-style=+ tmp | sort) == "$before" ]] || fail "a terminated run left in the temporary directory: $(ls -A tmp)"
runs=$((runs + 1))

# A closed window, when an X server can be had.
if command -v Xvfb > /dev/null; then
  # In the sanitizer build: the window system's libraries keep a few blocks to the end.
  printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
  export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  printf '10 tap F2\n' > window.txt
  cat > session.sh <<'S'
"$@" &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Zarvok$' | head -1)
[[ -n $wid ]] || { kill $pid; exit 3; }
# The hall of fame is up once its screen file is made.
await 10 "the hall of fame's screen file" eval '(($(ls "$TMPDIR" | wc -l) > 1))' || { kill $pid; exit 3; }
xdotool windowclose "$wid"
wait $pid
S
  check "closing the window with the hall of fame up" 0 with_x 120 \
    env SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=none bash session.sh "$zarvok" --data-dir "$work/data" --heap 100000 --replay window.txt
fi
echo "screen_save_files: ok ($runs ways out)"
