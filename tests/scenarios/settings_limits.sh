#!/usr/bin/env bash
# The settings file as a hostile one may be, read by the real program (through
# --write-config=-, which reads the file as a window run does and prints the
# settings that came of it): a huge file is ignored with one message, many bad
# lines give 20 messages and a count, control characters are shown escaped.
# Then --write-config onto an existing file: refused without --force; with it
# the old file is kept as .bak; each says which it did.
source "$(dirname "$0")/../scenario_lib.sh"
export XDG_CONFIG_HOME=$work/config
conf=$XDG_CONFIG_HOME/zarvok/zarvok.conf
mkdir -p "$(dirname "$conf")"
"$zarvok" --write-config=- > defaults.txt 2> err.txt || fail "--write-config=- with no file failed: $(cat err.txt)"

# Each case: a name, a command that writes $conf, the number of stderr lines,
# a text the last line holds, and whether the settings stay the defaults.
sparse() { truncate -s 16G "$conf"; }
oversized() { { echo 'crt = yes'; head -c 70000 /dev/zero | tr '\0' '#'; echo; } > "$conf"; }
at_limit() { { echo 'crt = yes'; head -c $((65536 - 11)) /dev/zero | tr '\0' '#'; echo; } > "$conf"; }
junk() { seq 10000 | sed 's/.*/junk/' > "$conf"; }
escapes() { printf 'crt = \033]0;owned\007\n\033[2J = 1\nbind = W \233Up\n' > "$conf"; }
# Every case is tried; each failure is reported.
failed=0
bad() { echo "FAIL: $*"; failed=1; }
cases=(
  "sparse 16 GB|sparse|1|is larger than 64 KB|defaults"
  "70 KB of comments|oversized|1|is larger than 64 KB|defaults"
  "64 KB exactly|at_limit|0||crt"
  "10000 junk lines|junk|21|and 9980 more bad lines|defaults"
  "escape sequences|escapes|3|unknown PC key '\\x9bUp'|defaults"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name make lines last settings <<< "$c"
  rm -f "$conf"
  $make
  timeout 20 "$zarvok" --write-config=- > out.txt 2> err.txt || bad "$name: --write-config=- exited with $?"
  got=$(wc -l < err.txt)
  [[ $got == "$lines" ]] || bad "$name: $got lines on stderr, not $lines: $(head -c 300 err.txt)"
  [[ -z $last ]] || tail -1 err.txt | grep -qF -- "$last" || bad "$name: the last message is '$(tail -1 err.txt)'"
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f-\x9f]' err.txt; then
    bad "$name: a control character reached stderr: $(od -c err.txt | head -3)"
  fi
  if [[ $settings == defaults ]]; then
    cmp -s out.txt defaults.txt || bad "$name: the settings are not the defaults: $(diff defaults.txt out.txt | head)"
  else
    grep -qx "$settings = yes" out.txt || bad "$name: $settings was not read from the file"
  fi
done
grep -qF 'zarvok.conf:1: bad value '\''\x1b]0;owned\x07'\'' for crt' err.txt ||
  bad "the escape sequence is not shown escaped: $(head -1 err.txt)"

# --write-config onto a file the player wrote.
printf '# my own notes\ncrt = yes\nnot a setting\n' > "$conf"
cp "$conf" mine.txt
status=0
"$zarvok" --write-config > out.txt 2> err.txt || status=$?
[[ $status == 1 ]] || bad "--write-config onto an existing file exited with $status, not 1"
grep -qF "$conf exists and is left as it is; --force replaces it" err.txt || bad "the refusal said '$(cat err.txt)'"
cmp -s "$conf" mine.txt || bad "the refused --write-config changed the file"
[[ ! -e $conf.bak ]] || bad "the refused --write-config made a .bak"

"$zarvok" --write-config --force > out.txt 2> err.txt || bad "--write-config --force exited with $?: $(cat err.txt)"
grep -qxF "zarvok: wrote $conf; the old one is kept as $conf.bak" out.txt || bad "--force said '$(cat out.txt)'"
cmp -s "$conf.bak" mine.txt || bad "the .bak is not the old file"
grep -qx 'crt = yes' "$conf" || bad "the new file lost the setting read from the old one"
grep -q '^# CRT look' "$conf" || bad "the new file is not the commented template"

rm -f "$conf" "$conf.bak"
"$zarvok" --write-config --force > out.txt 2> err.txt || bad "--write-config --force with no file exited with $?"
grep -qxF "zarvok: wrote $conf" out.txt || bad "a first write said '$(cat out.txt)'"
[[ ! -e $conf.bak ]] || bad "a first write made a .bak"
((failed == 0)) && echo "settings limits: ok"
exit $failed
