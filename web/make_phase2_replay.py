#!/usr/bin/env python3
"""Finds a replay that plays through the first phase into the second one.

The search drives the desktop program headless: it builds the replay a few
ticks at a time, runs `highway-borvale --headless --replay FILE --trace FILE`
on what it has so far plus the next move and a short wait in place, and keeps
the move only when the character is still walking (not thrown by a car nor
knocked down) all the while. Moves head for the nearest item left on the top
sidewalk; when no move is safe it takes back the last one and tries that
step's next choice. The run is deterministic, so the replay found plays the
same on every build.

    python3 web/make_phase2_replay.py --exe build/release/highway-borvale \\
        --seed 12345 --out web/phase2.replay
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

CHUNK = 3        # ticks a move is held for
LOOKAHEAD = 10   # ticks of standing still that must stay safe after a move
TAIL = 120       # ticks played in the second phase at the end
MAX_STEPS = 4000


def merge(steps):
    """[(held, count)] with equal neighbours merged."""
    out = []
    for held, count in steps:
        if out and out[-1][0] == held:
            out[-1] = (held, out[-1][1] + count)
        else:
            out.append((held, count))
    return out


def replay_text(seed, steps, comment=None):
    lines = ["highway-replay 1", f"seed {seed}"]
    if comment:
        lines += [f"# {c}" for c in comment]
    lines += [f"{count} {held}" for held, count in merge(steps)]
    return "\n".join(lines) + "\n"


class Runner:
    def __init__(self, exe, seed, workdir):
        self.exe = exe
        self.seed = seed
        self.workdir = workdir
        self.counter = 0

    def run(self, steps, last):
        """Runs the steps; returns the states of the last `last` ticks."""
        self.counter += 1
        base = os.path.join(self.workdir, f"run{self.counter}")
        with open(base + ".replay", "w") as f:
            f.write(replay_text(self.seed, steps))
        subprocess.run([self.exe, "--headless", "--replay", base + ".replay", "--trace", base + ".jsonl"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(base + ".jsonl", "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            # A trace line is a few kilobytes; read back far enough for `last` lines.
            want = min(size, (last + 2) * 16384)
            f.seek(size - want)
            tail = f.read().splitlines()
        os.remove(base + ".replay")
        os.remove(base + ".jsonl")
        return [json.loads(line) for line in tail[-last:]]


def safe(ticks, lives):
    return all(t["state"]["estado"] == 1 and t["state"]["vidas"] >= lives for t in ticks)


def choices(state):
    """Moves to try at this point, best first."""
    s = state["state"]
    x, y = s["jogadorx"], s["jogadory"]
    items = [e for e in state["efeitos"] if e["tipo"] != 0]
    if not items:
        return ["-"]
    target = min(items, key=lambda e: abs(e["x"] - x))
    dx = target["x"] - x
    order = []
    # Line up with the item on the bottom sidewalk, then cross straight up.
    if abs(dx) > 6 and y > 500:
        order.append("R" if dx > 0 else "L")
    order.append("U")
    if abs(dx) > 6:
        order.append("R" if dx > 0 else "L")
    order += ["-", "D", "L" if dx > 0 else "R"]
    seen = []
    for m in order:
        if m not in seen:
            seen.append(m)
    return seen


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", required=True, help="the desktop highway-borvale")
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as work:
        runner = Runner(os.path.abspath(args.exe), args.seed, work)
        # The title screen, one press of Z, and the frozen opening of the phase.
        steps = [("-", 40), ("B", 1), ("-", 380)]
        state = runner.run(steps, 1)[-1]
        if state["state"]["tela"] != 2:
            sys.exit("the game did not start")
        # The decisions so far: (steps before, state before, moves not yet tried there).
        stack = []
        pending = choices(state)
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
        for _ in range(MAX_STEPS):
            if state["state"]["fase"] >= 2:
                break
            lives = state["state"]["vidas"]
            tries = [(m, pool.submit(runner.run, steps + [(m, CHUNK), ("-", LOOKAHEAD)], CHUNK + LOOKAHEAD))
                     for m in pending]
            chosen = None
            for i, (m, fut) in enumerate(tries):
                ticks = fut.result()
                if chosen is None and safe(ticks, lives):
                    chosen = (m, i, ticks)
            if chosen is not None:
                m, i, ticks = chosen
                stack.append((steps, state, pending[i + 1:]))
                steps = steps + [(m, CHUNK)]
                state = ticks[CHUNK - 1]
                pending = choices(state)
            else:
                # Nothing is safe from here: take moves back until one has
                # a choice left untried.
                while stack and not stack[-1][2]:
                    stack.pop()
                if not stack:
                    sys.exit("no safe way found")
                steps, state, pending = stack.pop()
            s = state["state"]
            print(f"tick {state['tick']}: fase {s['fase']} x {s['jogadorx']} y {s['jogadory']} "
                  f"items {sum(1 for e in state['efeitos'] if e['tipo'])} pontos {s['pontos']}", file=sys.stderr)
        else:
            sys.exit("gave up: the second phase was not reached")
        steps.append(("-", TAIL))
        final = runner.run(steps, 1)[-1]
        if final["state"]["fase"] < 2:
            sys.exit("the replay does not reach the second phase")
        with open(args.out, "w") as f:
            f.write(replay_text(args.seed, steps, [
                "The first phase played through: the four items taken without a hit,",
                "then the second phase's opening. Made by web/make_phase2_replay.py.",
            ]))
        print(f"wrote {args.out}: {final['tick']} ticks, fase {final['state']['fase']}", file=sys.stderr)


if __name__ == "__main__":
    main()
