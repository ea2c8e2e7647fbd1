#!/usr/bin/env bash
# The command line: help and version, refusals of bad options and scripts
# (status 2, one message naming the problem, nothing run), and a short headless
# run's dump, screenshot and sound.
set -uo pipefail
zarvok=$1
tests=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect_refusal "message part" args...: status 2, the message on stderr, nothing on stdout.
expect_refusal() {
  local want=$1; shift
  "$zarvok" "$@" > out.txt 2> err.txt
  local status=$?
  [[ $status == 2 ]] || fail "'$*' exited with $status, not 2"
  grep -qF -- "$want" err.txt || fail "'$*' said '$(cat err.txt)', not '$want'"
  grep -q '^zarvok: ' err.txt || fail "'$*' message does not start with 'zarvok: '"
  [[ $(wc -l < err.txt) == 1 ]] || fail "'$*' wrote more than one line: $(cat err.txt)"
  [[ ! -s out.txt ]] || fail "'$*' wrote to stdout: $(head -3 out.txt)"
}

"$zarvok" --help > help.txt 2> err.txt || fail "--help exited with $?"
grep -q '^Usage: zarvok' help.txt || fail "--help shows no usage line"
for opt in --headless --script --ticks --wav --start-time --realtime --version --heap --no-ems --com \
           --printer --fullscreen --scale --pixel-exact --mono-window --record --replay; do
  grep -q -- "$opt" help.txt || fail "--help does not mention $opt"
done
version=$("$zarvok" --version) || fail "--version exited with $?"
[[ $version =~ ^zarvok\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

printf '0 tap Esc\n5 tap Nokey\n' > badkey.txt
printf '10 tap A\n# later\n5 tap B\n' > order.txt
printf '1 dance\n' > badcmd.txt
expect_refusal "unknown option '--bogus'" --headless --bogus
expect_refusal "unexpected argument 'extra'" --headless extra
expect_refusal "--ticks needs a value" --headless --ticks
expect_refusal "bad value 'ten' for --ticks" --headless --ticks ten
expect_refusal "bad value '-5' for --heap" --headless --heap=-5
expect_refusal "bad value '1994-02-30T12:00:00' for --start-time" --headless --start-time 1994-02-30T12:00:00
expect_refusal "bad value '5=pty' for --com" --headless --com 5=pty
expect_refusal "bad value '1=tcp:99999' for --com" --headless --com 1=tcp:99999
expect_refusal "--headless takes no value" --headless=yes
expect_refusal "--script needs --headless" --script badkey.txt
expect_refusal "--scale is for the desktop front end" --headless --scale 2
expect_refusal "--force goes only with --write-config" --force
expect_refusal "cannot read script 'absent.txt'" --headless --script absent.txt
expect_refusal "badkey.txt:2: unknown key 'Nokey'" --headless --script badkey.txt --wav never.wav
expect_refusal "order.txt:3: tick 5 comes before the previous line's tick 10" --headless --script order.txt
expect_refusal "badcmd.txt:1: unknown command 'dance'" --headless --script badcmd.txt
expect_refusal "cannot write '$work/no/such/dir.wav'" --headless --ticks 1 --wav no/such/dir.wav
[[ ! -e never.wav ]] || fail "a refused script still wrote its WAV"
[[ ! -e zvkhis.dat ]] || fail "a refused run still touched the high-score file"

# A short run: everything the script asks for, at its tick, and sound for the whole run.
cat > run.txt <<'S'
# pictures of start-up
5 dump early.dump
6 shot early.png
S
"$zarvok" --headless --script run.txt --ticks 40 --wav run.wav > out.txt 2> err.txt
status=$?
[[ $status == 0 ]] || fail "the headless run exited with $status: $(cat err.txt)"
if [[ -f early.dump ]]; then
  tick=$(PYTHONPATH=$tests python3 -c 'import sys, scenario_dump; print(scenario_dump.read_dump(sys.argv[1]).ticks)' \
    early.dump) ||
    fail "early.dump is not a display dump"
  [[ $tick == 5 ]] || fail "dump taken at tick $tick, not 5"
else
  fail "no dump written"
fi
[[ $(head -c 8 early.png | od -An -c | tr -d ' ') == '211PNG\r\n032\n' ]] || fail "no PNG shot written"
if [[ -f run.wav ]]; then
  # 40 ticks of 1/18.2065 s at 48,000 Hz: 105,456 samples, give or take the
  # part of a tick before the first one and the time the exit takes.
  samples=$(( ($(stat -c %s run.wav) - 44) / 2 ))
  (( samples > 102000 && samples < 108000 )) || fail "WAV holds $samples samples for a 40-tick run"
  [[ $(head -c 4 run.wav) == RIFF ]] || fail "WAV lacks its RIFF header"
else
  fail "no WAV written"
fi

((failed == 0)) && echo "cli: ok"
exit $failed
