#!/usr/bin/env bash
# A yardstick for the window's CPU, measured as bench/window_cpu.sh measures
# zarvok: DOSBox (scripts/deps.sh anchor installs it and nasm) running
# bench/anchor/tickwait.asm, a DOS program of our own that polls the BIOS
# tick, shows a changed mode-13h frame and toggles the speaker each tick, in
# a 3x window under Xvfb.
#
#   bench/anchor_cpu.sh SECONDS [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
runs=${2:-1}
source "$here/../tests/scenario_x.sh"
for tool in dosbox nasm xdotool; do
  command -v "$tool" > /dev/null || { echo "anchor_cpu: $tool is missing (scripts/deps.sh anchor)"; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
nasm -f bin -o tickwait.com "$here/anchor/tickwait.asm"
cat > dosbox.conf <<CONF
[sdl]
output=surface
[render]
scaler=normal3x
[autoexec]
mount c "$work"
c:
tickwait.com
exit
CONF
for _ in $(seq "$runs"); do
  # (its own HOME: DOSBox writes a settings file there on its first start)
  HOME=$work SDL_AUDIODRIVER=dummy with_x $((seconds + 60)) \
    "$here/window_cpu.sh" '^DOSBox' "$seconds" dosbox -conf "$work/dosbox.conf" -noconsole
done
