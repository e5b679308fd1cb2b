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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import epd_suite  # noqa: E402  (its SAN reader and engine pipe)

# Openings whose end does not depend on the players: mate and stalemate on
# the board, and a forced capture that leaves two bare kings.
DECIDED_OPENINGS = ["4R1k1/5ppp/8/8/8/8/5PPP/6K1 b - -",
                    "7k/5Q2/6K1/8/8/8/8/8 b - -",
                    "8/8/8/8/8/8/5k1p/7K w - -"]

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
                time.sleep(0.6)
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
    return engine.program("SELFPLAY", "the built game runner")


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


def pgn_games(pgn):
    """(FEN, [SAN moves]) of every game of the PGN text."""
    games = []
    for block in pgn.split("[Event ")[1:]:
        fen = re.search(r'^\[FEN "([^"]+)"\]$', block, re.M).group(1)
        body = re.sub(r"\{[^}]*\}", " ", block.split("\n\n", 1)[1])
        games.append((fen, [t for t in body.split()
                            if not re.fullmatch(r"\d+\.(\.\.)?|1-0|0-1|1/2-1/2|\*", t)]))
    return games


def replay_errors(pgn):
    """Replays the SAN moves through the engine's own move list; returns the
    moves that name no legal move, name it with more of the origin than
    needed, or carry a wrong check mark."""
    errors = []
    player = epd_suite.Engine(engine.binary())
    try:
        player.send("uci")
        player.until(lambda l: l == "uciok", 30)

        def board(fen, moves):
            player.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
            player.send("d")
            lines = player.until(lambda l: l.startswith("Checkers:"), 10)
            current = next(l for l in lines if l.startswith("Fen: "))[5:]
            return current, lines[-1].strip() != "Checkers:"

        for fen, sans in pgn_games(pgn):
            moves = []
            for san in sans:
                current, _ = board(fen, moves)
                legal = epd_suite.legal_moves(player, current)
                squares, side = epd_suite.board_of(current.split()[0]), current.split()[1]
                uci = epd_suite.san_to_uci(san, squares, side, legal)
                if uci is None:
                    errors.append(f"{san} in {current}")
                    break
                m = re.fullmatch(r"([KQRBN])([a-h]?[1-8]?)(x?[a-h][1-8]).*", san)
                if m and m.group(2) and any(
                        epd_suite.san_to_uci(m.group(1) + shorter + m.group(3), squares, side, legal)
                        for shorter in {"", m.group(2)[0], m.group(2)[-1]} - {m.group(2)}):
                    errors.append(f"{san} over-qualified in {current}")
                moves.append(uci)
                _, check = board(fen, moves)
                if check != san.endswith(("+", "#")):
                    errors.append(f"{san} check mark in {current}")
    finally:
        player.close()
    return errors


class Games(unittest.TestCase):
    def run_match(self, engine1, engine2, extra, env=None, timeout=240):
        with tempfile.TemporaryDirectory() as tmp:
            pgn = os.path.join(tmp, "games.pgn")
            cmd = [selfplay(), "-engine1", engine1, "-engine2", engine2, "-name1", "first",
                   "-name2", "second", "-openings",
                   engine.data_file("openings", "selfplay.epd"),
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
        # The increment covers the engines' minimum thinking time (20 ms):
        # with clocks below the move overhead they plan exactly that much,
        # so a smaller increment drains the clock in long games.
        proc, pgn, faults = self.run_match(
            engine.binary(), engine.binary(lean=True),
            ["-games", "4", "-tc", "0.5+0.05", "-concurrency", "2"])
        print(proc.stdout[proc.stdout.find("Games:"):], file=sys.stderr)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr + faults[:4000])
        table = summary(proc.stdout)
        for name in ("first", "second"):
            self.assertEqual(sum(table[name][:3]), 4)
            self.assertEqual(table[name][3], {k: 0 for k in FAULT_NAMES}, faults[:4000])
        self.assertEqual(len(re.findall(r'^\[Result "(1-0|0-1|1/2-1/2)"\]$', pgn, re.M)), 4)
        self.assertEqual(len(re.findall(r'^\[Termination "normal"\]$', pgn, re.M)), 4)
        self.assertEqual(len(re.findall(r'^\[FEN "', pgn, re.M)), 4)
        self.assertEqual(replay_errors(pgn), [])

    def test_games_decided_by_the_rules(self):
        with tempfile.TemporaryDirectory() as tmp:
            openings = os.path.join(tmp, "decided.epd")
            with open(openings, "w") as f:
                f.write("\n".join(DECIDED_OPENINGS) + "\n")
            proc, pgn, _ = self.run_match(engine.binary(), engine.binary(),
                                          ["-openings", openings, "-tc", "0.2+0.01"])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn("Endings: checkmate 2; insufficient material 2; stalemate 2;", proc.stdout)
        results = re.findall(r'^\[Result "([^"]+)"\]$', pgn, re.M)
        self.assertEqual(results, ["1-0", "1-0"] + ["1/2-1/2"] * 4)
        self.assertEqual(re.findall(r'^\[PlyCount "(\d+)"\]$', pgn, re.M), ["0"] * 4 + ["1"] * 2)
        self.assertEqual(summary(proc.stdout)["first"][:3], (1, 4, 1))

    def test_faults_are_counted_against_the_engine_that_made_them(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "misbehaving")
            with open(script, "w") as f:
                f.write(f"#!{sys.executable}\n" + MISBEHAVING_ENGINE)
            os.chmod(script, 0o755)
            decided = os.path.join(tmp, "decided.epd")
            with open(decided, "w") as f:
                f.write(DECIDED_OPENINGS[0] + "\n")
            # The faults come at the third move, long before a clock runs low;
            # the bad exit needs no game at all, so it gets a decided opening.
            cases = [("crash", "crashes", 2, []), ("illegal", "illegal moves", 2, []),
                     ("hang", "missing bestmove", 2, []), ("slow", "losses on time", 2, []),
                     ("quitfail", "crashes", 1, ["-openings", decided])]
            for mode, fault, count, extra in cases:
                with self.subTest(mode=mode):
                    proc, pgn, faults = self.run_match(
                        engine.binary(), script,
                        ["-games", "2", "-tc", "0.2+0.05", "-grace", "1000", *extra],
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
