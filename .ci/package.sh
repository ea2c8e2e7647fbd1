#!/usr/bin/env bash
# CI: the release. Checks the install rules against ./test's build, builds the
# Debian packages (the game, and its libretro core, libretro-zarvok), checks
# both with lintian, installs them with apt-get, plays the installed game as a
# player would (a new unprivileged user with an empty home, started from /, in
# a window under Xvfb, keys by xdotool) and headless with --data-dir, then
# purges them and checks that nothing they installed is left.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
export PATH=$PATH:/usr/sbin:/sbin  # useradd, runuser
scripts/deps.sh run test package
sudo=()
((EUID == 0)) || sudo=(sudo)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
version=$(sed -n 's/^project(zarvok VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }

work=$(mktemp -d)
chmod 755 "$work"  # the player and apt's download user look inside
user=zvkplayer$$
home=$work/home
xvfb_pid=
game_pid=
cleanup() {
  [[ -n $game_pid ]] && kill "$game_pid" 2> /dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null
  id "$user" > /dev/null 2>&1 && "${sudo[@]}" userdel "$user"
  dpkg -s zarvok > /dev/null 2>&1 && "${sudo[@]}" apt-get purge -y -qq zarvok > /dev/null
  dpkg -s libretro-zarvok > /dev/null 2>&1 && "${sudo[@]}" apt-get purge -y -qq libretro-zarvok > /dev/null
  "${sudo[@]}" rm -rf "$work"
}
trap cleanup EXIT

if [[ -f build/CMakeCache.txt ]]; then
  step "install rules (./test's build)"
  bash tests/release/install_tree.sh build "$src"
else
  echo "(no ./test build: the install rules are checked by ./test)"
fi

step "dpkg-buildpackage -us -uc -b (parallel $jobs, tests left to ./test)"
mkdir "$work/zarvok"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/zarvok"
else
  tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$work/zarvok"
fi
start=$SECONDS
(cd "$work/zarvok" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs DEB_BUILD_OPTIONS="parallel=$jobs nocheck" \
  dpkg-buildpackage -us -uc -b > "$work/build.log" 2>&1) || { tail -60 "$work/build.log"; fail "the package build failed"; }
deb=$work/zarvok_${version}_amd64.deb
[[ -f $deb ]] || fail "no zarvok_${version}_amd64.deb: $(ls "$work")"
core_deb=$work/libretro-zarvok_${version}_amd64.deb
[[ -f $core_deb ]] || fail "no libretro-zarvok_${version}_amd64.deb: $(ls "$work")"
echo "built $(basename "$deb") in $((SECONDS - start)) s"

step "lintian"
# Every tag down to the pedantic ones is shown; errors fail the stage.
lint_status=0
lintian --fail-on error -I --pedantic "$deb" "$core_deb" > "$work/lintian.txt" 2>&1 || lint_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || echo "(no tags)"
((lint_status == 0)) || fail "lintian reports errors"

step "apt-get install ./$(basename "$deb")"
(cd "$work" && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$(basename "$deb")" > "$work/apt.log" 2>&1) ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }
dpkg -L zarvok | sort > "$work/installed.txt"
[[ -x /usr/games/zarvok ]] || fail "no /usr/games/zarvok"
[[ $(/usr/games/zarvok --version) == "zarvok $version" ]] || fail "the installed program is not $version"
desktop-file-validate /usr/share/applications/zarvok.desktop || fail "the installed desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml > /dev/null || fail "the installed metadata is not valid"
[[ -z $(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  /usr/share/man/man6/zarvok.6.gz 2>&1 > /dev/null) ]] || fail "the installed manual page warns"

step "apt-get install ./$(basename "$core_deb")"
(cd "$work" && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$(basename "$core_deb")" > "$work/apt.log" 2>&1) ||
  { cat "$work/apt.log"; fail "apt-get install of the core failed"; }
dpkg -L libretro-zarvok | sort > "$work/installed-core.txt"
# Where Debian's RetroArch looks (libretro_directory and libretro_info_path of /etc/retroarch.cfg).
for f in /usr/lib/x86_64-linux-gnu/libretro/zarvok_libretro.so /usr/share/libretro/info/zarvok_libretro.info; do
  grep -qxF "$f" "$work/installed-core.txt" || fail "the core's package lacks $f"
done
[[ $(nm -D --defined-only /usr/lib/x86_64-linux-gnu/libretro/zarvok_libretro.so | grep -c ' T retro_') == 25 ]] ||
  fail "the installed core does not export the 25 entry points"
grep -qF "display_version = \"$version\"" /usr/share/libretro/info/zarvok_libretro.info || fail "the info file is not $version's"

step "a new player: $user, empty home"
"${sudo[@]}" useradd --no-create-home --home-dir "$home" --shell /bin/sh "$user"
"${sudo[@]}" install -d -m 700 -o "$user" "$home"
"${sudo[@]}" install -d -m 755 -o "$user" "$work/player"
as_player() { (cd / && "${sudo[@]}" runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
  PATH=/usr/games:/usr/bin:/bin LANG=C.UTF-8 SDL_AUDIODRIVER=dummy ${DISPLAY:+DISPLAY=$DISPLAY} "$@"); }
readme=/usr/share/zarvok/readme.zvk
line1=$(head -1 "$readme")
row1() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); print(d[64777:64777+160:2].decode("latin-1").rstrip())' "$1"; }

step "headless --data-dir D"
# F1 in play shows the help text, F2 the hall of fame, which writes its file.
cat > "$work/player/script.txt" <<S
5 tap Enter
30 tap F1
40 dump $work/player/help.dump
41 shot $work/player/help.png
42 tap Esc
60 tap F2
80 quit
S
as_player /usr/games/zarvok --headless --data-dir "$work/player/D" --script "$work/player/script.txt" \
  > "$work/headless.txt" 2>&1 || fail "the headless run failed: $(cat "$work/headless.txt")"
[[ $(cd "$work/player/D" && ls -A | sort | tr '\n' ' ') == "readme.zvk zvkhis.dat " ]] ||
  fail "D holds: $(ls -A "$work/player/D")"
[[ $(row1 "$work/player/help.dump") == "$line1" ]] || fail "F1 in the headless run did not show the help text"
[[ -z $(ls -A "$home") ]] || fail "the headless run with --data-dir wrote into the home: $(find "$home")"

step "the window under Xvfb, started from /"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
as_player /usr/games/zarvok > "$work/window.txt" 2>&1 &
game_pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Zarvok$' | head -1)
[[ -n $wid ]] || fail "no window titled Zarvok: $(cat "$work/window.txt")"
xdotool windowmove "$wid" 0 0
sleep 1.5
xdotool key --window "$wid" Return
sleep 1.5
xdotool key --window "$wid" F1
sleep 1.5
xwd -silent -id "$wid" > "$work/help.xwd"
xdotool key --window "$wid" Escape
sleep 1
[[ ! -e $home/.local/share/zarvok/zvkhis.dat ]] || fail "the hall of fame was written before F2"
xdotool key --window "$wid" F2
for _ in $(seq 50); do [[ -f $home/.local/share/zarvok/zvkhis.dat ]] && break; sleep 0.1; done
sleep 0.5
# F12: with no pictures directory in the empty home, the screenshot goes to the data directory.
xdotool key --window "$wid" F12
shot=$home/.local/share/zarvok/zarvok-001.png
for _ in $(seq 50); do grep -qF "zarvok: saved $shot" "$work/window.txt" && break; sleep 0.1; done
grep -qF "zarvok: saved $shot" "$work/window.txt" || fail "F12 did not save $shot: $(cat "$work/window.txt")"
xdotool windowclose "$wid"
status=0
wait "$game_pid" || status=$?
game_pid=
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat "$work/window.txt")"

PYTHONPATH=$src/tests python3 - "$work/help.xwd" "$work/player/help.png" <<'PY' || fail "the window did not show the help text"
import sys
import scenario_png, scenario_xwd
w, h, rows = scenario_xwd.read_xwd(sys.argv[1])
rw, rh, ref = scenario_png.read_png(sys.argv[2])
# The window (960 x 720 for this screen) shows the 720 x 400 text screen at 4:3.
same = sum(rows[(2 * y + 1) * h // (2 * rh)][(2 * x + 1) * w // (2 * rw)] == ref[y * rw + x]
           for y in range(0, rh, 2) for x in range(0, rw, 2))
share = same / ((rh // 2) * (rw // 2))
print("the window matches the headless help screen for %.1f%% of its pixels" % (share * 100))
sys.exit(0 if share >= 0.97 else 1)
PY
got=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $got == "./.local ./.local/share ./.local/share/zarvok ./.local/share/zarvok/readme.zvk ./.local/share/zarvok/zarvok-001.png ./.local/share/zarvok/zvkhis.dat " ]] ||
  fail "the player's home holds: $got"
cmp -s "$home/.local/share/zarvok/readme.zvk" "$readme" || fail "the player's help text is not the installed one"
# Nowhere else: no file of the player's outside the home and the headless directory.
elsewhere=$("${sudo[@]}" find / \( -path /proc -o -path /sys -o -path /dev -o -path "$home" -o -path "$work/player" \) -prune \
  -o -user "$user" -print 2> /dev/null | head -5 || true)
[[ -z $elsewhere ]] || fail "the player's files outside the home: $elsewhere"
halls=$("${sudo[@]}" find / \( -path /proc -o -path /sys \) -prune -o -user "$user" -name zvkhis.dat -print 2> /dev/null | sort || true)
[[ $halls == "$(printf '%s\n' "$home/.local/share/zarvok/zvkhis.dat" "$work/player/D/zvkhis.dat" | sort)" ]] ||
  fail "the player's halls of fame: $halls"
kill "$xvfb_pid" 2> /dev/null
wait "$xvfb_pid" 2> /dev/null || true
xvfb_pid=

step "apt-get purge zarvok libretro-zarvok"
cat "$work/installed-core.txt" >> "$work/installed.txt"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq zarvok libretro-zarvok > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge failed"; }
! dpkg -s zarvok > /dev/null 2>&1 || fail "zarvok is still known to dpkg after the purge"
! dpkg -s libretro-zarvok > /dev/null 2>&1 || fail "libretro-zarvok is still known to dpkg after the purge"
left=()
while read -r path; do
  [[ $path == /. ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A directory may stay only when another package owns it.
    dpkg -S "$path" > /dev/null 2>&1 || left+=("$path")
  elif [[ -e $path || -L $path ]]; then
    left+=("$path")
  fi
done < "$work/installed.txt"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
echo "package: ok ($(wc -l < "$work/installed.txt") paths installed and removed)"
