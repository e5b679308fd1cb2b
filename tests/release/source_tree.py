"""Shared helpers of the release tests: a copy of the source tree as a fresh
checkout has it, and the make and compiler calls that build from it."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TOLMARIN_SOURCE_DIR", "")
JOBS = os.environ.get("TOLMARIN_TEST_JOBS", "2")


def source_files():
    """The files of the checkout (tracked and new ones, not the ignored
    build output), relative to SOURCE."""
    try:
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True, timeout=60)
        return [f for f in listed.stdout.decode().split("\0")
                if f and os.path.isfile(os.path.join(SOURCE, f))]
    except (OSError, subprocess.SubprocessError):
        skipped = {"build", "dist", ".git"}
        files = []
        for root, dirs, names in os.walk(SOURCE):
            dirs[:] = [d for d in dirs if d not in skipped]
            files += [os.path.relpath(os.path.join(root, n), SOURCE) for n in names]
        return files


def fresh_tree(add_cleanup):
    """A temporary copy of the source tree (folder, tree), removed through
    add_cleanup (a test's addCleanup or a class's addClassCleanup)."""
    if not os.path.isfile(os.path.join(SOURCE, "engine.mk")):
        raise unittest.SkipTest("TOLMARIN_SOURCE_DIR does not name the source tree")
    work = tempfile.mkdtemp(prefix="tolmarin-release-")
    add_cleanup(shutil.rmtree, work, True)
    tree = os.path.join(work, "tolmarin")
    for f in source_files():
        os.makedirs(os.path.dirname(os.path.join(tree, f)), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, f), os.path.join(tree, f))
    return work, tree


def compiler():
    """The compiler of the plain-make builds: Clang where there is one (it
    builds fastest and checks the code with a second compiler), else g++."""
    for name in (os.environ.get("TOLMARIN_TEST_CXX"), "clang++", "g++"):
        if name and shutil.which(name):
            return name
    raise unittest.SkipTest("no C++ compiler on PATH")


def make(tree, *args, env=None, timeout=600):
    """Runs make in the tree; fails the test with the output's tail."""
    proc = subprocess.run(["make", "-j", JOBS, *args], cwd=tree, env=env, capture_output=True,
                          timeout=timeout)
    out = proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        raise AssertionError(f"make {' '.join(args)} failed:\n{out[-4000:]}")
    return out


def bench_nodes(program, args=(), timeout=300, prefix=()):
    """The "Nodes searched" total of a bench run."""
    proc = subprocess.run([*prefix, program, "bench", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    for line in proc.stderr.decode(errors="replace").splitlines():
        if line.startswith("Nodes searched"):
            return int(line.split(":")[1])
    raise AssertionError(f"no node total from {program}:\n{proc.stderr.decode()[-2000:]}")
