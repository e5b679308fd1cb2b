"""Shared helpers of the protocol tests: run the real programs over pipes."""

import os
import re
import subprocess
import sys
import unittest

STARTPOS_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# The last line printed before the command loop starts.
LAST_TUNING_LINE = "FutilityPruningFactor,200,0,400,20,0.0020"


def binary(lean=False):
    """Path of the program under test; the test is skipped without it."""
    name = "TOLMARIN_LEAN" if lean else "TOLMARIN"
    path = os.environ.get(name)
    if not path or not os.path.exists(path):
        raise unittest.SkipTest(f"{name} does not name a built program")
    return path


def data_dir():
    path = os.environ.get("TOLMARIN_DATA_DIR")
    if not path or not os.path.isdir(path):
        raise unittest.SkipTest("TOLMARIN_DATA_DIR does not name the test data; skipping")
    return path


def run(commands, lean=False, args=(), timeout=60, cwd=None, raw_input=None):
    """Runs the program on the command lines (or raw input bytes) and returns
    (stdout text, stderr text, exit status)."""
    data = raw_input if raw_input is not None else "".join(c + "\n" for c in commands).encode()
    proc = subprocess.run([binary(lean), *args], input=data, capture_output=True,
                          timeout=timeout, cwd=cwd)
    return (proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"),
            proc.returncode)


def split_startup(stdout):
    """Splits the output into the start-up lines (up to the last tuning
    line) and the lines the commands produced. The two lines of the books
    opened at start-up ("Book loaded: ", "Failed to open ") are in neither."""
    lines = stdout.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    try:
        end = lines.index(LAST_TUNING_LINE) + 1
    except ValueError:
        raise AssertionError("start-up output incomplete:\n" + stdout[:2000])
    rest = lines[end:]
    books = book_lines(rest)
    skipped = books + startup_table_line(rest, books) + startup_binding_lines(rest, books)
    return lines[:end], [l for i, l in enumerate(rest) if i not in skipped]


def book_lines(lines):
    """Indexes of the start-up lines of the two books ("Book loaded: " or
    "Failed to open ", one per book): the first two such lines, since both
    books are opened before the first command is read."""
    books = [i for i, l in enumerate(lines) if l.startswith(("Book loaded: ", "Failed to open "))]
    return books[:2]


def startup_table_line(lines, books):
    """Index of the line of the transposition table allocated at start-up
    ("info string Hash LargePages ", where the system offers huge pages):
    the table is made before the books are opened."""
    first_book = books[0] if books else len(lines)
    for i, line in enumerate(lines[:first_book]):
        if line.startswith("info string Hash LargePages "):
            return [i]
    return []


def startup_binding_lines(lines, books):
    """Indexes of the "Bind thread " lines of the search threads made at
    start-up (with "Threads" above 8, its default on larger machines): the
    threads are made before the books are opened."""
    first_book = books[0] if books else len(lines)
    return [i for i, line in enumerate(lines[:first_book])
            if re.fullmatch(r"(Failed to bind|Bind) thread \d+ to node \d+", line)]


def answers(commands, lean=False, **kwargs):
    """The output lines of the commands, without the start-up banner."""
    out, err, rc = run(commands, lean=lean, **kwargs)
    if rc != 0:
        raise AssertionError(f"exit status {rc}; stderr: {err[:2000]}")
    return split_startup(out)[1]


def hardware_threads(startup_lines):
    for line in startup_lines:
        m = re.fullmatch(r"Numa node processor : (\d+)", line)
        if m:
            return int(m.group(1))
    raise AssertionError("no processor line")


def main():
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
