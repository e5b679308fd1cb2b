"""GoogleTest is needed for the unit tests alone: with it hidden from
CMake, the build still configures (the programs, tools and benchmarks need
it not), and the one test that stands in for the unit tests fails, saying
what is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import source_tree  # noqa: E402


class WithoutGoogleTest(unittest.TestCase):
    def test_configures_and_says_the_unit_tests_are_missing(self):
        if not os.path.isfile(os.path.join(source_tree.SOURCE, "engine.mk")):
            self.skipTest("TOLMARIN_SOURCE_DIR does not name the source tree")
        if not shutil.which("cmake") or not shutil.which("ctest"):
            self.skipTest("cmake not found")
        build = tempfile.mkdtemp(prefix="tolmarin-no-gtest-")
        self.addCleanup(shutil.rmtree, build, True)
        proc = subprocess.run(["cmake", "-S", source_tree.SOURCE, "-B", build,
                               "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(proc.returncode, 0, (proc.stdout + proc.stderr)[-4000:])
        self.assertIn("GoogleTest not found", proc.stderr)
        listed = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", "unit"],
                                capture_output=True, text=True, timeout=120).stdout
        self.assertIn("unit.googletest_missing", listed)
        self.assertNotIn("board.", listed)
        run = subprocess.run(["ctest", "--test-dir", build, "-R", "googletest_missing",
                              "--output-on-failure"], capture_output=True, text=True, timeout=120)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("libgtest-dev", run.stdout)


if __name__ == "__main__":
    unittest.main()
