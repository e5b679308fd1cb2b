"""The release binaries of two levels, made by make dist's own rule (only
untrained, to keep it short): fully static (no shared library at all),
rebuilt after a header changes and after the compiler changes. Under an
emulated older processor (qemu-user) the baseline build runs "go perft 4"
on the oldest x86-64 and on Nehalem; an x86-64-v3 build refuses there with
one line naming the missing feature and the level to use, and exit status
1. Both levels search the release program's tree, with the network too."""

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


def version(tree):
    with open(os.path.join(tree, "VERSION")) as f:
        return f.read().strip()


class ProcessorLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reference = engine.binary()
        cls.programs = {}
        _, cls.tree = source_tree.fresh_tree(cls.addClassCleanup)
        cls.goals = {level: f"dist/tolmarin-{version(cls.tree)}-linux-{level}"
                     for level in ("x86-64", "x86-64-v3")}
        cls.programs = {level: os.path.join(cls.tree, goal) for level, goal in cls.goals.items()}
        cls.untrained = ["PGO=no", "LTO=no", "CXX=" + source_tree.compiler()]
        source_tree.make(cls.tree, *cls.goals.values(), *cls.untrained)

    def emulated(self, cpu, program, *args):
        if not QEMU:
            self.skipTest("qemu-x86_64 not found (Debian's qemu-user): processor levels not "
                          "tested under emulation")
        return emulated(cpu, program, *args)

    def test_baseline_runs_on_old_processors(self):
        for cpu in ("qemu64", "Nehalem"):
            with self.subTest(cpu=cpu):
                out, err, rc = self.emulated(cpu, self.programs["x86-64"], "go", "perft", "4")
                self.assertEqual(rc, 0, err[-2000:])
                self.assertIn("Nodes searched: 197281", out)

    def test_v3_refuses_with_one_line(self):
        cases = [("Nehalem", "use the x86-64-v2 build"), ("qemu64", "use the x86-64 build")]
        for cpu, advice in cases:
            with self.subTest(cpu=cpu):
                out, err, rc = self.emulated(cpu, self.programs["x86-64-v3"], "go", "perft", "1")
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

    def test_levels_search_the_same_tree_with_the_network(self):
        # The reference runs this machine's vector code (AVX-512 or AVX2),
        # x86-64 the SSE2 code and x86-64-v3 the AVX2 code.
        expected = engine.network_bench_nodes(self.reference)
        for level, program in self.programs.items():
            with self.subTest(level=level):
                self.assertEqual(engine.network_bench_nodes(program), expected)

    def test_fully_static(self):
        for level, program in self.programs.items():
            with self.subTest(level=level, tool="ldd"):
                if not shutil.which("ldd"):
                    self.skipTest("ldd not found")
                proc = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=60)
                self.assertIn("not a dynamic executable", proc.stdout + proc.stderr)
            with self.subTest(level=level, tool="readelf"):
                if not shutil.which("readelf"):
                    self.skipTest("readelf not found")
                proc = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertNotIn("(NEEDED)", proc.stdout)

    def test_packagers_flags_and_position_independence(self):
        env = dict(os.environ, CPPFLAGS="-DPACKAGER_CPP", CXXFLAGS="-DPACKAGER_CXX",
                   LDFLAGS="-Wl,-z,relro")
        for pie in ("no", "yes"):
            with self.subTest(pie=pie):
                out = source_tree.make(self.tree, "-n", "-B", self.goals["x86-64"],
                                       *self.untrained, "PIE=" + pie, env=env)
                compiles = [l for l in out.splitlines() if " -c " in l]
                # the programs' links (not the build tool's, which runs here)
                links = [l for l in out.splitlines() if " -o build/dist/" in l and " -c " not in l
                         and "/network/" not in l]
                self.assertTrue(compiles and links, out[-2000:])
                for line in compiles:
                    self.assertIn("-DPACKAGER_CPP", line)
                    self.assertIn("-DPACKAGER_CXX", line)
                    self.assertEqual("-fno-pie" in line, pie == "no", line)
                for line in links:
                    self.assertIn("-Wl,-z,relro", line)
                    self.assertIn("-static-pie" if pie == "yes" else "-static", line.split())

    def test_rebuilt_after_a_header_change_and_a_compiler_change(self):
        program, goal = self.programs["x86-64"], self.goals["x86-64"]
        built = os.path.join(self.tree, "build", "dist", "linux-x86-64", "tolmarin")
        before = os.stat(built).st_mtime_ns
        out = source_tree.make(self.tree, goal, *self.untrained)
        self.assertNotIn(" -c ", out, "nothing changed, yet objects were compiled again")
        self.assertEqual(os.stat(built).st_mtime_ns, before)

        header = os.path.join(self.tree, "platform", "clock.h")
        with open(header, "a") as f:
            f.write("// edited\n")
        out = source_tree.make(self.tree, goal, *self.untrained)
        # Relinked; a comment leaves the bytes, and so the download, as they were.
        self.assertGreater(os.stat(built).st_mtime_ns, before)
        with open(built, "rb") as a, open(program, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertIn("platform/clock.cpp", out, "a source that includes the header was kept")
        self.assertNotIn("syzygy/tb_encoding.cpp", out)

        other = "g++" if "clang" in source_tree.compiler() else "clang++"
        if not shutil.which(other):
            self.skipTest(f"{other} not found: the change of compiler is not tested")
        out = source_tree.make(self.tree, "-n", goal, "PGO=no", "LTO=no", "CXX=" + other)
        compiled = [l for l in out.splitlines() if l.startswith(other + " ") and " -c " in l]
        self.assertGreater(len(compiled), 40, "another compiler must rebuild every object")


if __name__ == "__main__":
    unittest.main()
