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


def jobserver_fds(env):
    """The pipe of the jobserver of a make that runs the tests (make -jN
    test), when its descriptors reached this process; else None."""
    for word in env.get("MAKEFLAGS", "").split():
        if word.startswith("--jobserver-auth="):
            try:
                fds = tuple(int(fd) for fd in word.split("=", 1)[1].split(","))
                for fd in fds:
                    os.fstat(fd)
                return fds
            except (ValueError, OSError):
                return None
    return None


def make_call(*args, env=None):
    """The command, environment and descriptors of a make of the tests. Under
    a make -jN that passed its jobserver down, the make shares those jobs
    (no -j of its own, which would make it warn that it leaves them); else
    it runs TOLMARIN_TEST_JOBS jobs, with nothing of an outer make's flags."""
    env = dict(os.environ if env is None else env)
    fds = jobserver_fds(env)
    if fds:
        return ["make", *args], env, fds
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
        env.pop(name, None)
    return ["make", "-j", JOBS, *args], env, ()


def run_make(*args, env=None, **options):
    """subprocess.run of a make of the tests (see make_call)."""
    command, env, fds = make_call(*args, env=env)
    return subprocess.run(command, env=env, pass_fds=fds, **options)


def make(tree, *args, env=None, timeout=600):
    """Runs make in the tree; fails the test with the output's tail."""
    proc = run_make(*args, cwd=tree, env=env, capture_output=True, timeout=timeout)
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
