#!/usr/bin/env bash
# Builds the browser edition into build-web/site/: plain static files that
# any web server can serve (index.html, the page script, the audio worklet,
# zarvok.js and zarvok.wasm, the app's manifest, icons and service worker),
# each text and WebAssembly file with its .gz (and .br) twin beside it.
#   frontend/web/build.sh        (after scripts/deps.sh web)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out="$src/build-web"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Debian's Emscripten runs its JavaScript tools with whatever node is first on
# the PATH; they need Debian's own node modules (acorn).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Its system libraries come prebuilt in the package: use them, never rebuild
# or add to that cache.
export EM_FROZEN_CACHE=1
export EMCC_CORES="$jobs"

mkdir -p "$out/gen"
# The text-mode font, taken from this machine's console fonts as the desktop does at start.
fontgen="$out/font_gen"
if [[ ! -x $fontgen || $fontgen -ot "$src/frontend/web/font_gen.cpp" || $fontgen -ot "$src/frontend/shared/console_font.cpp" ||
      $fontgen -ot "$src/platform/cp437.cpp" ]]; then
  c++ -std=c++20 -O1 -I"$src" "$src/frontend/web/font_gen.cpp" "$src/frontend/shared/console_font.cpp" \
    "$src/platform/cp437.cpp" -lz -o "$fontgen"
fi
"$fontgen" "$out/gen/cp437_font.cpp.new"
if cmp -s "$out/gen/cp437_font.cpp.new" "$out/gen/cp437_font.cpp"; then
  rm "$out/gen/cp437_font.cpp.new"
else
  mv "$out/gen/cp437_font.cpp.new" "$out/gen/cp437_font.cpp"
fi

# The icons, drawn as the desktop's are (dist/make_icons.cpp, frontend/shared/icon_picture.cpp): only the ship's
# table and the palette are linked in, the rest of the game is left out.
icongen="$out/make_icons"
icon_src=("$src/dist/make_icons.cpp" "$src/frontend/shared/icon_picture.cpp" "$src/game/control/ship.cpp" "$src/toolkit/display/vgapal.cpp"
          "$src/frontend/shared/png_write.cpp" "$src/frontend/shared/png_encode.cpp" "$src/platform/host_file.cpp")
if [[ ! -x $icongen || -n $(find "${icon_src[@]}" -newer "$icongen" -print -quit) ]]; then
  c++ -std=c++20 -O1 -ffunction-sections -fdata-sections -I"$src" "${icon_src[@]}" -lpng -Wl,--gc-sections -o "$icongen"
fi
rm -rf "$out/icons"
"$icongen" "$out/icons" 16 32 48 180 192 512

flags=(-DCMAKE_BUILD_TYPE=Release -DZARVOK_FONT_SOURCE="$out/gen/cp437_font.cpp")
[[ ${CI:-} == true ]] && flags+=(-DZARVOK_WERROR=ON)
emcmake cmake -S "$src/frontend/web" -B "$out/wasm" "${flags[@]}" > "$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
cmake --build "$out/wasm" -j "$jobs"

rm -rf "$out/site.new"
mkdir -p "$out/site.new"
cp "$out/wasm/zarvok.js" "$out/wasm/zarvok.wasm" "$src"/frontend/web/site/* "$out/site.new/"
cp "$src/LICENSE" "$out/site.new/LICENSE.txt"
for d in "$out"/icons/*x*; do n=${d##*/}; cp "$d/apps/zarvok.png" "$out/site.new/icon-${n%x*}.png"; done
version=$(sed -n 's/^project(zarvok VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
python3 "$src/frontend/web/stamp_site.py" "$out/site.new" "$version"
# What a server sends compressed; PNGs are compressed already.
have_brotli=$(command -v brotli || true)
for f in "$out"/site.new/*.{html,js,css,wasm,webmanifest,txt}; do
  gzip -9 -n -k "$f"
  [[ -z $have_brotli ]] || brotli -q 11 -k "$f"
done
rm -rf "$out/site"
mv "$out/site.new" "$out/site"
echo "build-web/site: $(du -sk --exclude='*.gz' --exclude='*.br' "$out/site" | cut -f1) KB," \
  "$(cat "$out"/site/*.gz "$out"/site/*.png | wc -c) bytes gzip, $(cat "$out"/site/*.br "$out"/site/*.png 2>/dev/null | wc -c) bytes brotli"
