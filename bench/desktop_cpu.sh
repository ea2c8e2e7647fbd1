#!/usr/bin/env bash
# Host CPU of the window in a virtual X server (Xvfb, on a display number it
# finds free), drawn as players get it (the renderer zarvok chooses itself), as
# the share of one core that the zarvok process used (user + system time from
# /proc/PID/stat) over a measured stretch, from three seconds after the window
# appeared, and the context switches a second of all its threads.
#
#   bench/desktop_cpu.sh ZARVOK SECONDS [title|play] [RUNS]
#
# title: the title screen, no input. play: Enter starts a game at once and the
# pilot's script (zarvok_playbot, next to zarvok in a build) is replayed, so
# the ship flies, fires and dies as in play.
set -euo pipefail
source "$(dirname "$0")/../tests/start_time.sh"
zarvok=$(realpath "$1")
seconds=${2:-60}
mode=${3:-play}
runs=${4:-1}
source "$(dirname "$0")/../tests/scenario_x.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
args=()
if [[ $mode == play ]]; then
  pilot=$(dirname "$zarvok")/bench/zarvok_playbot
  "$pilot" $(( (seconds + 10) * 19 )) play.txt
  args=(--replay play.txt)
fi
cat > measure.sh <<'MEASURE'
set -eu
zarvok=$1; seconds=$2; shift 2
SDL_AUDIODRIVER=dummy ZARVOK_STATS=1 "$zarvok" --start-time "$ZVK_START_TIME" "$@" > /dev/null 2> err.txt &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Zarvok$' > /dev/null || { echo "no window"; exit 1; }
sleep 3
jiffies() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Context switches of every thread of the process (voluntary and not): the wake-ups.
switches() { cat /proc/"$pid"/task/*/status 2> /dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }
a=$(jiffies); sa=$(switches); t0=$(date +%s.%N)
sleep "$seconds"
b=$(jiffies); sb=$(switches); t1=$(date +%s.%N)
kill "$pid"; wait "$pid" 2> /dev/null || true
sed -n 's/^zarvok stats: \(renderer [^,]*\),.*/\1/p' err.txt | tr '\n' ' '
python3 -c "import os,sys; a,b,sa,sb,t0,t1=map(float,sys.argv[1:]); print('%.2f %% of a core, %.0f context switches/s' % (100*(b-a)/os.sysconf('SC_CLK_TCK')/(t1-t0), (sb-sa)/(t1-t0)))" "$a" "$b" "$sa" "$sb" "$t0" "$t1"
MEASURE
for _ in $(seq "$runs"); do
  with_x $((seconds + 60)) bash measure.sh "$zarvok" "$seconds" "${args[@]}"
done
