#!/usr/bin/env bash
# No process of the DOS shell outlives the game. A shell that ignores hang-ups and
# termination signals, with a child of the same kind, is gone within two seconds of
# the game ending while the shell is up; and what a shell leaves running when it
# exits is gone within two seconds of the return from F9, while play goes on.
source "$(dirname "$0")/../scenario_lib.sh"

# Gone: no such process, or only a zombie waiting for its parent.
gone() { [[ ! -e /proc/$1 ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]; }
# Waits up to 2 s for every pid in the files given; fails naming the survivors.
all_gone_within_2s() {
  local deadline=$((SECONDS + 2)) pid left
  while :; do
    left=()
    for f in "$@"; do pid=$(cat "$f"); gone "$pid" || left+=("$pid"); done
    ((${#left[@]} == 0)) && return 0
    ((SECONDS >= deadline)) && { ps -o pid,pgid,sid,stat,args -p "${left[*]}" || true; return 1; }
    sleep 0.05
  done
}

# 1. The game ends (end of a headless run) with the shell still up.
cat > stubborn.sh <<S
#!/bin/sh
trap '' HUP TERM
echo \$\$ > $work/shell.pid
sleep 1000 &
echo \$! > $work/child.pid
while :; do sleep 1; done
S
chmod +x stubborn.sh
printf '5 tap Enter\n20 tap F9\n' > end.txt
COMSPEC=$work/stubborn.sh "$zarvok" --headless --script end.txt --ticks 120 > /dev/null 2> end-stderr.txt ||
  fail "run with the shell up exited with status $? ($(tail -3 end-stderr.txt))"
[[ -s shell.pid && -s child.pid ]] || fail "the shell never started"
all_gone_within_2s shell.pid child.pid || fail "the shell or its child outlived the game by 2 s"

# 2. A shell that exits at once, leaving a stubborn child: gone after the return from F9.
cat > leaver.sh <<S
#!/bin/sh
trap '' HUP TERM
sleep 1000 &
echo \$! > $work/left.pid
S
chmod +x leaver.sh
printf '5 tap Enter\n20 tap F9\n' > leave.txt
COMSPEC=$work/leaver.sh "$zarvok" --headless --realtime --script leave.txt --ticks 100 > /dev/null 2> leave-stderr.txt &
game=$!
for _ in $(seq 100); do [[ -s left.pid ]] && break; sleep 0.05; done
[[ -s left.pid ]] || { kill $game; fail "the leaving shell never started"; }
all_gone_within_2s left.pid || { kill $game; fail "a child left by the shell outlived the return from F9 by 2 s"; }
gone $game && fail "the game ended before the check: it should still be playing"
wait $game || fail "the run after the shell exited with status $?"

# 3. A shell that floods its terminal: the run keeps its pace (unbounded reading made
# each tick cost a fifth of a second here; 100 ticks now take a fraction of one).
printf '#!/bin/sh\nexec yes "flood flood flood flood flood flood flood flood"\n' > flood.sh
chmod +x flood.sh
printf '5 tap F9\n' > flood.txt
start=$SECONDS
COMSPEC=$work/flood.sh timeout 60 "$zarvok" --headless --script flood.txt --ticks 100 > /dev/null 2> flood-stderr.txt ||
  fail "the flooded run exited with status $?"
((SECONDS - start < 10)) || fail "100 ticks with a flooding shell took $((SECONDS - start)) s"
echo "shell_end: ok"
