#!/usr/bin/env bash
# A recording's header is checked before it plays: another version or another game
# environment is refused with the reason and status 2, headless, rendered or in the
# window; the recorded PC is taken when the command line leaves it out; a script
# without the header plays as it is.
source "$(dirname "$0")/../scenario_lib.sh"
version=$("$zarvok" --version | cut -d' ' -f2)
header() {  # VERSION PXVSOUND-line
  printf '# Zarvok input, recorded by zarvok %s\n# recorded-with start-time 2001-09-09T01:46:40\n' "$1"
  printf '# recorded-with heap 460800\n# recorded-with ems yes\n# recorded-with env %s\n' "$2"
  printf '5 tap Enter\n40 dump end.dump\n41 quit\n'
}
header "$version" "PXVSOUND=0" > same.txt
header "0.0.1" "PXVSOUND=0" > old.txt
header "$version" "PXVSOUND unset" > loud.txt

# rows: PXVSOUND here, file, extra arguments, what stderr must say
while IFS='|' read -r sound file args said; do
  status=0
  # shellcheck disable=SC2086
  env PXVSOUND="$sound" "$zarvok" $args "$file" > out.txt 2> err.txt || status=$?
  [[ $status -eq 2 ]] || fail "$file with '$args': status $status, not 2"
  grep -qF -- "$said" err.txt || fail "$file with '$args' said: $(cat err.txt)"
done <<ROWS
0|old.txt|--headless --script|was recorded by zarvok 0.0.1, and this is zarvok $version
0|old.txt|--replay|was recorded by zarvok 0.0.1
0|loud.txt|--headless --script|was recorded with PXVSOUND unset, and here PXVSOUND=0
0|same.txt|--headless --heap 300000 --script|asks for --heap 300000
1|same.txt|--headless --video x.webm --script|was recorded with PXVSOUND=0, and here PXVSOUND=1
ROWS
[[ ! -e x.webm ]] || fail "a refused render left a file"

PXVSOUND=0 "$zarvok" --headless --script same.txt > out.txt 2> err.txt || fail "the recording did not play: $(cat err.txt)"
[[ -s end.dump ]] || fail "the recording did not reach its dump"
printf '5 tap Enter\n41 quit\n' > plain.txt
"$zarvok" --headless --script plain.txt > out.txt 2> err.txt || fail "a script without a header did not play: $(cat err.txt)"
echo "recording_check: ok"
