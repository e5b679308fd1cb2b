"""The aarch64 programs (make release ARCH=aarch64, cross-compiled with
Debian's g++-aarch64-linux-gnu, untrained here to keep the test short) under
qemu-aarch64: fully static, without the x86 processor check, bench gives
the release program's node count for both programs (and with the network,
whose NEON code must agree with this machine's), "go perft 5" is right,
and the protocol tests that hold on every system pass. Skips with a message
where the cross-compiler or qemu-aarch64 is missing."""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "protocol"), os.path.join(HERE, "..", "windows")]
import engine  # noqa: E402
import run_windows_tests as portable  # noqa: E402
import source_tree  # noqa: E402

CXX = os.environ.get("ARM_CXX", "aarch64-linux-gnu-g++")
QEMU = shutil.which("qemu-aarch64")


@unittest.skipUnless(shutil.which(CXX) and QEMU,
                     f"{CXX} or qemu-aarch64 not found (Debian packages g++-aarch64-linux-gnu "
                     "and qemu-user): the aarch64 programs are not tested")
class Aarch64(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reference = engine.binary()
        work, tree = source_tree.fresh_tree(cls.addClassCleanup)
        source_tree.make(tree, "release", "ARCH=aarch64", "PGO=no", "LTO=no", timeout=900)
        out = os.path.join(tree, "build", "release-aarch64")
        cls.programs = {p: os.path.join(out, p) for p in ("tolmarin", "tolmarin-lean")}
        cls.launchers = {p: portable.write_launcher(os.path.join(work, p + "-under-qemu"),
                                                    [QEMU, path])
                         for p, path in cls.programs.items()}

    def test_static_arm_program_without_the_processor_check(self):
        for name, program in self.programs.items():
            with self.subTest(program=name):
                header = subprocess.run(["readelf", "-h", "-d", "-s", program], capture_output=True,
                                        text=True, timeout=60).stdout
                self.assertIn("AArch64", header)
                self.assertNotIn("(NEEDED)", header)
                self.assertNotIn("check_processor_level", header)

    def test_bench_and_perft(self):
        expected = source_tree.bench_nodes(self.reference)
        for name, launcher in self.launchers.items():
            with self.subTest(program=name):
                self.assertEqual(source_tree.bench_nodes(launcher, timeout=600), expected)
        # NEON against this machine's vector code.
        self.assertEqual(engine.network_bench_nodes(self.launchers["tolmarin"], 9, timeout=600),
                         engine.network_bench_nodes(self.reference, 9))
        proc = subprocess.run([self.launchers["tolmarin"], "go", "perft", "5"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        self.assertIn("Nodes searched: 4865609", proc.stdout)

    def test_portable_protocol_tests(self):
        saved = dict(os.environ)
        self.addCleanup(lambda: (os.environ.clear(), os.environ.update(saved)))
        os.environ.update({"TOLMARIN": self.launchers["tolmarin"],
                           "TOLMARIN_LEAN": self.launchers["tolmarin-lean"]})
        self.assertTrue(portable.run_portable_tests(), "a portable protocol test failed under qemu")


if __name__ == "__main__":
    unittest.main()
