"""tools/spsa_openbench.py against the programs: every tuning parameter the
program offers becomes one line of OpenBench's SPSA form, with the value and
bounds of its "uci" option."""

import os
import re
import subprocess
import sys
import unittest

import engine

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "spsa_openbench.py")
SPIN = re.compile(r"option name (\S+) type spin default (-?\d+) min (-?\d+) max (-?\d+)")


def tool(*args, stdin=None):
    proc = subprocess.run([sys.executable, TOOL, *args], input=stdin, capture_output=True,
                          text=True, timeout=120)
    return proc.stdout, proc.stderr, proc.returncode


class SpsaOpenBench(unittest.TestCase):
    def test_every_tuning_option_becomes_one_openbench_line(self):
        for lean in (False, True):
            with self.subTest(lean=lean):
                program = engine.binary(lean)
                out, err, rc = tool(program)
                self.assertEqual(rc, 0, err)
                rows = [line.split(", ") for line in out.splitlines()]
                self.assertEqual(len(rows), 12)
                spins = {m[1]: m.groups()[1:] for line in engine.answers(["uci"], lean=lean)
                         if (m := SPIN.fullmatch(line))}
                for name, kind, value, low, high, step, rate in rows:
                    self.assertEqual(kind, "int")
                    self.assertEqual((value, low, high), spins[name], name)
                    self.assertAlmostEqual(float(step), (int(high) - int(low)) / 20, msg=name)
                    self.assertEqual(float(rate), 0.002)
                self.assertEqual(rows[-1][0], engine.LAST_TUNING_LINE.split(",")[0])
                # The start-up output piped in gives the same lines.
                startup, _, _ = engine.run(["quit"], lean=lean)
                self.assertEqual(tool("-", stdin=startup)[0], out)

    def test_output_without_tuning_lines_is_an_error(self):
        out, err, rc = tool("-", stdin="id name Other\nuciok\n")
        self.assertEqual((out, rc), ("", 1))
        self.assertIn("no tuning lines", err)


if __name__ == "__main__":
    engine.main()
