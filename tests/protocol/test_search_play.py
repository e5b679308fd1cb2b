"""What the search finds, seen through the program: mate scores, roots
without moves, easy tactics, reproducible node counts, tablebase endgames
played out to mate, and answers to the command loop during a long search."""

import os
import re
import sys
import time
import unittest

import engine

# Back-rank mates: the defending rooks must be taken off one by one.
MATE_IN_2 = "1r4k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1"          # Re8+ Rxe8 Rxe8#
MATE_IN_3 = "1rr3k1/5ppp/8/8/8/4Q3/4RPPP/4R1K1 w - - 0 1"       # Qe8+ Rxe8 Rxe8+ Rxe8 Rxe8#
MATED_IN_1 = "1r2R1k1/5ppp/8/8/8/8/5PPP/4R1K1 b - - 0 1"        # Rxe8 Rxe8#
CHECKMATED = "4R1k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1"
STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"


def last_info(lines, word):
    """The value after the word in the last info line that has it."""
    for line in reversed(lines):
        m = re.search(rf"\b{word} (-?\d+|cp -?\d+|mate -?\d+)\b", line)
        if line.startswith("info ") and m:
            return m.group(1)
    return None


class SearchResults(unittest.TestCase):
    def test_mate_scores_and_mating_moves(self):
        for lean in (False, True):
            s = engine.session(self, lean, threads=1)
            for fen, best, score in [(MATE_IN_2, "e2e8", "mate 2"), (MATE_IN_3, "e3e8", "mate 3"),
                                     (MATED_IN_1, "b8e8", "mate -1")]:
                with self.subTest(fen=fen, lean=lean):
                    lines = s.search(fen, "go depth 10")
                    self.assertEqual(last_info(lines, "score"), score, "\n".join(lines[-3:]))
                    self.assertEqual(engine.bestmove(lines), best)

    def test_roots_without_moves(self):
        for lean in (False, True):
            s = engine.session(self, lean)
            for fen, score in [(CHECKMATED, "mate 0"), (STALEMATED, "cp 0")]:
                with self.subTest(fen=fen, lean=lean):
                    lines = s.search(fen, "go depth 5")
                    self.assertEqual(lines[-2:],
                                     [f"info depth 0 score {score}", "bestmove (none)"])

    def test_easy_tactics(self):
        s = engine.session(self, threads=1)
        cases = [
            ("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5"),          # the queen hangs
            ("q3k3/8/8/1N6/8/8/8/4K3 w - - 0 1", "b5c7"),            # knight forks king and queen
            ("3qk3/8/8/8/8/8/3R4/6K1 b - - 0 1", "d8d2"),            # the rook hangs
            ("8/8/2k3q1/8/8/8/8/R6K w - - 0 1", "a1a6"),             # skewer through the king
        ]
        for fen, best in cases:
            with self.subTest(fen=fen):
                self.assertEqual(engine.bestmove(s.search(fen, "go depth 8")), best)

    def test_one_thread_searches_are_reproducible(self):
        s = engine.session(self, threads=1, options=[("Vielfalt", 0)])
        fen = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3"
        counts = []
        for _ in range(2):
            s.send("ucinewgame")
            s.ready()
            counts.append(last_info(s.search(fen, "go depth 10"), "nodes"))
        self.assertIsNotNone(counts[0])
        self.assertEqual(counts[0], counts[1])

        def bench_nodes():
            out, err, rc = engine.run([], args=["bench", "16", "1", "8"], timeout=120)
            self.assertEqual(rc, 0, err[-2000:])
            m = re.search(r"^Nodes searched  : (\d+)$", err, re.M)
            self.assertIsNotNone(m, err[-2000:])
            return int(m.group(1))

        first = bench_nodes()
        self.assertGreater(first, 0)
        self.assertEqual(bench_nodes(), first)

    def play_out(self, s, fen, max_plies):
        """Plays the engine against itself from the position until a side has
        no move; returns (plies played, final score line, tablebase hits seen)."""
        moves, tb_hits = [], 0
        while len(moves) <= max_plies:
            lines = s.search(fen, "go movetime 100", moves)
            tb_hits = max([tb_hits] + [int(h) for l in lines for h in re.findall(r"\btbhits (\d+)", l)])
            move = engine.bestmove(lines)
            if move == "(none)":
                return len(moves), lines[-2], tb_hits
            moves.append(move)
        self.fail(f"no end after {max_plies} plies: {' '.join(moves)}")

    def test_tablebase_wins_are_played_to_mate(self):
        syzygy = os.path.dirname(engine.data_file("syzygy", "KQvK.rtbw"))
        s = engine.session(self, threads=2, options=[("SyzygyPath", syzygy)])
        for fen in ["8/8/8/4k3/8/8/8/3QK3 w - - 0 1",        # KQvK
                    "8/8/3k4/8/8/8/8/R3K3 w - - 0 1"]:       # KRvK
            with self.subTest(fen=fen):
                s.send("ucinewgame")
                plies, final, tb_hits = self.play_out(s, fen, 100)
                # The side to move at the end (black after an odd count) is mated.
                self.assertEqual(plies % 2, 1)
                self.assertEqual(final, "info depth 0 score mate 0")
                self.assertGreater(tb_hits, 0)
                print(f"{fen}: mate after {plies} plies", file=sys.stderr)

    def test_command_loop_answers_during_a_long_search(self):
        s = engine.session(self, threads=8)
        s.send("position startpos", "go infinite")
        s.until(lambda l: l.startswith("info depth"), 10)
        delays = []
        for _ in range(5):
            time.sleep(0.1)
            start = time.monotonic()
            s.send("isready")
            s.until(lambda l: l == "readyok", 5)
            delays.append(time.monotonic() - start)
        start = time.monotonic()
        s.send("stop")
        s.until(lambda l: l.startswith("bestmove"), 5)
        stop_delay = time.monotonic() - start
        print(f"isready during go infinite with 8 threads: worst {max(delays) * 1000:.1f} ms; "
              f"stop to bestmove: {stop_delay * 1000:.1f} ms", file=sys.stderr)
        self.assertLess(max(delays), 0.2)
        self.assertLess(stop_delay, 0.5)

        s.send("go infinite")
        s.until(lambda l: l.startswith("info depth"), 10)
        s.send("quit")
        self.assertEqual(s.proc.wait(timeout=10), 0)


if __name__ == "__main__":
    engine.main()
