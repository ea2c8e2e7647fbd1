#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Usage: scripts/deps.sh run|test
set -euo pipefail

common=(build-essential cmake pkg-config libpng-dev libsdl2-dev libvterm-dev console-setup-linux)
testing=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils time)

want=("${common[@]}")
[[ ${1:-run} == test ]] && want+=("${testing[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
