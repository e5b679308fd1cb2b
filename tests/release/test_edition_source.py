"""The make rules compile every engine source once for both programs, and
only ENGINE_EDITION (engine.mk) once per program. That is sound only while
no other file of the engine reads the lean definition."""

import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import source_tree  # noqa: E402


def settings():
    with open(os.path.join(source_tree.SOURCE, "engine.mk")) as f:
        return {m.group(1): m.group(2).split()
                for m in re.finditer(r"^([A-Z_]+) *:= *(.*)$", f.read(), re.M)}


class EditionSource(unittest.TestCase):
    def test_only_the_edition_reads_the_lean_definition(self):
        if not os.path.isfile(os.path.join(source_tree.SOURCE, "engine.mk")):
            self.skipTest("TOLMARIN_SOURCE_DIR does not name the source tree")
        mk = settings()
        files = sorted(f for d in mk["ENGINE_DIRS"]
                       for pattern in ("*.cpp", "*.h", "*/*.cpp", "*/*.h")
                       for f in glob.glob(os.path.join(source_tree.SOURCE, d, pattern)))
        self.assertTrue(files)
        readers = []
        for name in files:
            with open(name, errors="replace") as f:
                if "TOLMARIN_LEAN" in f.read():
                    readers.append(os.path.relpath(name, source_tree.SOURCE))
        self.assertEqual(readers, mk["ENGINE_EDITION"],
                         "only the edition source may read TOLMARIN_LEAN: the other sources "
                         "are compiled once for both programs")


if __name__ == "__main__":
    unittest.main()
