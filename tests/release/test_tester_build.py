"""The engine testers' build: `make -j EXE=<name> CXX=<compiler>` in a fresh
tree, with only make and a compiler (a `cmake` that fails comes first on
PATH), gives ./<name>, free of warnings even as errors, whose bench node
count is the release program's, in four copies run at once. The program is
position-dependent, and trained on bench where the compiler can be (GCC, or
Clang with the llvm-profdata of its LLVM)."""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "protocol"))
import engine  # noqa: E402
import source_tree  # noqa: E402


class TesterBuild(unittest.TestCase):
    def test_exe_build_without_cmake_and_concurrent_benches(self):
        reference = engine.binary()
        work, tree = source_tree.fresh_tree(self.addCleanup)
        fake_bin = os.path.join(work, "fake-bin")
        os.makedirs(fake_bin)
        cmake = os.path.join(fake_bin, "cmake")
        with open(cmake, "w") as f:
            f.write("#!/bin/sh\necho 'cmake must not be needed' >&2\nexit 1\n")
        os.chmod(cmake, stat.S_IRWXU)
        env = dict(os.environ, PATH=fake_bin + os.pathsep + os.environ["PATH"])

        out = source_tree.make(tree, "EXE=tolmarin-x", "CXX=" + source_tree.compiler(),
                               "CXXFLAGS=-Werror", env=env)
        self.assertNotIn("warning:", out)
        program = os.path.join(tree, "tolmarin-x")
        self.assertTrue(os.access(program, os.X_OK), out[-2000:])
        with open(program, "rb") as f:
            header = f.read(18)
        self.assertEqual(header[16], 2, "an executable of fixed addresses (ET_EXEC), not a PIE")
        if self._trainable(source_tree.compiler()):
            self.assertTrue(os.path.isfile(os.path.join(tree, "build", "exe", "profile", "tolmarin.log")),
                            "the build was not trained on bench")

        expected = source_tree.bench_nodes(reference)
        runs = [subprocess.Popen([program, "bench"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for _ in range(4)]
        totals = []
        for proc in runs:
            _, err = proc.communicate(timeout=300)
            self.assertEqual(proc.returncode, 0)
            totals += [int(l.split(":")[1]) for l in err.decode().splitlines()
                       if l.startswith("Nodes searched")]
        self.assertEqual(totals, [expected] * 4)

        source_tree.make(tree, "clean", env=env)
        self.assertFalse(os.path.exists(program), "make clean left the EXE= program")

    @staticmethod
    def _trainable(cxx):
        version = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout
        if "clang" not in version:
            return True
        profdata = subprocess.run([cxx, "-print-prog-name=llvm-profdata"], capture_output=True,
                                  text=True).stdout.strip()
        return os.path.isabs(profdata) and os.path.isfile(profdata)


if __name__ == "__main__":
    unittest.main()
