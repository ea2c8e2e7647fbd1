#!/usr/bin/env bash
# The data directory: --data-dir and $XDG_DATA_HOME choose it, the program
# makes it its current directory (the hall of fame and the help text land
# there and nowhere else), headless runs without --data-dir stay where they
# are started, and a directory that cannot be used ends the run with a clear
# message and status 1.
source "$(dirname "$0")/../scenario_lib.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME

# F1 at tick 15 shows the help text, F2 at 30 the hall of fame (which writes its file).
cat > script.txt <<'S'
5 tap Enter
15 tap F1
20 dump help.dump
22 tap Esc
30 tap F2
45 quit
S
help_line1=$(head -1 "$src/data/readme.zvk")
# The first text row a dump shows.
row1() { python3 -c 'import sys, scenario_dump; print(scenario_dump.read_dump(sys.argv[1]).rows()[0].rstrip())' "$1"; }
# Exactly the files $2.. in directory $1 (names, sorted), else fail with the listing.
holds() {
  local dir=$1; shift
  local want got
  want=$(printf '%s\n' "$@" | sort)
  got=$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | sort)
  [[ $got == "$want" ]] || fail "$dir holds: $(echo $got), expected: $*"
}

# Headless with --data-dir: made when missing, with the missing parents; the
# help text copied in; dumps named relative to the start directory stay there.
mkdir start
(cd start && "$zarvok" --headless --data-dir ../a/b/data --script ../script.txt > out.txt 2>&1) ||
  fail "headless --data-dir exited with $?: $(cat start/out.txt)"
holds a/b/data readme.zvk zvkhis.dat
holds start help.dump out.txt
[[ $(row1 start/help.dump) == "$help_line1" ]] || fail "F1 did not show the copied help text"
[[ $(stat -c %a a/b/data) == 700 && $(stat -c %a a) == 700 ]] || fail "the data directory is not private"
cmp -s a/b/data/readme.zvk "$src/data/readme.zvk" || fail "the copied help text differs from the shipped one"

# Headless without --data-dir: the start directory, and no help text copied into it.
mkdir plain
(cd plain && XDG_DATA_HOME=$work/unused "$zarvok" --headless --script ../script.txt > /dev/null 2>&1) ||
  fail "the plain headless run failed"
holds plain help.dump zvkhis.dat
[[ ! -e unused ]] || fail "a headless run without --data-dir made \$XDG_DATA_HOME/zarvok"

# The window (a display-less driver): --data-dir, else $XDG_DATA_HOME when
# absolute, else ~/.local/share; F1 there shows the copied help text.
for case in "option:$work/xdg:chosen:home0" "absolute:$work/xdg::xdg/zarvok" \
            "relative:rel/dir::home1/.local/share/zarvok" "unset:::home2/.local/share/zarvok"; do
  IFS=: read -r name xdg option want <<< "$case"
  home=$work/${want%%/*}
  mkdir -p "$home" run-$name
  (cd run-$name && env HOME="$home" ${xdg:+XDG_DATA_HOME=$xdg} timeout 60 "$zarvok" ${option:+--data-dir "$work/$option"} \
     --replay ../script.txt > out.txt 2>&1) || fail "the window run ($name) exited with $?: $(cat run-$name/out.txt)"
  [[ -n $option ]] && want=$option
  holds "$want" readme.zvk zvkhis.dat
  holds run-$name help.dump out.txt
  [[ $(row1 run-$name/help.dump) == "$help_line1" ]] || fail "F1 did not show the help text in the window ($name)"
done
[[ ! -e run-relative/rel ]] || fail "a relative XDG_DATA_HOME was used"
holds home0

# A help text the player has edited since is kept; an older one is replaced.
echo "my notes" > a/b/data/readme.zvk
(cd start && "$zarvok" --headless --data-dir ../a/b/data --ticks 1 > /dev/null 2>&1) || fail "the rerun failed"
[[ $(cat a/b/data/readme.zvk) == "my notes" ]] || fail "the player's newer help text was replaced"
touch -d '2000-01-01' a/b/data/readme.zvk
(cd start && "$zarvok" --headless --data-dir ../a/b/data --ticks 1 > /dev/null 2>&1) || fail "the rerun failed"
cmp -s a/b/data/readme.zvk "$src/data/readme.zvk" || fail "an older help text was not replaced"

# Directories that cannot be used: status 1 and a message naming the directory, no crash.
touch file
mkdir locked && chmod 555 locked
# root may write anywhere: the unwritable case runs as nobody when the tests run as root.
as_user=()
if ((EUID == 0)); then
  command -v setpriv > /dev/null || fail "setpriv is missing"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$work"
fi
for dir in "$work/file/sub" "$work/locked" "$work/locked/new"; do
  for front in --headless --replay; do
    args=(--data-dir "$dir" --ticks 1)
    [[ $front == --replay ]] && args=(--data-dir "$dir" --replay script.txt)
    [[ $front == --headless ]] && args=(--headless "${args[@]}")
    set +e
    HOME=$work/home2 "${as_user[@]}" "$zarvok" "${args[@]}" > out.txt 2> err.txt
    status=$?
    set -e
    [[ $status == 1 ]] || fail "$front with the data directory $dir ended with status $status, not 1: $(cat err.txt)"
    grep -q "^zarvok: cannot use '$dir' as the data directory: " err.txt || fail "unclear message for $dir: $(cat err.txt)"
  done
done
holds locked
echo "ok"
