#!/usr/bin/env bash
# CI: the desktop under simple window managers. Installs them (scripts/deps.sh
# desktop), then runs the desktop's X scenarios with every window manager
# required, so none of their cases is skipped, once per renderer (software, opengl).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test desktop
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOK_WERROR=ON > /dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zarvok
cd build
ZARVOK_REQUIRE_WM=1 ctest --output-on-failure -R '^scenario\.desktop_' --timeout 300
