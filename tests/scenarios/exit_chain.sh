#!/usr/bin/env bash
# The exit chain loses nothing: a game that ends with AB_CHAIN set finishes its own
# captures (the WAV) before the chained program starts in its place; a chained
# program that cannot start leaves the game's own end, with the same WAV and a word why.
source "$(dirname "$0")/../scenario_lib.sh"
printf '5 tap Enter\n60 tap Space\n80 quit\n' > s.txt
# The program started in the game's place notes the size of the WAV it finds.
printf '#!/bin/sh\nstat -c %%s a.wav > seen.txt\n' > next.sh
chmod +x next.sh

"$zarvok" --headless --script s.txt --wav plain.wav > /dev/null 2>&1 || fail "the run without a chain failed"
want=$(stat -c %s plain.wav)
((want > 44)) || fail "the run without a chain wrote no sound ($want bytes)"

# rows: AB_CHAIN, what the chained program saw (or -), what stderr must say (or -)
while IFS='|' read -r chain seen said; do
  rm -f a.wav seen.txt
  status=0
  AB_CHAIN=$chain "$zarvok" --headless --script s.txt --wav a.wav > out.txt 2> err.txt || status=$?
  [[ $status -eq 0 ]] || fail "AB_CHAIN=$chain: status $status ($(cat err.txt))"
  # The chain comes before the game's exit functions, so the sound ends a moment sooner.
  got=$(stat -c %s a.wav 2>/dev/null || echo 0)
  ((got > want - 960 && got <= want)) || fail "AB_CHAIN=$chain: a.wav is $got bytes, the run without a chain's $want"
  if [[ $seen == - ]]; then
    [[ ! -e seen.txt ]] || fail "AB_CHAIN=$chain: something ran in the game's place"
  else
    [[ $(cat seen.txt 2>/dev/null) == "$got" ]] || fail "AB_CHAIN=$chain: the chained program found $(cat seen.txt 2>/dev/null || echo nothing), not the whole WAV of $got bytes"
  fi
  [[ $said == - ]] || grep -qF -- "$said" err.txt || fail "AB_CHAIN=$chain said: $(cat err.txt)"
done <<ROWS
./next.sh|yes|-
./zvk-no-such-program|-|cannot start './zvk-no-such-program'
ROWS
echo "exit chain: ok"
