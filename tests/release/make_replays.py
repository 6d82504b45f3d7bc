#!/usr/bin/env python3
"""Writes the long replays of the release test (replays/long*.replay).

Each is a game of many thousand ticks from the title: random walking and
standing, with now and then a pause (P, a few ticks held, P again), a
lost and regained focus, a press of Z and, in the first two, F1 (which
gives a life only where a Cheat.dat is). The files are committed; this
script says how they were made and makes them again the same (Python's
random generator is the same on every machine):

    python3 tests/release/make_replays.py tests/release/replays
"""
import os
import random
import sys


def make(seed, ticks, cheat_keys, path):
    r = random.Random(seed)
    out = ["highway-replay 1", "seed %d" % (seed * 7919 % 2**32), "40 -", "1 B"]
    helds = ["-", "U", "U", "U", "UL", "UR", "L", "R", "D", "B", "U"]
    t = 0
    while t < ticks:
        c = r.randint(1, 60)
        out.append("%d %s" % (c, r.choice(helds)))
        t += c
        x = r.random()
        if x < 0.03:
            out += ["key p", "%d U" % r.randint(1, 5), "key p"]
        elif x < 0.05:
            out += ["focus off", "%d -" % r.randint(1, 9), "focus on"]
        elif x < 0.08 and cheat_keys:
            out.append("key f1")
        elif x < 0.09:
            out += ["%d B" % r.randint(1, 3)]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "replays")
    os.makedirs(folder, exist_ok=True)
    make(1, 40000, True, os.path.join(folder, "long1.replay"))
    make(2, 60000, True, os.path.join(folder, "long2.replay"))
    make(3, 20000, False, os.path.join(folder, "long3.replay"))


if __name__ == "__main__":
    main()
