#!/usr/bin/env python3
"""Turns the tuning lines that the engine prints at start-up into the form of
OpenBench's SPSA page: one "name, int, value, min, max, step, rate" line per
parameter.

The engine prints "name,value,min,max,step,rate" for each of its tuning
parameters before it reads commands. Give the program and this runs it with
the command "quit"; give "-" (or nothing) and it reads the start-up output
from standard input:

    spsa_openbench.py build/release/tolmarin > spsa.txt
    build/release/tolmarin quit | spsa_openbench.py
"""

import re
import subprocess
import sys

# name,value,min,max,step,rate: the value and the bounds are integers.
TUNING_LINE = re.compile(r"([A-Za-z_]\w*),(-?\d+),(-?\d+),(-?\d+),(\d+(?:\.\d*)?),(\d+(?:\.\d*)?)")


def openbench_lines(startup_text):
    """The OpenBench lines of the tuning lines found in the text, in order."""
    lines = []
    for line in startup_text.splitlines():
        m = TUNING_LINE.fullmatch(line.strip())
        if m:
            name, value, low, high, step, rate = m.groups()
            lines.append(", ".join([name, "int", value, low, high, step, rate]))
    return lines


def startup_output(program):
    proc = subprocess.run([program, "quit"], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120)
    if proc.returncode != 0:
        raise RuntimeError(f"{program} ended with status {proc.returncode}")
    return proc.stdout.decode("utf-8", "replace")


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        text = sys.stdin.read() if len(argv) < 2 or argv[1] == "-" else startup_output(argv[1])
    except (OSError, RuntimeError, subprocess.TimeoutExpired) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    lines = openbench_lines(text)
    if not lines:
        print("error: no tuning lines (name,value,min,max,step,rate) in the output",
              file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
