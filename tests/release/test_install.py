"""make install and make uninstall into a staging folder (DESTDIR, PREFIX,
BINDIR),
with a cmake that fails first on PATH (installing needs neither CMake nor
GoogleTest): both programs in bin/ answering "uci", the manual page in
share/man/man6 (tolmarin-lean's page leads to it) rendering without
warnings, the README in share/doc/tolmarin; uninstall leaves no file
behind and reports no ignored error."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "protocol"))
import engine  # noqa: E402
import source_tree  # noqa: E402

INSTALLED = ["bin/tolmarin", "bin/tolmarin-lean", "share/man/man6/tolmarin.6",
             "share/man/man6/tolmarin-lean.6", "share/doc/tolmarin/README.md"]
STAND_IN_PAGE = ".TH TOLMARIN 6\n.SH NAME\ntolmarin \\- a UCI chess engine\n"


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, n), folder)
                  for root, _, names in os.walk(folder) for n in names)


class Install(unittest.TestCase):
    def test_bench_without_cmake(self):
        """Where CMake is missing, make bench still benches the programs and
        says that the tests need CMake."""
        work, tree = source_tree.fresh_tree(self.addCleanup)
        programs = os.path.join(work, "programs")
        os.makedirs(programs)
        for lean in (False, True):
            shutil.copy2(engine.binary(lean=lean), programs)
        out = source_tree.make(tree, "-o", "programs", "bench", "RELEASE=" + programs,
                               "CMAKE=" + os.path.join(work, "no-cmake"))
        self.assertIn("cmake not found: the programs are built in " + programs, out)
        self.assertIn("need CMake", out)
        self.assertRegex(out, r"\nBench: \d+ nodes, \d+ nodes/second\n")

    def test_install_then_uninstall(self):
        programs = os.path.dirname(os.path.abspath(engine.binary()))
        engine.binary(lean=True)
        work, tree = source_tree.fresh_tree(self.addCleanup)
        page = os.path.join(tree, "doc", "tolmarin.6")
        if not os.path.exists(page):  # the install itself is under test here, not the page
            os.makedirs(os.path.dirname(page), exist_ok=True)
            with open(page, "w") as f:
                f.write(STAND_IN_PAGE)
        fake_bin = os.path.join(work, "fake-bin")
        os.makedirs(fake_bin)
        with open(os.path.join(fake_bin, "cmake"), "w") as f:
            f.write("#!/bin/sh\necho 'cmake must not be needed' >&2\nexit 1\n")
        os.chmod(os.path.join(fake_bin, "cmake"), 0o755)
        env = dict(os.environ, PATH=fake_bin + os.pathsep + os.environ["PATH"])
        # The default BINDIR (PREFIX/bin), and a package's in section games.
        for prefix, bindir in (("/usr/local", None), ("/usr", "/usr/games")):
            with self.subTest(prefix=prefix, bindir=bindir):
                self.install_then_uninstall(tree, programs, env, prefix, bindir)

    def install_then_uninstall(self, tree, programs, env, prefix, bindir):
        stage = tempfile.mkdtemp(prefix="tolmarin-stage-")
        self.addCleanup(shutil.rmtree, stage, True)
        # -o programs: install what the build under test made, without rebuilding.
        common = ["DESTDIR=" + stage, "PREFIX=" + prefix, "RELEASE=" + programs]
        if bindir:
            common.append("BINDIR=" + bindir)
        source_tree.make(tree, "-o", "programs", "install", *common, env=env)

        bin_folder = (bindir or prefix + "/bin")[1:]
        expected = [os.path.join(bin_folder, os.path.basename(f)) if f.startswith("bin/")
                    else os.path.join(prefix[1:], f) for f in INSTALLED]
        self.assertEqual(files_under(stage), sorted(expected))
        for name in ("tolmarin", "tolmarin-lean"):
            with self.subTest(program=name):
                proc = subprocess.run([os.path.join(stage, bin_folder, name), "uci"],
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0)
                self.assertIn("\nuciok\n", proc.stdout.decode())
        self.render_pages(os.path.join(stage, prefix[1:], "share", "man"))

        out = source_tree.make(tree, "uninstall", *common, env=env)
        self.assertNotIn("ignored", out)
        self.assertEqual(files_under(stage), [])
        self.assertEqual(os.listdir(stage), [], "empty folders left in the staging tree")

    def render_pages(self, man_root):
        if not shutil.which("man"):
            print("man not found: the installed manual pages are not rendered")
            return
        env = dict(os.environ, LC_ALL="C", MANWIDTH="100")
        for page in ("tolmarin.6", "tolmarin-lean.6"):
            with self.subTest(page=page):
                proc = subprocess.run(["man", "--warnings", "-l", os.path.join("man6", page)],
                                      cwd=man_root, env=env, capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stderr.decode())
                self.assertEqual(proc.stderr.decode(), "")
                self.assertIn("tolmarin", proc.stdout.decode().lower())


if __name__ == "__main__":
    unittest.main()
