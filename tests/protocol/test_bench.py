"""The "bench" command through the real program: the default series, the
current position, position files with option lines and blank lines, limit
types, a file that cannot be read (in the loop and on the command line), the
node total as a signature; and the "Bind thread" lines of thread binding."""

import os
import re
import tempfile
import unittest

import engine

REPORT = re.compile(r"\n===========================\nTotal time \(ms\) : (\d+)\n"
                    r"Nodes searched  : (\d+)\nNodes/second    : (\d+)\n")


def positions(stderr):
    """The "Position: i/N" counters of a run, as (i, N) pairs."""
    return [(int(a), int(b)) for a, b in re.findall(r"^Position: (\d+)/(\d+)$", stderr, re.M)]


def reports(stderr):
    """(time, nodes, speed) of every report in the output."""
    return [tuple(int(x) for x in m) for m in REPORT.findall(stderr)]


def bestmoves(stdout):
    return [l for l in stdout.split("\n") if l.startswith("bestmove")]


class Bench(unittest.TestCase):
    def bench(self, commands, timeout=120):
        out, err, rc = engine.run(commands + ["quit"], timeout=timeout)
        self.assertEqual(rc, 0, err[-2000:])
        return out, err

    def test_default_series_counts_42_searches_and_reports(self):
        out, err = self.bench(["bench 16 1 1"])
        self.assertEqual(positions(err), [(i, 42) for i in range(1, 43)])
        self.assertEqual(len(bestmoves(out)), 42)
        [(elapsed, nodes, speed)] = reports(err)
        self.assertGreater(nodes, 0)
        self.assertEqual(speed, nodes * 1000 // elapsed)

    def test_same_node_total_twice_with_one_thread(self):
        # Each run starts with "ucinewgame", so the second finds no trace of
        # the first.
        out, err = self.bench(["bench 16 1 5", "bench 16 1 5"], timeout=300)
        totals = [nodes for _, nodes, _ in reports(err)]
        self.assertEqual(len(totals), 2)
        self.assertEqual(totals[0], totals[1])

    def test_current_position_is_one_search(self):
        fen = "8/8/8/3k4/8/8/3PP3/4K3 w - - 0 1"
        out, err = self.bench([f"position fen {fen}", "bench 16 1 3 current"])
        self.assertEqual(positions(err), [(1, 1)])
        self.assertEqual(len(bestmoves(out)), 1)
        self.assertRegex(out, r"info depth 3 .*")
        self.assertNotRegex(out, r"info depth 4 ")

    def test_position_file_with_option_lines_and_blank_lines(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "positions.txt")
            with open(path, "w") as f:
                # An empty line is skipped; a line of blanks is FEN text (and
                # refused as such); the option line runs in its place.
                f.write("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n"
                        "\n"
                        "setoption name MultiPV value 2\n"
                        "   \n"
                        "4k3/8/8/8/8/8/3PP3/4K3 b - - 0 1\r\n")
            out, err = self.bench([f"bench 16 1 2 {path}"])
        self.assertEqual(positions(err), [(1, 3), (2, 3), (3, 3)])
        self.assertEqual(len(bestmoves(out)), 3)
        self.assertIn("multipv 2", out)

    def test_limit_types(self):
        # Every word of "go" may be the limit type.
        cases = [("2000 default nodes", 42), ("5 default movetime", 42), ("3 default depth", 42)]
        for words, searches in cases:
            with self.subTest(words=words):
                out, err = self.bench([f"bench 16 1 {words}"])
                self.assertEqual(len(positions(err)), searches)
                self.assertEqual(len(bestmoves(out)), searches)
                [(elapsed, _, _)] = reports(err)
                if "movetime" in words:
                    # The series' mate and stalemate end at once, with no move.
                    searched = [l for l in bestmoves(out) if l != "bestmove (none)"]
                    self.assertEqual(len(searched), searches - 2)
                    self.assertGreaterEqual(elapsed, 5 * len(searched))

    def test_running_search_is_stopped_first(self):
        # The loop reads nothing while the series runs, so an endless search
        # must not be left waiting for a "stop".
        out, err = self.bench(["go infinite", "bench 16 1 1"], timeout=60)
        self.assertEqual(len(bestmoves(out)), 43)
        self.assertEqual(len(reports(err)), 1)

    def test_unreadable_file_in_the_loop_returns_to_the_loop(self):
        with tempfile.TemporaryDirectory() as tmp:
            missing = os.path.join(tmp, "missing.txt")
            fifo = os.path.join(tmp, "pipe.txt")
            os.mkfifo(fifo)
            for name in (missing, fifo, tmp):
                with self.subTest(name=name):
                    out, err, rc = engine.run([f"bench 16 1 1 {name}", "isready", "quit"],
                                              timeout=30)
                    self.assertEqual(rc, 0)
                    self.assertIn(f"Unable to open file {name}\n", err)
                    self.assertIn("readyok", out)
                    self.assertEqual(positions(err), [])

    def test_unreadable_file_on_the_command_line_ends_with_status_1(self):
        with tempfile.TemporaryDirectory() as tmp:
            missing = os.path.join(tmp, "missing.txt")
            out, err, rc = engine.run([], args=["bench", "16", "1", "1", missing], timeout=30)
        self.assertEqual(rc, 1)
        self.assertIn(f"Unable to open file {missing}\n", err)
        self.assertEqual(reports(err), [])

    def test_command_line_bench_runs_and_ends(self):
        out, err, rc = engine.run([], args=["bench", "16", "1", "1"], timeout=120)
        self.assertEqual(rc, 0, err[-2000:])
        self.assertEqual(len(reports(err)), 1)


def expected_node_list():
    """The node list the engine builds from this machine's topology, or None
    when the system does not publish one."""
    base = "/sys/devices/system"
    cores = {}
    try:
        cpus = [d for d in os.listdir(f"{base}/cpu") if re.fullmatch(r"cpu\d+", d)]
        nodes = [d for d in os.listdir(f"{base}/node") if re.fullmatch(r"node\d+", d)]
    except OSError:
        return None
    for cpu in cpus:
        topo = f"{base}/cpu/{cpu}/topology"
        try:
            with open(f"{topo}/physical_package_id") as f:
                package = int(f.read())
            with open(f"{topo}/core_id") as f:
                core = int(f.read())
            with open(f"{topo}/thread_siblings_list") as f:
                siblings = 0
                for part in f.read().strip().split(","):
                    a, _, b = part.partition("-")
                    siblings += int(b or a) - int(a) + 1
        except (OSError, ValueError):
            continue
        cores.setdefault((package, core), siblings)
    if not cores or not nodes:
        return None
    n, c, logical = len(nodes), len(cores), sum(cores.values())
    return [i for i in range(n) for _ in range(c // n)] + [t % n for t in range(logical - c)]


class ThreadBinding(unittest.TestCase):
    def test_bind_lines_only_above_eight_threads(self):
        node_list = expected_node_list()
        if node_list is None:
            self.skipTest("no processor topology on this machine")
        out, err, rc = engine.run(["setoption name Threads value 1", "isready",
                                   "setoption name Threads value 8", "isready",
                                   "setoption name Threads value 9", "isready", "quit"],
                                  timeout=60)
        self.assertEqual(rc, 0, err[-2000:])
        lines = engine.split_startup(out)[1]
        first, second, _ = [i for i, l in enumerate(lines) if l == "readyok"]
        # Start-up may bind a larger default pool; its threads are gone (and
        # their lines printed) before the first answer.
        bind = re.compile(r"^(?:Bind|Failed to bind) thread (\d+) to node (\d+)$")
        self.assertEqual([l for l in lines[first:] if "bind thread" in l.lower()
                          and not bind.match(l)], [], "broken binding lines")
        # Eight threads bind nothing.
        self.assertEqual([l for l in lines[first:second] if bind.match(l)], [])
        got = {}
        for line in lines[second:]:
            m = bind.match(line)
            if m:
                self.assertNotIn(int(m.group(1)), got, "thread bound twice")
                got[int(m.group(1))] = int(m.group(2))
        # With nine, every thread binds once, to its node (threads beyond the
        # list stay unbound and silent).
        self.assertEqual(set(got), set(range(min(9, len(node_list)))))
        for index, node in got.items():
            self.assertEqual(node, node_list[index])


if __name__ == "__main__":
    engine.main()
