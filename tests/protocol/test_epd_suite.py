"""tools/epd_suite.py through the program: the whole default suite (from the
test data) is read, every SAN move is matched to a legal move, and the
summary counts what the lines say."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import engine

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "epd_suite.py")
RESULT = re.compile(r"(\S+)\s+(solved|missed)\s+played (\S+)\s+wanted .*")


def run_tool(*args):
    proc = subprocess.run([sys.executable, TOOL, engine.binary(), "--movetime", "20", *args],
                          capture_output=True, text=True, timeout=300)
    return proc.stdout, proc.stderr, proc.returncode


class EpdSuite(unittest.TestCase):
    def test_default_suite_every_position_read_and_counted(self):
        suite = engine.data_file("epd", "bratko-kopec.epd")
        out, err, rc = run_tool("--epd", suite)
        self.assertEqual(rc, 0, err)
        results = [m for line in out.splitlines() if (m := RESULT.fullmatch(line))]
        self.assertEqual([m[1] for m in results], [f"BK.{i:02d}" for i in range(1, 25)])
        solved = sum(m[2] == "solved" for m in results)
        self.assertEqual(out.splitlines()[-1],
                         f"Solved: {solved}/24 at 20 ms per position, 1 thread(s)")
        # Even at 20 ms some are found, so the played moves are compared.
        self.assertGreater(solved, 0)

    def test_moves_it_cannot_read_are_reported_not_counted(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "suite.epd")
            with open(path, "w") as f:
                f.write("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#; id \"mate\";\n"
                        "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Qd8; id \"nonsense\";\n")
            out, err, rc = run_tool("--epd", path)
        self.assertEqual(rc, 0, err)
        lines = out.splitlines()
        self.assertRegex(lines[0], r"^mate\s+solved\s+played a1a8 ")
        self.assertEqual(lines[1], "nonsense: cannot read Qd8 as moves of "
                                   "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1")
        self.assertEqual(lines[-1], "Solved: 1/1 at 20 ms per position, 1 thread(s)")


if __name__ == "__main__":
    engine.main()
