#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives exactly the files of an installed
# Zarvok; the desktop entry, the metadata and the manual page pass their
# validators; the icons are the sizes they claim; the installed program finds
# its installed help text.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR   (exit 77: a validator is missing)
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
fail() { echo "FAIL: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli man python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is missing (scripts/deps.sh package installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
app_id=$(sed -n 's/^ZARVOK_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $app_id ]] || fail "no ZARVOK_APP_ID in the build's cache"
expected=(
  bin/zarvok
  share/zarvok/readme.zvk
  share/applications/zarvok.desktop
  "share/metainfo/$app_id.metainfo.xml"
  share/man/man6/zarvok.6
  share/doc/zarvok/README.md
  share/doc/zarvok/CHANGELOG.md
  share/doc/zarvok/LICENSE
  share/doc/zarvok/screenshots/title.png
)
# The video module, where the program looks for it, when the build renders videos.
if grep -q '^ZARVOK_FFMPEG:BOOL=ON' "$build/CMakeCache.txt"; then
  expected+=("$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")/zarvok/zarvok_video.so")
fi
# The libretro core and its info file, where the build has it.
if grep -q '^ZARVOK_LIBRETRO:BOOL=ON' "$build/CMakeCache.txt"; then
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  expected+=("${libdir:-lib}/libretro/zarvok_libretro.so" share/libretro/info/zarvok_libretro.info)
fi
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/zarvok.png"); done
got=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[[ $got == "$want" ]] || fail "installed files differ: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
[[ -x $prefix/bin/zarvok ]] || fail "the program is not executable"
if grep -q '^ZARVOK_FFMPEG:BOOL=ON' "$build/CMakeCache.txt"; then
  help=$("$prefix/bin/zarvok" --help)
  grep -q 'writes WebM' <<<"$help" || fail "the installed program finds no video module"
fi
cmp -s "$prefix/share/zarvok/readme.zvk" "$src/data/readme.zvk" || fail "the installed help text is not data/readme.zvk"
for doc in CHANGELOG.md LICENSE; do
  cmp -s "$prefix/share/doc/zarvok/$doc" "$src/$doc" || fail "share/doc/zarvok/$doc is not the tree's"
done
cmp -s "$prefix/share/doc/zarvok/README.md" "$src/dist/player-guide.md" ||
  fail "share/doc/zarvok/README.md is not the player's guide (dist/player-guide.md)"
# The guide names the window's own keys and the settings file.
for word in F12 Alt+Enter Ctrl+Minus Ctrl+Equals zarvok.conf; do
  grep -qF -- "$word" "$prefix/share/doc/zarvok/README.md" || fail "the player's guide does not mention $word"
done

out=$(desktop-file-validate "$prefix/share/applications/zarvok.desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" > "$work/as.txt" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.txt")"
# As lintian checks manual pages: every warning of groff and man counts.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/man6/zarvok.6" \
  > /dev/null 2> "$work/man.txt" || fail "man -l failed: $(cat "$work/man.txt")"
[[ ! -s $work/man.txt ]] || fail "man -l warns: $(cat "$work/man.txt")"
groff -ww -man -z "$prefix/share/man/man6/zarvok.6" 2> "$work/groff.txt" || fail "groff failed: $(cat "$work/groff.txt")"
[[ ! -s $work/groff.txt ]] || fail "groff warns: $(cat "$work/groff.txt")"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man6/zarvok.6" 2> /dev/null > "$work/man.txt"
for section in OPTIONS KEYS ENVIRONMENT FILES "EXIT STATUS"; do
  grep -q "^$section" "$work/man.txt" || fail "the manual page has no $section section"
done
# Every option --help lists is in the manual page.
for opt in $("$prefix/bin/zarvok" --help | grep -o '^  \(-[a-zA-Z], \)\?--[a-z-]*' | grep -o -- '--[a-z-]*'); do
  grep -q -- "$opt" "$work/man.txt" || fail "the manual page lacks $opt"
done
# The manual's desktop settings are written at build time from the settings
# table: each setting of the template --write-config writes heads an entry there.
settings=$(XDG_CONFIG_HOME=$work/config "$prefix/bin/zarvok" --write-config=- | sed -n 's/^#\{0,1\} \{0,1\}\([a-z-]*\) = .*/\1/p')
[[ $(wc -w <<< "$settings") -ge 10 ]] || fail "the template names only: $settings"
section=$(sed -n '/^   Desktop settings/,/^   [A-Z]/p' "$work/man.txt")
for name in $settings; do
  grep -q -- "^       --$name\b" <<< "$section" || fail "the manual's desktop settings lack --$name"
done

homepage=$(sed -n 's/^ZARVOK_HOMEPAGE:[A-Z]*=//p' "$build/CMakeCache.txt")
python3 - "$prefix" "$prefix/share/metainfo/$app_id.metainfo.xml" "$homepage" "${sizes[@]}" <<'PY'
import re, struct, sys
prefix, metainfo, homepage, sizes = sys.argv[1], sys.argv[2], sys.argv[3], [int(s) for s in sys.argv[4:]]
def png_header(path):
    head = open(path, "rb").read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"FAIL: {path} is no PNG")
    return struct.unpack(">IIBB", head[16:26])
for s in sizes:
    path = f"{prefix}/share/icons/hicolor/{s}x{s}/apps/zarvok.png"
    w, h, depth, kind = png_header(path)
    if (w, h) != (s, s) or kind != 6:
        sys.exit(f"FAIL: {path} is {w}x{h} colour type {kind}, not {s}x{s} RGBA")
# The metadata names a web address only when a homepage is set: then its
# screenshot there is the installed picture's size, at 4:3.
text = open(metainfo).read()
w, h, _, _ = png_header(f"{prefix}/share/doc/zarvok/screenshots/title.png")
if w * 3 != h * 4:
    sys.exit(f"FAIL: the screenshot is {w}x{h}, not 4:3")
addresses = re.findall(r'[a-z]+://[^<"\s]+|[\w.-]+@[\w.-]+', text)
if not homepage:
    if addresses:
        sys.exit(f"FAIL: with no homepage set the metadata names {addresses}")
else:
    m = re.search(r'<image type="source" width="(\d+)" height="(\d+)">([^<]*)<', text)
    if not m or (w, h) != (int(m[1]), int(m[2])) or m[3] != homepage + "/screenshots/title.png":
        sys.exit(f"FAIL: the screenshot is {w}x{h}, the metadata says {m and m.groups()}")
    if f'<url type="homepage">{homepage}</url>' not in text:
        sys.exit("FAIL: the metadata does not name the homepage " + homepage)
PY

# Started from elsewhere, the installed program copies its installed help text.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$prefix/bin/zarvok" --headless --data-dir "$work/data" --ticks 1 > /dev/null 2>&1) ||
  fail "the installed program failed to run"
cmp -s "$work/data/readme.zvk" "$src/data/readme.zvk" || fail "the installed program did not copy its help text"
[[ -z $(ls -A "$work/elsewhere") ]] || fail "the installed program wrote into the directory it was started in"
echo "ok"
