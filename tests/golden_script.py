"""Writes the long golden-run script: random play from a fixed linear congruential
generator (the same on every Python), with help, the hall of fame, typed names and
game overs mixed in, and a dump every 3,000 ticks or so.

Usage: golden_script.py TICKS SEED > script.txt
"""
import sys

ticks, state = int(sys.argv[1]), int(sys.argv[2])


def rnd(n):
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return (state >> 8) % n


out = []
t, next_dump = 5, 5
while t < ticks - 200:
    if t >= next_dump:
        out.append("%d dump d%07d.dump" % (t, t))
        next_dump += 3000
    r = rnd(1000)
    if r < 3:  # help, left with a second F1
        out.append("%d hold F1 2" % t)
        t += 40 + rnd(40)
        out.append("%d hold F1 2" % t)
    elif r < 6:  # hall of fame, left with any key
        out.append("%d hold F2 2" % t)
        t += 30 + rnd(40)
        out.append("%d hold Space 2" % t)
    elif r < 7:
        out.append("%d hold F10 3" % t)
    elif r < 12:  # a name, should the name entry be up
        out.append("%d type Pilot %d" % (t, rnd(100)))
        t += 30
        out.append("%d tap Enter" % t)
    elif r < 30:
        out.append("%d hold Enter 1" % t)
    elif r < 40:
        out.append("%d hold Tab 1" % t)
    elif r < 120:
        out.append("%d hold %s %d" % (t, ["Left", "Right"][rnd(2)], 5 + rnd(30)))
    else:
        out.append("%d hold %s %d" % (t, ["Up", "Down"][rnd(2)], 1 + rnd(8)))
        t += rnd(2)
        out.append("%d hold Space 1" % t)
    t += 2 + rnd(4)
print("\n".join(out))
