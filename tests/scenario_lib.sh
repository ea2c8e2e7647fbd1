# Sourced by the scenario scripts: $1 is the zarvok program, $2 the source tree.
# Each scenario runs in a temporary directory of its own, removed at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/start_time.sh"
# The scenarios' Python reads the program's PNG files with tests/scenario_png.py and its
# display dumps with tests/scenario_dump.py.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
zarvok=$1
src=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }
