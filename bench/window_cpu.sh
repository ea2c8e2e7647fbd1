#!/usr/bin/env bash
# The CPU of a program with a window, on the X display in DISPLAY: starts
# COMMAND, waits for a window whose name matches TITLE (a regular
# expression), and from three seconds later measures for SECONDS the share of
# one core the process used (user + system time from /proc/PID/stat) and the
# context switches a second of all its threads. Ends the program.
#
#   bench/window_cpu.sh TITLE SECONDS COMMAND...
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
a=$(jiffies); sa=$(switches); t0=$(date +%s.%N)
sleep "$seconds"
b=$(jiffies); sb=$(switches); t1=$(date +%s.%N)
kill "$pid"; wait "$pid" 2> /dev/null || true
python3 -c "import os,sys; a,b,sa,sb,t0,t1=map(float,sys.argv[1:]); print('%.2f %% of a core, %.0f context switches/s' % (100*(b-a)/os.sysconf('SC_CLK_TCK')/(t1-t0), (sb-sa)/(t1-t0)))" "$a" "$b" "$sa" "$sb" "$t0" "$t1"
