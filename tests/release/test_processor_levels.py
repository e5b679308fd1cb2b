"""Processor levels under an emulated older processor (qemu-user): the
baseline build runs "go perft 4" on the oldest x86-64 and on Nehalem; an
x86-64-v3 build refuses there with one line naming the missing feature and
the level to use, and exit status 1. Both levels search the release
program's tree, and release binaries need no C++ run-time library."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "protocol"))
import engine  # noqa: E402
import source_tree  # noqa: E402

QEMU = shutil.which("qemu-x86_64")


def emulated(cpu, program, *args):
    proc = subprocess.run([QEMU, "-cpu", cpu, program, *args], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    return proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace"), \
        proc.returncode


@unittest.skipUnless(QEMU, "qemu-x86_64 not found (Debian's qemu-user): processor levels "
                           "not tested under emulation")
class ProcessorLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reference = engine.binary()
        cls.programs = {}
        _, tree = source_tree.fresh_tree(cls.addClassCleanup)
        for level in ("x86-64", "x86-64-v3"):
            out = os.path.join(tree, "level-" + level)
            source_tree.make(tree, "plain-program", "PROGRAM=tolmarin", "ARCH=" + level,
                             "OUT=" + out, "OBJ=build/" + level, "PGO=no", "LTO=no",
                             "STATIC=yes", "CXX=" + source_tree.compiler())
            cls.programs[level] = out

    def test_baseline_runs_on_old_processors(self):
        for cpu in ("qemu64", "Nehalem"):
            with self.subTest(cpu=cpu):
                out, err, rc = emulated(cpu, self.programs["x86-64"], "go", "perft", "4")
                self.assertEqual(rc, 0, err[-2000:])
                self.assertIn("Nodes searched: 197281", out)

    def test_v3_refuses_with_one_line(self):
        cases = [("Nehalem", "use the x86-64-v2 build"), ("qemu64", "use the x86-64 build")]
        for cpu, advice in cases:
            with self.subTest(cpu=cpu):
                out, err, rc = emulated(cpu, self.programs["x86-64-v3"], "go", "perft", "1")
                lines = [l for l in err.splitlines() if not l.startswith("qemu-x86_64: warning")]
                self.assertEqual(rc, 1)
                self.assertEqual(out, "")
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], r"^Tolmarin: this build needs \S+ \(x86-64-v3\); "
                                           r"this processor lacks it: " + advice + "$")

    def test_levels_search_the_same_tree(self):
        expected = source_tree.bench_nodes(self.reference, ["16", "1", "10"])
        for level, program in self.programs.items():
            with self.subTest(level=level):
                self.assertEqual(source_tree.bench_nodes(program, ["16", "1", "10"]), expected)

    def test_no_cpp_runtime_library(self):
        if not shutil.which("ldd"):
            self.skipTest("ldd not found")
        for level, program in self.programs.items():
            libs = subprocess.run(["ldd", program], capture_output=True, timeout=60).stdout.decode()
            with self.subTest(level=level):
                self.assertNotRegex(libs, r"libstdc\+\+|libgcc_s")


if __name__ == "__main__":
    unittest.main()
