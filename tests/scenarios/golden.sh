#!/usr/bin/env bash
# The golden run: 120,000 ticks of scripted play (both waves that random play reaches,
# some 150 game overs, name entries, the hall of fame and the help viewer) must give the
# trace, dumps, sound, high-score file and printout recorded in tests/reference/golden.sha256.
# A change that alters any of them on purpose records the new hashes printed here.
source "$(dirname "$0")/../scenario_lib.sh"

python3 "$src/tests/golden_script.py" 120000 4 > script.txt
status=0
env -u MAIL_NAME -u USERID -u UID -u NETID -u PXV -u PXVSOUND -u PXV_JOYSTICK USER=golden \
  _DEBUG=5,trace.txt "$zarvok" --headless --script script.txt --ticks 120000 --wav sound.wav \
  > stdout.txt 2> stderr.txt || status=$?
[[ $status -eq 0 ]] || { cat stderr.txt; fail "exit status $status"; }
ls d*.dump > /dev/null 2>&1 || fail "no dumps written"
[[ $(grep -a -c 'Game Over' trace.txt) -ge 100 ]] || fail "fewer than 100 game overs in the trace"
grep -a -q 'wave=2' trace.txt || fail "the run never reached wave 2"

{
  sha256sum trace.txt stdout.txt zvkhis.dat
  cat d*.dump | sha256sum | sed 's/-$/dumps/'
  sha256sum sound.wav
} > actual.sha256
rm -f sound.wav
if ! diff "$src/tests/reference/golden.sha256" actual.sha256 > diff.txt; then
  cat diff.txt
  echo "new hashes:"; cat actual.sha256
  fail "the golden run changed"
fi
echo "golden: ok ($(ls d*.dump | wc -l) dumps)"
