#!/usr/bin/env bash
# The title screen and the game screen as the player sees them: their layout read
# back from dumps (texture and frame colours, the scanner frame, every text at its
# cells, read with the wide font's own glyphs), and the pictures compared with the
# reference screenshots in tests/reference. ZVK_UPDATE_REFERENCES=1 rewrites them.
source "$(dirname "$0")/../scenario_lib.sh"

cat > script.txt <<'S'
4 dump title.dump
4 shot title.png
5 tap Enter
30 dump game.dump
30 shot game.png
31 quit
S
"$zarvok" --headless --start-time 1995-10-15T10:00:00 --script script.txt > stdout.txt 2> stderr.txt ||
  fail "zarvok exited with status $?"
if [[ ${ZVK_UPDATE_REFERENCES:-} == 1 ]]; then
  cp title.png game.png "$src/tests/reference/"
fi

python3 - "$src" <<'PY'
import re, sys

src = sys.argv[1]
errors = []
def check(ok, what):
    if not ok:
        errors.append(what)

def load_dump(path):
    d = read_dump(path)
    return d.mode, d.dac, d.frame

from scenario_dump import dac_rgb, read_dump
from scenario_png import read_png as load_png

# The wide font's glyphs, cut from the sheet in the source.
fonts = open(src + '/toolkit/display/vgaprn_fonts.cpp').read()
body = fonts.split('constexpr char WideSheet[] =')[1].split('\n    ;')[0]
rows = [m for l in body.split('\n') if not l.strip().startswith('//') for m in re.findall(r'"([^"]*)"', l)]
glyphs = {32 + g: [rows[(g // 8) * 8 + r][(g % 8) * 9:(g % 8) * 9 + 8] for r in range(8)] for g in range(96)}

def read_text(screen, column, row, n, ink, background=None):
    text = ''
    for i in range(n):
        x0, y0 = (column - 1 + i) * 8, (row - 1) * 8
        found = '?'
        for ch, g in glyphs.items():
            if all((screen[(y0 + r) * 320 + x0 + c] == ink) == (g[r][c] == '*') and
                   (background is None or g[r][c] == '*' or screen[(y0 + r) * 320 + x0 + c] == background)
                   for r in range(8) for c in range(8)):
                found = chr(ch)
                break
        text += found
    return text

def compare_with_reference(name, dac, screen, skip):
    w, h, ref = load_png('%s/tests/reference/%s.png' % (src, name))
    check((w, h) == (320, 200), name + ' reference is not 320 x 200')
    bad = [(x, y) for y in range(200) for x in range(320)
           if not skip(x, y) and dac_rgb(dac, screen[y * 320 + x]) != ref[y * 320 + x]]
    check(not bad, '%s differs from its reference at %d pixels, first %s' % (name, len(bad), bad[:3]))

# The title screen.
mode, dac, screen = load_dump('title.dump')
check(mode == 0x13, 'title: not mode 13h')
title_lines = [
    (1, 1, 11, 'Welcome to Zarvok!'), (1, 3, 15, 'Brought to you by Tolvane'),
    (1, 5, 10, 'Version dated Oct 15 1995'), (3, 7, 14, 'Controls: (press F1 for Help)'),
    (5, 9, 14, 'A,Z - up and down movement'), (5, 10, 14, 'K,L - left and right movement'),
    (5, 11, 14, '[Space] - fire laser cannon'), (5, 12, 14, '[Enter] - fire smart bomb'),
    (5, 13, 14, '[Tab] - hyperspace'), (5, 14, 14, '[F1] - help'), (5, 15, 14, '[F2] - highscores'),
    (5, 16, 14, '[F5] - sound on/off'), (5, 17, 14, '[F9] - shell to DOS'), (5, 18, 14, '[F10] - Game Over'),
    (5, 19, 14, 'J - joystick on/off (Ctrl-J: Calib)'), (3, 21, 14, 'Bonuses at every 10,000 points'),
    (1, 25, 12, 'Press enter to start...'),
]
for column, row, colour, text in title_lines:
    got = read_text(screen, column, row, len(text), colour)
    check(got == text, 'title (%d,%d): %r, not %r' % (column, row, got, text))
check(15 not in screen[22 * 8 * 320:23 * 8 * 320], 'title shows a previous score after start-up')
texture = {124, 125, 126, 133, 134, 135}
free_rows = [y for y in range(200) if (y // 8) in (1, 3, 5, 7, 19, 21, 23)]
check({screen[y * 320 + x] for y in free_rows for x in range(320)} == texture, 'title texture colours')
cursor = {screen[y * 320 + x] for y in range(192, 200) for x in range(184, 192)}
check(cursor in ({134}, {12}), 'title cursor cell shows %s' % cursor)
compare_with_reference('title', dac, screen, lambda x, y: False)

# The game screen.
mode, dac, screen = load_dump('game.dump')
px = lambda x, y: screen[y * 320 + x]
check(all(px(x, y) == 32 for x in range(320) for y in (0, 199)), 'game: border rows')
check(all(px(x, y) == 32 for x in (0, 319) for y in list(range(0, 50)) + list(range(178, 200))), 'game: border columns')
check(all(px(x, y) == 15 for x in range(1, 319) for y in (49, 178)), 'game: playfield frame rows')
check(all(px(x, y) == 15 for x in (0, 319) for y in range(50, 178)), 'game: playfield frame columns')
for y in (29, 46):
    line = [px(x, y) for x in range(96, 224)]
    white = [96 + i for i, c in enumerate(line) if c == 15]
    check(white == list(range(141, 180)), 'scanner row %d: colour 15 at %s..%s' % (y, white[:1], white[-1:]))
    check(all(c in (1, 15) for c in line), 'scanner row %d holds other colours' % y)
check(all(px(x, y) == 1 for x in (95, 224) for y in range(30, 46)), 'scanner side lines')
inside = {px(x, y) for x in range(96, 224) for y in range(30, 46)}
check(157 in inside, 'scanner background')
status = [(2, 2, 'Score:0'), (2, 4, 'Wave: 1'), (32, 2, 'Ships: 4'), (32, 4, 'Bombs: 4')]
for column, row, text in status:
    got = read_text(screen, column, row, len(text), 15, 188)
    check(got == text, 'status (%d,%d): %r, not %r' % (column, row, got, text))
game_texture = {188, 189, 190, 191, 78}
margin = {px(x, y) for x in range(1, 319) for y in list(range(17, 23)) + list(range(179, 199))}
check(margin == game_texture, 'game texture colours: %s' % sorted(margin))

def changing(x, y):
    # What other parts of the game draw: the playfield, the blips, the status texts.
    return ((1 <= x <= 318 and 50 <= y <= 177) or (96 <= x <= 223 and 30 <= y <= 45) or
            (y in range(8, 16) or y in range(24, 32)) and (8 <= x < 136 or 248 <= x < 320))
compare_with_reference('game', dac, screen, changing)

if errors:
    for e in errors[:20]:
        print('FAIL: ' + e)
    sys.exit(1)
PY
echo "screens: ok"
