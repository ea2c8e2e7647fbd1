#!/usr/bin/env bash
# The layers include downwards only: game and toolkit reach no front end, platform
# neither (nor SDL), the shared front-end home no front end, and a front end no
# other front end. SDL belongs to the desktop alone. $1 is the source tree.
set -uo pipefail
cd "${1:?source tree}"
failed=0
# forbid FOLDER PATTERN WHY: FOLDER's sources must not include a header matching PATTERN.
forbid() {
  local hits
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$1")
  if [[ -n $hits ]]; then
    echo "FAIL: $1 includes $3:"
    echo "$hits"
    failed=1
  fi
}
for layer in game toolkit platform; do
  forbid "$layer" 'frontend/' 'a front end'
  forbid "$layer" 'SDL' 'SDL'
done
forbid toolkit 'game/' 'the game'
forbid platform 'game/|toolkit/' 'the game or the toolkit'
forbid frontend/shared 'frontend/(sdl|headless|main|web|libretro)/|SDL' 'a front end'
for front in frontend/*/; do
  front=${front%/}
  name=${front#frontend/}
  [[ $name == shared || $name == main ]] && continue
  others=$(ls -d frontend/*/ | sed 's|/$||; s|^frontend/||' | grep -vxE "shared|main|$name" | paste -sd '|')
  [[ -n $others ]] && forbid "$front" "frontend/($others)/" 'another front end'
  [[ $name != sdl ]] && forbid "$front" 'SDL' 'SDL'
done
[[ $failed == 0 ]] && echo "layers: ok"
exit $failed
