"""Games between the two programs through the selfplay runner: a short clean
match, and the runner's own fault accounting against an engine that
misbehaves on purpose."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import engine

# Stands between the runner and a real engine and misbehaves at the third
# "go" of every game, as FAULT_MODE says.
MISBEHAVING_ENGINE = r'''
import os, subprocess, sys, threading, time
mode = os.environ.get("FAULT_MODE", "")
real = subprocess.Popen([os.environ["FAULT_ENGINE"]], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, text=True, bufsize=1)
searches = 0

def answers():
    for line in real.stdout:
        if line.startswith("bestmove") and searches == 3:
            if mode == "illegal":
                line = "bestmove a1a1\n"
            elif mode == "hang":
                continue
            elif mode == "slow":
                time.sleep(0.35)
        sys.stdout.write(line)
        sys.stdout.flush()

threading.Thread(target=answers, daemon=True).start()
for line in sys.stdin:
    if line.startswith("ucinewgame"):
        searches = 0
    if line.startswith("go"):
        searches += 1
        if mode == "crash" and searches == 3:
            os._exit(3)
    if line.strip() == "quit" and mode == "quitfail":
        real.stdin.write(line)
        real.stdin.flush()
        real.wait()
        os._exit(1)
    real.stdin.write(line)
    real.stdin.flush()
real.stdin.close()
real.wait()
'''

FAULT_NAMES = ["crashes", "illegal moves", "missing bestmove", "losses on time",
               "no uciok/readyok"]


def selfplay():
    path = os.environ.get("SELFPLAY")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("SELFPLAY does not name the built game runner")
    return path


def summary(stdout):
    """{engine name: (wins, draws, losses, {fault name: count})} from the
    runner's closing summary."""
    result = {}
    lines = stdout.split("\n")
    for i, line in enumerate(lines):
        m = re.fullmatch(r"(.+): (\d+) wins, (\d+) draws, (\d+) losses", line)
        if not m:
            continue
        fault_line = next(l for l in lines[i + 1:] if l.startswith("  faults:"))
        faults = {name: int(n) for name, n in
                  re.findall(r"([a-z/ ]+?) (\d+)", fault_line[len("  faults:"):])}
        result[m.group(1)] = (int(m.group(2)), int(m.group(3)), int(m.group(4)),
                              {k.strip(): v for k, v in faults.items()})
    return result


class Games(unittest.TestCase):
    def run_match(self, engine1, engine2, extra, env=None, timeout=240):
        with tempfile.TemporaryDirectory() as tmp:
            pgn = os.path.join(tmp, "games.pgn")
            cmd = [selfplay(), "-engine1", engine1, "-engine2", engine2, "-name1", "first",
                   "-name2", "second", "-openings",
                   os.path.join(engine.data_dir(), "openings", "selfplay.epd"),
                   "-option", "Threads=1", "-pgn", pgn, "-quiet", *extra]
            proc = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout,
                                  env={**os.environ, **(env or {})})
            with open(pgn) as f:
                games = f.read()
            faults = ""
            if os.path.exists(pgn + ".faults"):
                with open(pgn + ".faults") as f:
                    faults = f.read()
        return proc, games, faults

    def test_clean_match_between_the_two_programs(self):
        proc, pgn, faults = self.run_match(
            engine.binary(), engine.binary(lean=True),
            ["-games", "4", "-tc", "0.2+0.01", "-concurrency", "2"])
        print(proc.stdout[proc.stdout.find("Games:"):], file=sys.stderr)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr + faults[:4000])
        table = summary(proc.stdout)
        for name in ("first", "second"):
            self.assertEqual(sum(table[name][:3]), 4)
            self.assertEqual(table[name][3], {k: 0 for k in FAULT_NAMES}, faults[:4000])
        self.assertEqual(len(re.findall(r'^\[Result "(1-0|0-1|1/2-1/2)"\]$', pgn, re.M)), 4)
        self.assertEqual(len(re.findall(r'^\[Termination "normal"\]$', pgn, re.M)), 4)
        self.assertEqual(len(re.findall(r'^\[FEN "', pgn, re.M)), 4)

    def test_faults_are_counted_against_the_engine_that_made_them(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "misbehaving")
            with open(script, "w") as f:
                f.write(f"#!{sys.executable}\n" + MISBEHAVING_ENGINE)
            os.chmod(script, 0o755)
            cases = [("crash", "crashes", 2), ("illegal", "illegal moves", 2),
                     ("hang", "missing bestmove", 2), ("slow", "losses on time", 2),
                     ("quitfail", "crashes", 1)]
            for mode, fault, count in cases:
                with self.subTest(mode=mode):
                    proc, pgn, faults = self.run_match(
                        engine.binary(), script,
                        ["-games", "2", "-tc", "0.2+0.01", "-grace", "300"],
                        env={"FAULT_MODE": mode, "FAULT_ENGINE": engine.binary()})
                    self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
                    table = summary(proc.stdout)
                    self.assertEqual(table["first"][3], {k: 0 for k in FAULT_NAMES})
                    expected = {k: 0 for k in FAULT_NAMES}
                    expected[fault] = count
                    self.assertEqual(table["second"][3], expected, proc.stdout)
                    if mode != "quitfail":
                        # The games are lost by the faulty side and written out.
                        self.assertEqual(table["second"][2], 2)
                        self.assertEqual(len(re.findall(r"^\[Result ", pgn, re.M)), 2)
                        self.assertIn("---- transcript of second", faults)


if __name__ == "__main__":
    engine.main()
