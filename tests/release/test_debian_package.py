"""The Debian package: `cp -r packaging/debian . && dpkg-buildpackage -us -uc
-b` in a fresh tree builds it offline, with the programs in /usr/games built
for the architecture's baseline processor by the system's c++, and lintian
(where installed) reports no error or warning. The package's own tests
(make check: the unit and protocol tests, which make test runs anyway) are
left out with DEB_BUILD_OPTIONS=nocheck, unless TOLMARIN_PACKAGE_CHECK=1.
Skips, with a message, where dpkg-dev or debhelper (or a build dependency)
is missing."""

import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import source_tree  # noqa: E402


def package_env():
    """The environment of the package build: no outer make's flags, and
    the jobs of the tests (dpkg passes them on as -jN)."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    check = os.environ.get("TOLMARIN_PACKAGE_CHECK") == "1"
    env["DEB_BUILD_OPTIONS"] = f"parallel={source_tree.JOBS}" + ("" if check else " nocheck")
    if not check:
        env["DEB_BUILD_PROFILES"] = "nocheck"
    return env


class DebianPackage(unittest.TestCase):
    def test_package_builds_offline_with_its_tests(self):
        missing = [tool for tool, package in (("dpkg-buildpackage", "dpkg-dev"), ("dh", "debhelper"))
                   if not shutil.which(tool)]
        if missing:
            self.skipTest("the package test needs dpkg-dev and debhelper (not found: " +
                          ", ".join(missing) + ")")
        work, tree = source_tree.fresh_tree(self.addCleanup)
        shutil.copytree(os.path.join(tree, "packaging", "debian"), os.path.join(tree, "debian"))
        deps = subprocess.run(["dpkg-checkbuilddeps", "-P", "nocheck"], cwd=tree,
                              capture_output=True, text=True, timeout=120)
        if deps.returncode != 0:
            self.skipTest("the package's build dependencies are missing: " + deps.stderr.strip())

        build = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree,
                               env=package_env(), capture_output=True, text=True, timeout=1800)
        log = build.stdout + build.stderr
        self.assertEqual(build.returncode, 0, log[-6000:])
        self.assertNotIn("-march=native", log)
        self.assertNotIn("clang++", log)
        if "nocheck" not in package_env()["DEB_BUILD_OPTIONS"]:
            self.assertIn("make check", log)

        debs = glob.glob(os.path.join(work, "tolmarin_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(work))
        listing = subprocess.run(["dpkg-deb", "-c", debs[0]], capture_output=True, text=True,
                                 timeout=60).stdout
        for path in ("./usr/games/tolmarin", "./usr/games/tolmarin-lean",
                     "./usr/share/man/man6/tolmarin.6", "./usr/share/doc/tolmarin/README.md"):
            self.assertIn(path, listing)

        if not shutil.which("lintian"):
            print("lintian not found: the package is not checked by it")
            return
        changes = glob.glob(os.path.join(work, "tolmarin_*.changes"))
        lint = subprocess.run(["lintian", *changes], capture_output=True, text=True, timeout=600)
        problems = [l for l in lint.stdout.splitlines() if l.startswith(("E:", "W:"))]
        self.assertEqual(problems, [], lint.stdout[-4000:])


if __name__ == "__main__":
    unittest.main()
