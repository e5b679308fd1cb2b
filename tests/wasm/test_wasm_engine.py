"""The WebAssembly engine under node: the same tree as the native programs
in both flavours, the single-threaded one reading commands while it
searches, the table growing as "Hash" asks (and a refusal keeping it), the
hash file through node's file system, the npm package (its command
installed from the tarball, and the module API through require and import),
and the web worker in headless Chromium. TOLMARIN_WASM names the folder
that make wasm built."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d)
                for d in ("protocol", "windows")]
import engine  # noqa: E402
from run_windows_tests import write_launcher  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TOLMARIN_SOURCE_DIR", os.path.join(HERE, "..", ".."))

BENCH_NODES = 3116586
PERFT_6 = 119060324


def wasm_dir():
    path = os.environ.get("TOLMARIN_WASM")
    if not path or not os.path.isfile(os.path.join(path, "tolmarin.js")):
        raise unittest.SkipTest("TOLMARIN_WASM does not name a built WebAssembly engine")
    return path


def launcher(test, *flags):
    """An executable that starts tolmarin.js with the flags, as GUIs start a program."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder, True)
    return write_launcher(os.path.join(folder, "tolmarin-wasm"),
                          ["node", os.path.join(wasm_dir(), "tolmarin.js"), *flags])


FLAVOURS = (("threads", ()), ("single", ("--single",)))


class SameTree(unittest.TestCase):
    def test_bench_and_perft_of_both_flavours(self):
        for name, flags in FLAVOURS:
            with self.subTest(flavour=name):
                program = launcher(self, *flags)
                _, err, rc = engine.run([], args=["bench"], program=program, timeout=120)
                self.assertEqual(rc, 0, err[-500:])
                self.assertIn(f"Nodes searched  : {BENCH_NODES}\n", err)
                # SIMD128 against this machine's vector code.
                native = engine.program("TOLMARIN_LINUX", "the Linux program")
                self.assertEqual(engine.network_bench_nodes(program, 9),
                                 engine.network_bench_nodes(native, 9))
                out, _, rc = engine.run([], args=["go", "perft", "6"], program=program, timeout=120)
                self.assertEqual(rc, 0)
                self.assertIn(f"Nodes searched: {PERFT_6}\n", out)


class SingleThread(unittest.TestCase):
    def test_commands_are_read_while_it_searches(self):
        s = engine.Session(program=launcher(self, "--single"))
        self.addCleanup(s.close)
        s.send("uci")
        lines = s.until(lambda l: l == "uciok", 30)
        self.assertIn("option name Threads type spin default 1 min 1 max 1", lines)
        s.send("setoption name Threads value 4", "position startpos", "go infinite")
        s.until(lambda l: l.startswith("info depth 10"), 30)
        start = time.monotonic()
        s.ready(5)
        s.send("stop")
        s.until(lambda l: l.startswith("bestmove"), 5)
        self.assertLess(time.monotonic() - start, 1.0)
        # "quit" ends a search that only "stop" would end.
        s.send("go infinite")
        s.until(lambda l: l.startswith("info depth 5"), 30)
        s.send("quit")
        self.assertEqual(s.proc.wait(timeout=10), 0)


class TableMemory(unittest.TestCase):
    def test_hash_grows_and_a_refusal_keeps_the_table(self):
        for name, flags in FLAVOURS:
            with self.subTest(flavour=name):
                out, err, rc = engine.run(
                    ["setoption name Hash value 2048", "isready", "setoption name Hash value 4096",
                     "isready", "go depth 8", "isready"], program=launcher(self, *flags),
                    timeout=120)
                self.assertEqual(rc, 0)
                self.assertEqual(err.count("Failed to allocate"), 1, err)
                self.assertIn("Failed to allocate 4096MB for transposition table.", err)
                self.assertEqual(out.count("readyok"), 3)
                self.assertIn("bestmove ", out)

    def test_hash_file_through_the_host_file_system(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "analysis.hsh")
        program = launcher(self)
        out, _, _ = engine.run([f"setoption name HashFile value {path}", "go depth 10", "isready",
                                "setoption name SaveHashToFile"], program=program)
        self.assertIn(f"info string Hash file {path} written ({16 << 20} bytes)", out)
        out, _, _ = engine.run([f"setoption name HashFile value {path}",
                                "setoption name LoadHashfromFile"], program=program)
        read = re.search(rf"info string Hash file {re.escape(path)} read \((\d+) clusters\)", out)
        self.assertTrue(read and int(read.group(1)) > 0, out[-500:])


@unittest.skipUnless(shutil.which("npm"), "npm is not installed (Debian package npm)")
class Package(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        packed = subprocess.run(["npm", "pack", "--silent", wasm_dir(), "--pack-destination",
                                 self.folder], capture_output=True, text=True, timeout=120,
                                cwd=self.folder)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        self.tarball = os.path.join(self.folder, packed.stdout.strip().splitlines()[-1])

    def npm_install(self, *args):
        done = subprocess.run(["npm", "install", "--offline", "--no-audit", "--no-fund", *args,
                               self.tarball], capture_output=True, text=True, timeout=300,
                              cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])

    def test_global_install_puts_the_command_on_the_path(self):
        prefix = os.path.join(self.folder, "prefix")
        self.npm_install("-g", "--prefix", prefix)
        command = os.path.join(prefix, "bin", "tolmarin")
        self.assertTrue(os.access(command, os.X_OK))
        out, _, rc = engine.run([], args=["go", "perft", "4"], program=command)
        self.assertEqual(rc, 0)
        self.assertIn("Nodes searched: 197281\n", out)

    def test_require_and_import_give_the_api(self):
        self.npm_install()
        use = ("engine.on('line', (line) => { if (line.startsWith('bestmove')) { "
               "console.log(line); engine.quit().then((s) => console.log('exit ' + s)); } });"
               "engine.send('position startpos moves e2e4'); engine.send('go depth 6');")
        scripts = {
            "use.cjs": "const { start } = require('tolmarin'); const engine = start();" + use,
            "use.mjs": "import { start } from 'tolmarin'; const engine = start({ threads: false });" + use,
        }
        for name, text in scripts.items():
            with self.subTest(script=name):
                with open(os.path.join(self.folder, name), "w") as f:
                    f.write(text)
                done = subprocess.run(["node", name], capture_output=True, text=True, timeout=60,
                                      cwd=self.folder)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                lines = done.stdout.splitlines()
                self.assertTrue(lines and lines[0].startswith("bestmove "), lines)
                self.assertEqual(lines[-1], "exit 0")


def puppeteer_folder():
    """A node_modules folder that holds puppeteer-core: the web page's own
    (make web installs it), or npm's global one."""
    candidates = [os.path.join(SOURCE, "web", "node_modules")]
    if shutil.which("npm"):
        root = subprocess.run(["npm", "root", "-g"], capture_output=True, text=True, timeout=60)
        candidates.append(root.stdout.strip())
    for folder in candidates:
        if folder and os.path.isdir(os.path.join(folder, "puppeteer-core")):
            return folder
    return None


class WorkerInBrowser(unittest.TestCase):
    def test_worker_answers_with_and_without_isolation(self):
        chromium = shutil.which("chromium") or "/usr/bin/chromium"
        modules = puppeteer_folder()
        if not os.access(chromium, os.X_OK) or not modules:
            self.skipTest("the worker test needs chromium (Debian) and puppeteer-core (npm)")
        folder = wasm_dir()
        if not os.path.isfile(os.path.join(folder, "tolmarin-web-single.wasm")):
            self.skipTest("the web engines are not built (make wasm)")
        done = subprocess.run(["node", os.path.join(HERE, "worker_in_browser.js"), folder, chromium],
                              capture_output=True, text=True, timeout=240,
                              env={**os.environ, "NODE_PATH": modules})
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        isolated, plain = json.loads(done.stdout.strip().splitlines()[-1])
        self.assertTrue(isolated["isolated"])
        self.assertTrue(isolated["threads"].endswith("min 1 max 512"), isolated["threads"])
        self.assertFalse(plain["isolated"])
        self.assertEqual(plain["threads"], "option name Threads type spin default 1 min 1 max 1")
        for result in (isolated, plain):
            self.assertTrue(result["depth"] and result["best"].startswith("bestmove "), result)
            self.assertLess(result["stop_ms"], 1000, result)
        print(f"worker ready after {isolated['ready_ms']:.0f} ms (threads), "
              f"{plain['ready_ms']:.0f} ms (single)", file=sys.stderr)


if __name__ == "__main__":
    engine.main()
