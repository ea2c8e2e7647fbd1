#!/usr/bin/env bash
# The stray-declaration check passes on the source tree and fails on a copy with a
# .cpp that declares another file's function; the report names the file, the line
# and the function.
source "$(dirname "$0")/../scenario_lib.sh"

python3 "$src/.ci/check_decls.py" "$src" > tree.txt || fail "the tree has stray declarations: $(cat tree.txt)"

mkdir -p copy/toolkit/display copy/platform
cat > copy/platform/timer.cpp <<'C'
#include <cstdint>
uint8_t timer_port61() { return 0; }
C
cat > copy/toolkit/display/brk.cpp <<'C'
#include <cstdint>
namespace {
void helper();          // its own, defined below: fine
}
uint8_t timer_port61();  // planted: timer.cpp defines it
static void helper2();
void helper() {}
static void helper2() {}
C
status=0
python3 "$src/.ci/check_decls.py" copy > planted.txt || status=$?
[[ $status == 1 ]] || fail "a planted declaration passed the check (status $status): $(cat planted.txt)"
grep -q "toolkit/display/brk.cpp:5: declares timer_port61()" planted.txt || fail "wrong report: $(cat planted.txt)"
[[ $(grep -c declares planted.txt) == 1 ]] || fail "a file's own declarations were reported: $(cat planted.txt)"
echo "check_decls: ok"
