#!/usr/bin/env bash
# The browser edition's CPU in play, for one or more built sites side by side:
# in each round every site plays once (bench/browser_cpu.mjs), then the
# median of the rounds per site. Needs puppeteer-core in MODULES (.ci/web.sh
# installs it in build-web/test/node_modules).
#
#   bench/browser_cpu.sh SECONDS RUNS SITE_DIR...
#   MODULES=DIR MODE=title bench/browser_cpu.sh ...   (MODE: play, the default, or title)
#
# A site named js-dos is the yardstick: bench/anchor/tickwait.asm (nasm,
# scripts/deps.sh anchor) in the DOS emulator of the js-dos package from npm
# (6.22.60, installed in the scratch directory), measured in the same rounds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
seconds=$1 runs=$2
shift 2
modules=${MODULES:-$src/build-web/test/node_modules}
[[ -d $modules/puppeteer-core ]] || { echo "browser_cpu: no puppeteer-core in $modules (run .ci/web.sh once)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for site in "$@"; do
  [[ $site == js-dos ]] || continue
  mkdir -p "$work/js-dos" "$work/npm"
  npm install --silent --no-audit --no-fund --prefix "$work/npm" js-dos@6.22.60 > /dev/null
  cp "$here"/anchor/{index.html,anchor.css,anchor.js} "$work/npm/node_modules/js-dos/dist"/{js-dos.js,wdosbox.js,wdosbox.wasm.js} "$work/js-dos/"
  nasm -f bin -o "$work/js-dos/tickwait.com" "$here/anchor/tickwait.asm"
done
for round in $(seq "$runs"); do
  i=0
  for site in "$@"; do
    if [[ $site == js-dos ]]; then
      line=$(node "$here/browser_cpu.mjs" --site "$work/js-dos" --source "$src" --modules "$modules" --seconds "$seconds" --mode anchor)
    else
      line=$(node "$here/browser_cpu.mjs" --site "$site" --source "$src" --modules "$modules" --seconds "$seconds" --mode "${MODE:-play}")
    fi
    echo "round $round, $site: $line"
    echo "$line" >> "$work/$i"
    i=$((i + 1))
  done
done
i=0
for site in "$@"; do
  # Median of each figure over the rounds: the CPU, the resumes and the audio messages.
  python3 - "$work/$i" "$site" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
def med(pattern):
    vals = [float(re.search(pattern, l).group(1)) for l in lines]
    return statistics.median(vals), min(vals), max(vals)
cpu = med(r'^cpu ([\d.]+)')
if 'resumes' not in lines[0]:  # the yardstick: its CPU alone
    print(f'{sys.argv[2]}: median of {len(lines)}: cpu {cpu[0]:.1f} % ({cpu[1]:.1f}-{cpu[2]:.1f})')
    sys.exit(0)
resumes, audio = med(r'resumes ([\d.]+)/s'), med(r'audio messages ([\d.]+)/s')
under = sum(int(re.search(r'underruns (\d+)', l).group(1)) for l in lines)
print(f'{sys.argv[2]}: median of {len(lines)}: cpu {cpu[0]:.1f} % ({cpu[1]:.1f}-{cpu[2]:.1f}), '
      f'resumes {resumes[0]:.1f}/s, audio messages {audio[0]:.1f}/s, underruns {under} in all')
PY
  i=$((i + 1))
done
