"""Builds the WebAssembly engines (make wasm, in build/wasm) and runs them: the
protocol tests that hold on every system against the node launcher, then
the checks of test_wasm_engine.py. Skips, with a message, where emscripten
or node is missing."""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOWS = os.path.join(HERE, "..", "windows")
sys.path.insert(0, os.path.join(HERE, "..", "release"))
import source_tree  # noqa: E402
SKIP = 77  # ctest's SKIP_RETURN_CODE for this test


def main():
    source = os.environ.get("TOLMARIN_SOURCE_DIR", os.path.join(HERE, "..", ".."))
    # The folder make wasm builds by default, which make web (and make
    # test, before the tests) builds too: the engines are built once.
    out = os.path.join(source, "build", "wasm")
    missing = [tool for tool in ("em++", "node") if not shutil.which(tool)]
    if missing:
        print(f"skipped: the WebAssembly tests need {' and '.join(missing)} "
              "(Debian packages emscripten, node-acorn and nodejs)")
        return SKIP
    build = source_tree.run_make("-C", source, "--no-print-directory", "wasm",
                                 capture_output=True, text=True, timeout=1200)
    if build.returncode != 0:
        print(build.stdout[-4000:], build.stderr[-4000:])
        return 1
    warnings = [l for l in build.stderr.splitlines() if "warning:" in l]
    if warnings:
        print("make wasm printed warnings:\n" + "\n".join(warnings[:20]))
        return 1

    os.environ.update({"TOLMARIN": os.path.join(out, "bin", "tolmarin"), "TOLMARIN_WASM": out})
    os.environ["TOLMARIN_LEAN"] = os.path.join(out, "bin", "tolmarin-lean")
    sys.path[:0] = [HERE, WINDOWS]
    from run_windows_tests import run_portable_tests
    return 0 if run_portable_tests(["test_wasm_engine"]) else 1


if __name__ == "__main__":
    sys.exit(main())
