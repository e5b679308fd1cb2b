"""Shared helpers of the protocol tests: run the real programs over pipes."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import uci_engine  # noqa: E402  (the engine pipe, shared with the tools)

STARTPOS_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# Lines the threads print when they start on a machine with many processors.
BINDING_LINE = re.compile(r"(Failed to )?[Bb]ind thread \d+ to node \d+")

# The last line printed before the command loop starts.
LAST_TUNING_LINE = "FutilityPruningFactor,200,0,400,20,0.0020"


def program(variable, what="a built program"):
    """Path of the program that the environment variable names; the test is
    skipped without it."""
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        raise unittest.SkipTest(f"{variable} does not name {what}")
    return path


def binary(lean=False):
    """Path of the program under test; the test is skipped without it."""
    return program("TOLMARIN_LEAN" if lean else "TOLMARIN")


# The repository's own test data; TOLMARIN_DATA_DIR names another folder.
DEFAULT_DATA_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "..", "data"))


def data_dir():
    """The test-data folder: TOLMARIN_DATA_DIR when set, else tests/data. A
    folder that is not there fails the test: data is never a reason to skip."""
    path = os.environ.get("TOLMARIN_DATA_DIR") or DEFAULT_DATA_DIR
    if not os.path.isdir(path):
        raise AssertionError(f"no test-data folder {path} (TOLMARIN_DATA_DIR, default tests/data)")
    return path


def data_file(*parts):
    """Path of a file of the test data; the test fails when it is missing."""
    path = os.path.join(data_dir(), *parts)
    if not os.path.exists(path):
        raise AssertionError(f"test data {path} is missing")
    return path


def run(commands, lean=False, args=(), timeout=60, cwd=None, raw_input=None, program=None):
    """Runs the program (by default the one under test) on the command lines
    (or raw input bytes) and returns (stdout text, stderr text, exit status)."""
    data = raw_input if raw_input is not None else "".join(c + "\n" for c in commands).encode()
    proc = subprocess.run([program or binary(lean), *args], input=data, capture_output=True,
                          timeout=timeout, cwd=cwd)
    return (proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"),
            proc.returncode)


def network_bench_nodes(program=None, depth=10, timeout=300):
    """The node total of "bench 16 1 <depth>" with "Use Network" on: the
    same on every processor level and system, whichever vector code runs."""
    _, err, rc = run(["setoption name Use Network value true", f"bench 16 1 {depth}", "quit"],
                     program=program, timeout=timeout)
    found = re.search(r"^Nodes searched  : (\d+)$", err, re.M)
    if rc != 0 or not found:
        raise AssertionError(f"no node total from {program or binary()}:\n{err[-2000:]}")
    return int(found.group(1))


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
    ("info string Hash LargePages ", where the system offers huge pages, or
    "No Privilege for LargePages" on Windows without the privilege): the
    table is made before the books are opened."""
    first_book = books[0] if books else len(lines)
    for i, line in enumerate(lines[:first_book]):
        if line.startswith(("info string Hash LargePages ", "No Privilege for LargePages")):
            return [i]
    return []


def startup_binding_lines(lines, books):
    """Indexes of the "Bind thread " lines of the search threads made at
    start-up (with "Threads" above 8, its default on larger machines): the
    threads are made before the books are opened."""
    first_book = books[0] if books else len(lines)
    return [i for i, line in enumerate(lines[:first_book])
            if BINDING_LINE.fullmatch(line)]


def answers(commands, lean=False, **kwargs):
    """The output lines of the commands, without the start-up banner."""
    out, err, rc = run(commands, lean=lean, **kwargs)
    if rc != 0:
        raise AssertionError(f"exit status {rc}; stderr: {err[:2000]}")
    return split_startup(out)[1]


def bestmove(lines):
    """The move of the "bestmove" line that ends the lines of a search."""
    return lines[-1].split()[1]


def hardware_threads(startup_lines):
    for line in startup_lines:
        m = re.fullmatch(r"Numa node processor : (\d+)", line)
        if m:
            return int(m.group(1))
    raise AssertionError("no processor line")


class Session(uci_engine.UciEngine):
    """One running program spoken to line by line (the tools' engine pipe);
    every wait has a deadline and a missing answer fails the test. The
    binding lines of threads that start during the session are left out."""

    failure = AssertionError

    def __init__(self, lean=False, program=None, **popen):
        super().__init__(program or binary(lean), ignored=BINDING_LINE, **popen)

    def go(self, go, position="position startpos", timeout=60):
        """The output of one search up to its "bestmove" line."""
        self.send(position, go)
        return self.until(lambda l: l.startswith("bestmove"), timeout)

    def search(self, fen, go, moves=(), timeout=60):
        """The output of one search of the FEN position up to "bestmove"."""
        position = f"position fen {fen}" + (" moves " + " ".join(moves) if moves else "")
        return self.go(go, position, timeout)

    def legal_moves(self, fen):
        """The legal moves of the FEN position, as the program lists them."""
        moves = uci_engine.legal_moves(self, fen)
        if moves is None:
            raise AssertionError(f"the program refuses the position {fen}")
        return moves


def session(test, lean=False, threads=1, options=()):
    """A session closed when the test ends, with "Threads" and the options set."""
    s = Session(lean)
    test.addCleanup(s.close)
    s.send(f"setoption name Threads value {threads}")
    for name, value in options:
        s.send(f"setoption name {name} value {value}")
    s.ready()
    return s


def main():
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
