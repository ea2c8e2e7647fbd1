#!/usr/bin/env bash
# A high-score file of random bytes, then a directory the game may not write to: each time a
# game is played to game over and a name typed, the program ends normally, the damaged file is
# replaced by a good one, and the file in the read-only directory is left exactly as it was.
set -euo pipefail
zarvok=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

cat > script.txt <<'S'
5 tap Enter
20 hold F10 3
80 tap Space
100 type Crash Test
140 tap Enter
170 tap End
200 tap Enter
230 tap Esc
260 tap Esc
S
chmod 644 script.txt

# Prints the file's form and play counter: "ENCHISC <plays>".
check_file() {
    python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
a, b = struct.unpack("<II", d[20008:20016]) if len(d) == 20016 else (-1, -2)
print(d[:7].decode("latin-1"), len(d), a if a == b else "differ")
PY
}

# 1. Random bytes, of the written form's size and of an odd short size.
for size in 20016 777; do
  mkdir "junk$size"
  python3 - "junk$size/zvkhis.dat" "$size" <<'PY'
import random, sys
rng = random.Random(int(sys.argv[2]))
open(sys.argv[1], "wb").write(bytes(rng.randrange(256) for _ in range(int(sys.argv[2]))))
PY
  status=0
  (cd "junk$size" && "$zarvok" --headless --script ../script.txt --ticks 400 > stdout.txt 2> stderr.txt) || status=$?
  [[ $status -eq 0 ]] || { cat "junk$size/stderr.txt"; fail "random file of $size bytes: exit status $status"; }
  form=$(check_file "junk$size/zvkhis.dat")
  [[ $form == "ENCHISC 20016 1" ]] || fail "random file of $size bytes became: $form"
  [[ ! -e junk$size/zvkhis.dat.new ]] || fail "a half-written file was left behind"
done

# 2. A read-only directory holding a good file. Root writes anywhere, so it plays as nobody.
mkdir ro
cp junk20016/zvkhis.dat ro/zvkhis.dat
cp ro/zvkhis.dat before.dat
chmod 444 ro/zvkhis.dat
chmod 555 ro
run=()
if [[ $(id -u) -eq 0 ]]; then
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${run[@]}" true || fail "cannot drop root to play in a read-only directory"
fi
status=0
(cd ro && "${run[@]}" "$zarvok" --headless --script ../script.txt --ticks 400 > /dev/null 2> ../ro-stderr.txt) || status=$?
[[ $status -eq 0 ]] || { cat ro-stderr.txt; fail "read-only directory: exit status $status"; }
cmp -s before.dat ro/zvkhis.dat || fail "the file in the read-only directory changed"
[[ $(ls ro) == "zvkhis.dat" ]] || fail "the read-only directory holds: $(ls ro)"
echo "hisc_bad_file: ok"
