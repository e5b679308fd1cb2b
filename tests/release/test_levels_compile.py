"""Every processor level compiles with GCC and with Clang, warnings as
errors (make check-levels: the compilers check the sources and write no
objects). A compiler that is not installed is skipped with a message."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import source_tree  # noqa: E402


class LevelsCompile(unittest.TestCase):
    def test_every_level_with_both_compilers(self):
        if not os.path.isfile(os.path.join(source_tree.SOURCE, "engine.mk")):
            self.skipTest("TOLMARIN_SOURCE_DIR does not name the source tree")
        compilers = [c for c in ("g++", "clang++") if shutil.which(c)]
        for missing in {"g++", "clang++"} - set(compilers):
            print(f"{missing} not found: its levels are not checked")
        if not compilers:
            self.skipTest("neither g++ nor clang++ found")
        proc = source_tree.run_make("-C", source_tree.SOURCE, "--no-print-directory", "check-levels",
                                    "CHECK_COMPILERS=" + " ".join(compilers),
                                    capture_output=True, text=True, timeout=900)
        self.assertEqual(proc.returncode, 0, (proc.stdout + proc.stderr)[-4000:])
        for cxx in compilers:
            for level in ("x86-64", "x86-64-v2", "x86-64-v3", "x86-64-v4", "native"):
                self.assertIn(f"{cxx} -march={level} -Werror", proc.stdout)


if __name__ == "__main__":
    unittest.main()
