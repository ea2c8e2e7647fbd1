#!/usr/bin/env bash
# CI: builds the browser edition and drives it in Debian's chromium, headless,
# through puppeteer-core (installed from the lock file; no browser download).
# Everything it makes or caches stays in build-web/ and build-web-ci/.
set -euo pipefail
cd "$(dirname "$0")/.."
export CI=true
scripts/deps.sh web test

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
CMAKE_BUILD_PARALLEL_LEVEL=$jobs frontend/web/build.sh

# The native program gives the pictures, dumps and trace the page must match.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOK_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target zarvok

# The whole site, compressed as the server sends it (the build's .gz and .br
# twins), stays within 250 KB.
total=0
for f in build-web/site/*; do
  [[ $f == *.gz || $f == *.br ]] && continue
  gz=$f; [[ -f $f.gz ]] && gz=$f.gz
  br=$f; [[ -f $f.br ]] && br=$f.br
  printf '  %-22s %8d bytes, %8d gzip, %8d br\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(stat -c %s "$gz")" "$(stat -c %s "$br")"
  total=$((total + $(stat -c %s "$br")))
done
echo "site transfer (br where it helps): $total bytes"
((total <= 250 * 1024)) || { echo "FAIL: the site is more than 250 KB compressed"; exit 1; }

# The test and its npm packages run from the build directory, so nothing lands in the tree.
t=build-web/test
rm -rf "$t"
mkdir -p "$t"
cp frontend/web/test/package.json frontend/web/test/package-lock.json frontend/web/test/*.mjs \
  frontend/web/test/*.txt "$t/"
(cd "$t" && npm ci --cache "$PWD/../npm-cache" --no-audit --no-fund --loglevel=error)
timeout 600 node "$t/web_test.mjs" --site build-web/site --zarvok build/zarvok --source . --out build-web/test-screens
