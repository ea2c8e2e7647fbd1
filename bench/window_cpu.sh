#!/usr/bin/env bash
# The CPU of a program with a window, on the X display in DISPLAY: starts
# COMMAND, waits for a window whose name matches TITLE (a regular
# expression), and from three seconds later measures for SECONDS the share of
# one core the process used (user + system time from /proc/PID/stat) and the
# context switches a second of all its threads. Ends the program.
#
#   bench/window_cpu.sh TITLE SECONDS COMMAND...
#   THREADS=1 bench/window_cpu.sh ...   (also each thread's share, by name)
set -eu
title=$1 seconds=$2
shift 2
"$@" &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name "$title" > /dev/null || { echo "no window"; kill "$pid"; exit 1; }
sleep 3
jiffies() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Context switches of every thread of the process (voluntary and not): the wake-ups.
switches() { cat /proc/"$pid"/task/*/status 2> /dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }
# Each thread's name, CPU time and context switches, one line a thread.
threads() {
  for t in /proc/"$pid"/task/*; do
    printf '%s\t%s\t%s\n' "$(cat "$t/comm")" "$(awk '{print $14 + $15}' "$t/stat")" \
      "$(awk '/ctxt_switches/ {n += $2} END {print n}' "$t/status")"
  done 2> /dev/null
}
a=$(jiffies); sa=$(switches); t0=$(date +%s.%N)
[[ -z ${THREADS:-} ]] || threads > threads.a
sleep "$seconds"
b=$(jiffies); sb=$(switches); t1=$(date +%s.%N)
[[ -z ${THREADS:-} ]] || threads > threads.b
kill "$pid"; wait "$pid" 2> /dev/null || true
python3 -c "import os,sys; a,b,sa,sb,t0,t1=map(float,sys.argv[1:]); print('%.2f %% of a core, %.0f context switches/s' % (100*(b-a)/os.sysconf('SC_CLK_TCK')/(t1-t0), (sb-sa)/(t1-t0)))" "$a" "$b" "$sa" "$sb" "$t0" "$t1"
if [[ -n ${THREADS:-} ]]; then
  python3 - "$t0" "$t1" <<'PY'
import os, sys
span = float(sys.argv[2]) - float(sys.argv[1])
def load(name):
    out = {}
    for line in open(name):
        comm, cpu, sw = line.rstrip("\n").split("\t")
        c, s = out.get(comm, (0, 0))
        out[comm] = (c + int(cpu), s + int(sw))
    return out
a, b = load("threads.a"), load("threads.b")
tck = os.sysconf("SC_CLK_TCK")
for comm in sorted(b, key=lambda k: -(b[k][0] - a.get(k, (0, 0))[0])):
    cpu = (b[comm][0] - a.get(comm, (0, 0))[0]) / tck / span * 100
    sw = (b[comm][1] - a.get(comm, (0, 0))[1]) / span
    print("  thread %-16s %5.2f %% of a core, %4.0f context switches/s" % (comm, cpu, sw))
PY
  rm -f threads.a threads.b
fi
