"""The CMake build compiles the sources outside ENGINE_LEAN_DIRS (engine.mk)
once for both programs. That is sound only while none of them can see the
lean definition: no file in their include closure may mention it."""

import glob
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import source_tree  # noqa: E402


def settings():
    with open(os.path.join(source_tree.SOURCE, "engine.mk")) as f:
        return {m.group(1): m.group(2).split()
                for m in re.finditer(r"^([A-Z_]+) *:= *(.*)$", f.read(), re.M)}


class SharedSources(unittest.TestCase):
    def test_shared_sources_never_see_the_lean_definition(self):
        if not os.path.isfile(os.path.join(source_tree.SOURCE, "engine.mk")):
            self.skipTest("TOLMARIN_SOURCE_DIR does not name the source tree")
        mk = settings()
        shared = [d for d in mk["ENGINE_DIRS"] if d not in mk["ENGINE_LEAN_DIRS"]]
        shared += ["platform/" + mk["ENGINE_OS"][0]]
        sources = sorted(f for d in shared
                         for f in glob.glob(os.path.join(source_tree.SOURCE, d, "*.cpp")))
        self.assertTrue(sources)
        deps = subprocess.run([source_tree.compiler(), *mk["ENGINE_STD"], "-I", source_tree.SOURCE,
                               "-MM", *sources], capture_output=True, timeout=300)
        self.assertEqual(deps.returncode, 0, deps.stderr.decode()[-2000:])
        files = set(deps.stdout.decode().replace("\\\n", " ").split()) - {""}
        seeing = []
        for name in sorted(f for f in files if not f.endswith(":")):
            with open(name if os.path.isabs(name) else os.path.join(source_tree.SOURCE, name),
                      errors="replace") as f:
                if "TOLMARIN_LEAN" in f.read():
                    seeing.append(name)
        self.assertEqual(seeing, [], "these files reach the shared sources; move the folder to "
                                     "ENGINE_LEAN_DIRS or the definition out of them")


if __name__ == "__main__":
    unittest.main()
