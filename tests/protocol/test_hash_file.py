"""The hash file and the sizing of the transposition table, through the
program: a saved table makes the same search after a restart cheaper, failed
saves and loads say so and harm nothing, and a size the system refuses keeps
the engine working."""

import os
import re
import resource
import signal
import subprocess
import tempfile
import unittest

import engine

NODES = re.compile(r"^info .*\bdepth (\d+)\b.*\bnodes (\d+)\b")


class Session(engine.Session):
    """The program with its standard error kept, past its start-up lines."""

    def __init__(self, preexec_fn=None, cwd=None):
        super().__init__(stderr=subprocess.PIPE, preexec_fn=preexec_fn, cwd=cwd)
        # Past the start-up lines (threads, table, books).
        self.ask()

    def read_until(self, pattern, timeout=60):
        """Lines up to and including the first that matches the pattern."""
        return self.until(lambda l: re.search(pattern, l), timeout)

    def ask(self, *commands, timeout=60):
        """Runs the commands and returns their lines, up to "readyok"."""
        self.send(*commands, "isready")
        return self.read_until(r"^readyok$", timeout)[:-1]

    def close(self):
        """Ends the program and returns (exit status, standard error)."""
        return self.close_with_errors()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        engine.Session.close(self)


def info_lines(lines):
    return [l for l in lines if l.startswith("info string ")]


class HashFileTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tolmarin_hash_")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def search_nodes(self, session, depth):
        lines = session.read_until(r"^bestmove ", timeout=120)
        counts = [(int(m.group(1)), int(m.group(2))) for m in map(NODES.match, lines) if m]
        if not counts:
            self.skipTest("the search prints no node counts in this build")
        self.assertEqual(counts[-1][0], depth, "\n".join(lines[-5:]))
        return counts[-1][1]

    def test_saved_table_makes_the_same_search_cheaper(self):
        path = os.path.join(self.dir, "analysis.hsh")
        kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
        searches = [("position startpos", 14), (f"position fen {kiwipete}", 11)]
        fresh = loaded = 0
        for position, depth in searches:
            with Session() as first:
                first.ask("setoption name Threads value 1", "setoption name Hash value 16",
                          f"setoption name HashFile value {path}")
                first.send(position, f"go depth {depth}")
                fresh += self.search_nodes(first, depth)
                written = info_lines(first.ask("setoption name SaveHashtoFile"))
                self.assertEqual(written,
                                 [f"info string Hash file {path} written (16777216 bytes)"])
                self.assertEqual(first.close()[0], 0)
            self.assertEqual(os.path.getsize(path), 16777216)

            # A fresh program: the histories start empty, the table comes
            # from the file (and first shrinks from 64 MB to the file's 16).
            with Session() as second:
                read = info_lines(second.ask("setoption name Threads value 1",
                                             "setoption name Hash value 64",
                                             f"setoption name HashFile value {path}",
                                             "setoption name LoadHashfromFile"))
                self.assertEqual(read[-1],
                                 f"info string Hash file {path} read (524288 clusters)")
                second.send(position, f"go depth {depth}")
                loaded += self.search_nodes(second, depth)
                self.assertEqual(second.close()[0], 0)
        self.assertLess(loaded, fresh * 0.6, f"from the file {loaded}, from empty {fresh}")

    def test_large_pages_follow_the_option(self):
        try:
            with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
                huge = "[never]" not in f.read()
        except OSError:
            huge = False
        path = os.path.join(self.dir, "t.hsh")
        line = "info string Hash LargePages 64 Mb"
        steps = [("setoption name Hash value 64", [line] if huge else []),
                 ("setoption name Hash value 64", []),  # nothing changes
                 ("setoption name LargePages value false", []),
                 ("setoption name Hash value 64", []),
                 ("setoption name LargePages value true", [line] if huge else []),
                 (f"setoption name HashFile value {path}", []),
                 ("setoption name SaveHashtoFile",
                  [f"info string Hash file {path} written (67108864 bytes)"])]
        with Session() as session:
            for command, expected in steps:
                with self.subTest(command=command):
                    self.assertEqual(info_lines(session.ask(command)), expected)
            self.assertEqual(session.close()[0], 0)

    def test_files_that_cannot_be_used_are_refused_without_blocking(self):
        fifo = os.path.join(self.dir, "pipe.hsh")
        os.mkfifo(fifo)
        missing = os.path.join(self.dir, "missing.hsh")
        cases = [(fifo, "LoadHashfromFile", "load", "not a regular file"),
                 (fifo, "SaveHashtoFile", "save", "not a regular file"),
                 (self.dir, "SaveHashtoFile", "save", "not a regular file"),
                 (missing, "LoadHashfromFile", "load", "No such file or directory")]
        with Session() as session:
            for name, button, verb, reason in cases:
                with self.subTest(name=name, button=button):
                    lines = session.ask(f"setoption name HashFile value {name}",
                                        f"setoption name {button}", timeout=20)
                    self.assertEqual(info_lines(lines),
                                     [f"info string Failed to {verb} hash file {name}: {reason}"])
            self.assertEqual(session.close()[0], 0)
        self.assertEqual(sorted(os.listdir(self.dir)), ["pipe.hsh"])

    def test_failed_save_keeps_the_old_file(self):
        """Past a file-size limit the write fails with "File too large", whether
        or not the engine's parent ignored SIGXFSZ (by default the signal would
        end the program): the old file and nothing else stays."""
        path = os.path.join(self.dir, "old.hsh")
        old = bytes(range(256)) * 4096
        for disposition in (signal.SIG_DFL, signal.SIG_IGN):
            with self.subTest(signal=disposition.name):
                with open(path, "wb") as f:
                    f.write(old)

                def small_files():
                    signal.signal(signal.SIGXFSZ, disposition)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

                with Session(preexec_fn=small_files) as session:
                    lines = session.ask(f"setoption name HashFile value {path}",
                                        "setoption name SaveHashtoFile")
                    self.assertEqual(info_lines(lines),
                                     [f"info string Failed to save hash file {path}: File too large"])
                    self.assertEqual(session.close()[0], 0)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), old)
                self.assertEqual(os.listdir(self.dir), ["old.hsh"])

    def test_sizes_the_system_refuses_keep_a_working_table(self):
        big = os.path.join(self.dir, "big.hsh")
        with open(big, "wb") as f:
            f.truncate(4096 << 20)  # sparse: no disk used
        copy = os.path.join(self.dir, "copy.hsh")
        with Session() as session:
            session.ask("setoption name Hash value 64")
            # From here on the program may grow by 512 MB at most.
            with open(f"/proc/{session.proc.pid}/status") as f:
                size_kb = int(re.search(r"^VmSize:\s+(\d+) kB", f.read(), re.M).group(1))
            limit = (size_kb << 10) + (512 << 20)
            resource.prlimit(session.proc.pid, resource.RLIMIT_AS, (limit, limit))

            # Standard error is not the GUI's: the refusal is an info line too.
            self.assertEqual(session.ask("setoption name Hash value 8192"),
                             ["info string Failed to allocate 8192MB for transposition table, "
                              "Hash stays 64 MB"])
            lines = session.ask(f"setoption name HashFile value {big}",
                                "setoption name LoadHashfromFile")
            self.assertEqual(info_lines(lines),
                             ["info string Failed to allocate 4096MB for transposition table, "
                              "Hash stays 64 MB",
                              f"info string Failed to load hash file {big}: "
                              "no room for a table of 4096 MB"])
            # Still the 64 MB table.
            lines = session.ask(f"setoption name HashFile value {copy}",
                                "setoption name SaveHashtoFile")
            self.assertEqual(info_lines(lines)[-1],
                             f"info string Hash file {copy} written (67108864 bytes)")
            session.send("position startpos", "go depth 3")
            session.read_until(r"^bestmove ")
            rc, err = session.close()
        self.assertEqual(rc, 0)
        self.assertIn("Failed to allocate 8192MB for transposition table.\n", err)
        self.assertIn("Failed to allocate 4096MB for transposition table.\n", err)


if __name__ == "__main__":
    engine.main()
