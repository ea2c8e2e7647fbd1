#!/usr/bin/env bash
# Host CPU of the window in a virtual X server (Xvfb, on a display number it
# finds free), drawn as players get it (the renderer zarvok chooses itself), as
# the share of one core that the zarvok process used (user + system time from
# /proc/PID/stat) over a measured stretch, from three seconds after the window
# appeared, and the context switches a second of all its threads.
#
#   bench/desktop_cpu.sh ZARVOK SECONDS [title|play] [RUNS]
#   THREADS=1 bench/desktop_cpu.sh ...   (also each thread's share, by name)
#
# title: the title screen, no input. play: Enter starts a game at once and the
# pilot's script (zarvok_playbot, next to zarvok in a build) is replayed, so
# the ship flies, fires and dies as in play.
set -euo pipefail
source "$(dirname "$0")/../tests/start_time.sh"
here=$(cd "$(dirname "$0")" && pwd)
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
here=$1 zarvok=$2 seconds=$3
shift 3
line=$(SDL_AUDIODRIVER=dummy ZARVOK_STATS=1 "$here/window_cpu.sh" '^Zarvok$' "$seconds" \
  "$zarvok" --start-time "$ZVK_START_TIME" "$@" 2> err.txt)
sed -n 's/^zarvok stats: \(renderer [^,]*\),.*/\1/p' err.txt | tr '\n' ' '
echo "$line"
MEASURE
for _ in $(seq "$runs"); do
  with_x $((seconds + 60)) bash measure.sh "$here" "$zarvok" "$seconds" "${args[@]}"
done
