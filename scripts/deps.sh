#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Usage: scripts/deps.sh GROUP...   (run, test, fuzz, package, web, desktop, libretro, anchor)
set -euo pipefail

declare -A groups
groups[run]="build-essential cmake pkg-config libpng-dev libsdl2-dev libvterm-dev console-setup-linux libavformat-dev libavcodec-dev libavutil-dev libswscale-dev"
groups[test]="${groups[run]} googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils x11-xkb-utils libgl1-mesa-dri time python3 ffmpeg"
groups[fuzz]="clang libclang-rt-14-dev"
groups[package]="debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db xdg-user-dirs"
groups[web]="emscripten chromium nodejs python3 cmake g++ zlib1g-dev libpng-dev brotli console-setup-linux"
groups[desktop]="twm openbox"
groups[anchor]="dosbox nasm xvfb xauth xdotool python3"
groups[libretro]="retroarch libgl1-mesa-dri xvfb xauth xdotool time python3"

want=()
for g in "${@:-run}"; do
  [[ -n ${groups[$g]+x} ]] || { echo "deps.sh: unknown group '$g'" >&2; exit 2; }
  read -r -a pkgs <<<"${groups[$g]}"
  want+=("${pkgs[@]}")
done

missing=()
# npm may come with the host's own Node.js build; Debian's package only when it is absent.
for g in "$@"; do [[ $g == web ]] && ! command -v npm >/dev/null && want+=(npm); done
# One query for all of them: this runs before every ./run, so it must be quick.
declare -A installed
while read -r status package; do
  [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${want[@]}" 2>/dev/null || true)
for p in "${want[@]}"; do
  [[ -n ${installed[$p]+x} ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
