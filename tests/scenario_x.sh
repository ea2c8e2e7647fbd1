# Sourced by the scenarios that drive a window: an X server of their own, and
# waits that end on the thing waited for, each bounded, with what it waited
# for in its failure. The functions are exported, so the session scripts the
# scenarios run inside the X server have them too.
#
# ZARVOK_TEST_RENDERER (software or opengl, set by tests/CMakeLists.txt) is
# the SDL renderer the window's runs ask for: software is the CPU's drawing
# into the window system's buffer, opengl SDL's accelerated renderer (Mesa's
# llvmpipe under Xvfb).
export ZVK_RENDERER=${ZARVOK_TEST_RENDERER:-software}
case $ZVK_RENDERER in
  software | opengl) ;;
  *) echo "FAIL: ZARVOK_TEST_RENDERER=$ZVK_RENDERER is neither software nor opengl"; exit 1 ;;
esac
# The sanitizer build runs some times slower: every wait may last that much longer.
export ZVK_WAIT_SCALE=1
if [[ ${ZARVOK_SANITIZED:-0} == 1 ]]; then
  ZVK_WAIT_SCALE=4
  # Mesa's drivers keep blocks to the end, and they are unloaded before the
  # leak check, so their frames have no names to suppress them by: the OpenGL
  # runs check memory errors but not leaks (the software runs check both).
  [[ $ZVK_RENDERER == opengl ]] && export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fi

# await SECONDS WHAT COMMAND...: runs the command every 50 ms until it
# succeeds; after SECONDS (times ZVK_WAIT_SCALE) it says what it waited for and fails.
await() {
  local seconds=$(($1 * ZVK_WAIT_SCALE)) what=$2
  shift 2
  local end=$((${EPOCHREALTIME/./} + seconds * 1000000))
  until "$@" > /dev/null 2>&1; do
    if ((${EPOCHREALTIME/./} > end)); then
      echo "FAIL: waited $seconds s for $what"
      return 1
    fi
    sleep 0.05
  done
}

# has_text FILE TEXT: the file holds the text.
has_text() { grep -qF -- "$2" "$1" 2> /dev/null; }

# window_size WID: WIDTHxHEIGHT as the X server has it.
window_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
has_size() { [[ $(window_size "$1") == "$2" ]]; }

# await_zarvok: the id of the first window titled Zarvok, once it is mapped.
await_zarvok() { timeout $((20 * ZVK_WAIT_SCALE)) xdotool search --sync --onlyvisible --name '^Zarvok$' | head -1; }

# await_window PID ERRFILE: sets wid to the id of the window of zarvok (PID,
# its messages in ERRFILE); if none shows, says why and ends the script.
await_window() {
  local status=0
  wid=$(await_zarvok) || true
  [[ -n $wid ]] && return 0
  if kill -0 "$1" 2> /dev/null; then
    echo "FAIL: no window titled Zarvok within $((20 * ZVK_WAIT_SCALE)) s; zarvok still runs; the display's windows:"
    xwininfo -root -tree 2> /dev/null | head -40
  else
    wait "$1" || status=$?
    echo "FAIL: no window titled Zarvok: zarvok ended with status $status"
  fi
  tail -20 "$2" | sed 's/^/  zarvok: /'
  exit 1
}

# root_props: the root window's properties; a window manager adds its own once it runs.
root_props() { xprop -root 2> /dev/null | cut -d' ' -f1 | sort; }

# start_wm NAME: starts the window manager and waits until it has announced
# itself on the root window. Openbox announces itself before it has finished
# starting, and a window mapped in between may never be managed nor shown: it
# is waited for until it has set the last of its properties (_NET_WORKAREA).
start_wm() {
  local before
  before=$(root_props)
  "$1" > "$1.txt" 2>&1 &
  if [[ $1 == openbox ]]; then
    await 10 "openbox to finish starting" eval 'root_props | grep -q "^_NET_WORKAREA("'
  else
    await 10 "$1 to take the display" eval '[[ $(root_props) != "$before" ]]'
  fi
}

# check_renderer FILE: the run's statistics (ZARVOK_STATS=1, in FILE) name the
# renderer asked for.
check_renderer() {
  local want=$ZVK_RENDERER
  [[ $want == software ]] && want="window surface (software)"
  grep -qF "zarvok stats: renderer $want," "$1" ||
    { echo "FAIL: the window's renderer is not $want: $(grep -F 'zarvok stats: renderer' "$1")"; return 1; }
}

# with_x SECONDS COMMAND...: runs the command, bounded by SECONDS, with DISPLAY
# naming a new Xvfb (1280 x 1024) on a display number that the server found
# free itself; the server stops with the command. -noreset: Xvfb otherwise
# starts over, on its default keymap, each time its last client leaves (as
# setxkbmap does, before any window opens).
with_x() {
  local seconds=$1 dir xpid status=0
  shift
  dir=$(mktemp -d /tmp/zvk-x.XXXXXX)  # (not in $TMPDIR, which a scenario may be watching)
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.txt" &
  xpid=$!
  if ! await 10 "Xvfb to report its display" grep -qx '[0-9][0-9]*' "$dir/display"; then
    cat "$dir/xvfb.txt"
    kill "$xpid" 2> /dev/null
    rm -rf "$dir"
    return 1
  fi
  DISPLAY=:$(cat "$dir/display") timeout "$seconds" "$@" || status=$?
  kill "$xpid" 2> /dev/null
  wait "$xpid" 2> /dev/null
  rm -rf "$dir"
  return $status
}

export -f await has_text window_size has_size await_zarvok await_window root_props start_wm check_renderer
