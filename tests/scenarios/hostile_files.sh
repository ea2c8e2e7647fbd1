#!/usr/bin/env bash
# Every file the program opens or writes, in every hostile place: see tests/hostile_files.py.
source "$(dirname "$0")/../scenario_lib.sh"
python3 "$src/tests/hostile_files.py" "$zarvok" "$work"
