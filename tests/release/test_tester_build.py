"""The engine testers' build: `make -j EXE=<name> CXX=<compiler>` in a fresh
tree, with only make and a compiler (a `cmake` that fails comes first on
PATH), gives ./<name>, free of warnings even as errors, whose bench node
count is the release program's, in four copies run at once. The program is
position-dependent, and trained on bench where the compiler can be (GCC, or
Clang with the llvm-profdata of its LLVM); a changed built-in network
relinks it.

OpenBench's network builds, `make -j EXE=<name> EVALFILE=<network>`, with
GCC and Clang: the program starts with that network on ("Use Network"
defaults to true) and benches as the release program does with that network
loaded; a missing, folder, truncated, damaged or wrong-version file stops
the build with one line and leaves no program of that name."""

import os
import shutil
import stat
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "protocol"))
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

        network = os.path.join(tree, "eval", "default.nnue")
        later = os.path.getmtime(program) + 10
        os.utime(network, (later, later))
        dry_run = source_tree.make(tree, "-n", "EXE=tolmarin-x", "CXX=" + source_tree.compiler(), env=env)
        self.assertIn("-o build/exe/obj/embedded_network.o", dry_run, "a changed network is not rebuilt")
        self.assertIn("-o build/exe/tolmarin ", dry_run, "a changed network does not relink")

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


def placeholder_network(path, seed):
    subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "tools", "placeholder_network.py"),
                    path, "--seed", str(seed)], check=True, timeout=120)
    with open(path, "rb") as f:
        return f.read()


class NetworkBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work, cls.tree = source_tree.fresh_tree(cls.addClassCleanup)
        cls.network = os.path.join(cls.work, "candidate.nnue")
        cls.network_bytes = placeholder_network(cls.network, seed=7)

    def test_bad_network_files_stop_the_build_with_one_line(self):
        good = self.network_bytes
        flipped = bytearray(good)
        flipped[1000] ^= 0x40
        version_2 = good[:8] + struct.pack("<I", 2) + good[12:]
        cases = {"missing": None, "folder": None, "checksum": bytes(flipped),
                 "truncated": good[:-100], "version": version_2}
        for name, content in cases.items():
            with self.subTest(case=name):
                path = os.path.join(self.work, name + ".nnue")
                if name == "folder":
                    os.makedirs(path, exist_ok=True)
                elif content is not None:
                    with open(path, "wb") as f:
                        f.write(content)
                program = os.path.join(self.tree, "tolmarin-" + name)
                with open(program, "w") as f:
                    f.write("a program of an earlier build\n")
                proc = subprocess.run(["make", "-j", source_tree.JOBS, "EXE=tolmarin-" + name,
                                       "EVALFILE=" + path, "PGO=no"], cwd=self.tree,
                                      capture_output=True, text=True, timeout=300)
                out = proc.stdout + proc.stderr
                self.assertNotEqual(proc.returncode, 0, out)
                messages = [l for l in out.splitlines() if "no program is built" in l]
                self.assertEqual(len(messages), 1, out)
                self.assertIn(path, messages[0])
                self.assertFalse(os.path.exists(program), "a failed build left a program")

    def test_evalfile_build_with_each_compiler(self):
        reference = engine.binary()
        for cxx in ("g++", "clang++"):
            with self.subTest(compiler=cxx):
                if not shutil.which(cxx):
                    self.skipTest(f"{cxx} not found")
                name = "tolmarin-net-" + cxx.rstrip("+")
                # Untrained and without link-time optimisation: the network
                # is what this build tests, and the trained build is tested above.
                out = source_tree.make(self.tree, "EXE=" + name, "CXX=" + cxx,
                                       "EVALFILE=" + self.network, "CXXFLAGS=-Werror",
                                       "PGO=no", "LTO=no")
                self.assertNotIn("warning:", out)
                program = os.path.join(self.tree, name)
                self.assertTrue(os.access(program, os.X_OK), out[-2000:])
                uci, _, status = engine.run(["uci", "quit"], program=program)
                self.assertEqual(status, 0)
                self.assertIn("option name Use Network type check default true", uci)
                expected = self._nodes_with_network(reference)
                self.assertEqual(source_tree.bench_nodes(program), expected)
                self.assertNotEqual(expected, source_tree.bench_nodes(reference))

    def _nodes_with_network(self, program):
        commands = [f"setoption name Network File value {self.network}",
                    "setoption name Use Network value true", "bench", "quit"]
        proc = subprocess.run([program], input="".join(c + "\n" for c in commands),
                              capture_output=True, text=True, timeout=300)
        for line in (proc.stdout + proc.stderr).splitlines():
            if line.startswith("Nodes searched"):
                return int(line.split(":")[1])
        raise AssertionError(f"no node total from bench with the network:\n{proc.stderr[-2000:]}")


if __name__ == "__main__":
    unittest.main()
