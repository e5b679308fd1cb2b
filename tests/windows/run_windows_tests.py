"""Builds the Windows tolmarin.exe with MinGW-w64 as OpenBench's Windows
workers do (make EXE=... with OS=Windows_NT) and runs it under Wine: the
protocol tests that hold on every system, then the checks of
test_windows_program.py. Skips, with a message, where wine64 or the
cross-compiler is missing. The helpers here also serve the other emulated
programs (tests/release/test_aarch64.py)."""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROTOCOL = os.path.join(HERE, "..", "protocol")
sys.path.insert(0, os.path.join(HERE, "..", "release"))
import source_tree  # noqa: E402
SKIP = 77  # ctest's SKIP_RETURN_CODE for this test

# Protocol tests that do not depend on the system's own error texts, its
# huge pages or its file kinds (FIFOs), and that fit the time of the run.
PORTABLE_TESTS = ["test_startup_and_uci", "test_perft_suites", "test_books", "test_debug_log",
                  "test_search_play"]


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64") or ""):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def write_launcher(path, command, env=None):
    """A program that the tests can start like the Linux one: it runs
    command (a list: the emulator and the program) with the arguments."""
    settings = "".join(f"{k}='{v}' " for k, v in (env or {}).items())
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + settings + "exec " + " ".join(f"'{c}'" for c in command) +
                ' "$@"\n')
    os.chmod(path, 0o755)
    return path


def run_portable_tests(extra=()):
    """Runs PORTABLE_TESTS (and the extra test modules) on the programs that
    TOLMARIN (and TOLMARIN_LEAN) name; True if all passed."""
    sys.path[:0] = [HERE, PROTOCOL]
    suite = unittest.defaultTestLoader.loadTestsFromNames(PORTABLE_TESTS + list(extra))
    return unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()


def main():
    source = os.environ.get("TOLMARIN_SOURCE_DIR", "")
    out = os.path.abspath(os.path.join(os.environ.get("TOLMARIN_BUILD_DIR", "."), "windows"))
    compiler = os.environ.get("WINDOWS_CXX", "x86_64-w64-mingw32-g++-posix")
    wine = find_wine()
    if not wine or not shutil.which(compiler):
        print(f"skipped: the Windows tests need wine64 and {compiler} "
              "(Debian packages wine64 and g++-mingw-w64-x86-64-posix)")
        return SKIP
    # OS=Windows_NT is what make sees on Windows; untrained and without
    # link-time optimisation, to keep the test short.
    build = source_tree.run_make("-C", source, "--no-print-directory", f"EXE={out}/tolmarin",
                                 f"EXE_BUILD={out}/obj", "OS=Windows_NT", f"CXX={compiler}",
                                 "PGO=no", "LTO=no", capture_output=True, text=True, timeout=900)
    if build.returncode != 0:
        print(build.stdout[-4000:], build.stderr[-4000:])
        return 1
    warnings = [l for l in build.stderr.splitlines() if "warning:" in l]
    if warnings:
        print("the Windows build printed compiler warnings:\n" + "\n".join(warnings[:20]))
        return 1
    exe = os.path.join(out, "tolmarin.exe")
    if not os.path.isfile(exe):
        print(f"make EXE={out}/tolmarin OS=Windows_NT made no {exe}")
        return 1

    prefix = os.path.join(out, "wineprefix")
    os.makedirs(prefix, exist_ok=True)
    # The first run makes the prefix (some seconds); done here, not in a test.
    subprocess.run([wine, exe, "quit"], env={**os.environ, "WINEDEBUG": "-all",
                   "WINEPREFIX": prefix}, capture_output=True, timeout=300)
    launcher = write_launcher(os.path.join(out, "tolmarin-under-wine"), [wine, exe],
                              {"WINEDEBUG": "-all", "WINEPREFIX": prefix})
    os.environ.update({"TOLMARIN_LINUX": os.environ.get("TOLMARIN", ""),
                       "TOLMARIN": launcher,
                       "TOLMARIN_EXE": exe, "WINE": wine, "WINEPREFIX": prefix,
                       "WINEDEBUG": "-all"})
    # The lean program is not built for this run: its tests skip.
    os.environ.pop("TOLMARIN_LEAN", None)
    return 0 if run_portable_tests(["test_windows_program"]) else 1


if __name__ == "__main__":
    sys.exit(main())
