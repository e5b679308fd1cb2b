"""The command loop through the real programs: positions, "d", "flip",
perft, option rules seen through behaviour, bad input and the ways to end."""

import os
import re
import subprocess
import tempfile
import unittest

import engine

START_PERFT_1 = ["a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3",
                 "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4",
                 "b1a3", "b1c3", "g1f3", "g1h3"]

BORDER = " +---+---+---+---+---+---+---+---+"


def board_lines(fen):
    """The board part of the "d" printout for a FEN."""
    rows = fen.split()[0].split("/")
    lines = ["", BORDER]
    for row in rows:
        cells = ""
        for ch in row:
            cells += " |  " * int(ch) if ch.isdigit() else f" | {ch}"
        lines += [cells + " |", BORDER]
    return lines


def d_output(fen, checkers=""):
    """The lines of "d" for a position without tablebase lines (the key is
    matched by pattern)."""
    return board_lines(fen) + ["", f"Fen: {fen}", "KEY", f"Checkers: {checkers}"]


class CommandLoop(unittest.TestCase):
    def assert_d(self, lines, fen, checkers=""):
        expected = d_output(fen, checkers)
        self.assertEqual(len(lines), len(expected), "\n".join(lines))
        for got, want in zip(lines, expected):
            if want == "KEY":
                self.assertRegex(got, r"^Key: [0-9A-F]{16}$")
            else:
                self.assertEqual(got, want)

    def key_of(self, lines):
        return next(l for l in lines if l.startswith("Key: "))

    def test_d_start_position_and_after_moves(self):
        self.assert_d(engine.answers(["d"]), engine.STARTPOS_FEN)
        after = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"
        self.assert_d(engine.answers(["position startpos moves e2e4 e7e5", "d"]), after)
        # An illegal move ends the list silently; the moves before it stay.
        self.assert_d(engine.answers(["position startpos moves e2e4 e2e4 e7e5", "d"]),
                      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")
        self.assert_d(engine.answers(["p startpos moves g1f3", "d"]),
                      "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1")

    def test_d_position_fen_with_checkers(self):
        fen = "4k3/8/8/8/8/8/8/4K2r w - - 0 1"
        self.assert_d(engine.answers([f"position fen {fen}", "d"]), fen, "h1 ")
        fen = "8/8/8/8/8/8/8/K6k w - - 0 1"
        lines = engine.answers([f"position fen {fen}", "position xyz", "position", "d"])
        self.assert_d(lines, fen)

    def test_keys_agree_for_equal_positions(self):
        a = engine.answers(["position startpos", "d"])
        b = engine.answers(["position startpos moves g1f3 g8f6 f3g1 f6g8", "d"])
        self.assertEqual(self.key_of(a), self.key_of(b))
        c = engine.answers(["position startpos moves e2e4", "d"])
        self.assertNotEqual(self.key_of(a), self.key_of(c))

    def test_flip(self):
        lines = engine.answers(["flip", "d"])
        self.assert_d(lines, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")
        fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
        flipped = "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1"
        self.assertEqual(engine.answers([f"position fen {fen}", "flip"]), [])
        self.assert_d(engine.answers([f"position fen {fen}", "flip", "d"]), flipped)
        self.assert_d(engine.answers([f"position fen {fen}", "flip", "flip", "d"]), fen)

    def test_go_perft_output(self):
        # The count runs on the main search thread and the end of input stops
        # it; "ucinewgame" first waits until it is done.
        lines = engine.answers(["go perft 1", "ucinewgame"])
        self.assertEqual(lines, [f"{m}: 1" for m in START_PERFT_1] +
                         ["", "Nodes searched: 20", ""])
        lines = engine.answers(["go perft 3", "ucinewgame"])
        self.assertEqual(lines[-3:], ["", "Nodes searched: 8902", ""])
        self.assertEqual(lines[0], "a2a3: 380")
        self.assertFalse(any(l.startswith("bestmove") for l in lines))
        self.assertEqual(engine.answers(["g perft 4", "ucinewgame"])[-2],
                         "Nodes searched: 197281")

    def test_plain_go_ends_with_bestmove(self):
        # "isready" is answered at once, so it may come before or after the
        # search's own lines.
        lines = engine.answers(["go depth 1", "isready"])
        self.assertIn("readyok", lines)
        self.assertTrue(any(re.fullmatch(r"bestmove \S+( ponder \S+)?", l) for l in lines))
        mate = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"
        lines = engine.answers([f"position fen {mate}", "go movetime 10", "isready"])
        self.assertIn("bestmove (none)", lines)

    def test_infinite_go_answers_at_stop(self):
        proc = subprocess.Popen([engine.binary()], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            proc.stdin.write("go infinite\nisready\n")
            proc.stdin.flush()
            while proc.stdout.readline().strip() != "readyok":
                pass
            proc.stdin.write("stop\nquit\n")
            proc.stdin.flush()
            rest, _ = proc.communicate(timeout=60)
        finally:
            proc.kill()
        self.assertRegex(rest, r"(^|\n)bestmove \S+")

    def test_setoption_rules_seen_through_move_texts(self):
        fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1"
        cases = [
            ("setoption name UCI_Chess960 value true", "e1h1: 1"),
            ("setoption name uci_chess960 value true", "e1h1: 1"),
            ("setoption name UCI_Chess960 value TRUE", "e1g1: 1"),
            ("setoption name UCI_Chess960", "e1g1: 1"),
            ("setoption name UCI_Chess960 value", "e1g1: 1"),
        ]
        for command, castling in cases:
            with self.subTest(command=command):
                lines = engine.answers([command, f"position fen {fen}", "go perft 1",
                                        "ucinewgame"])
                self.assertIn(castling, lines)

    def test_setoption_unknown_names(self):
        lines = engine.answers(["setoption name NoSuch value 1", "setoption name Move Overhead "
                                "value 100", "setoption name Hash value abc", "isready"])
        self.assertEqual(lines, ["No such option: NoSuch", "readyok"])
        # The lean program does not know the two analysis switches.
        for lean, expected in ((False, ["readyok"]),
                               (True, ["No such option: Analysis ICC",
                                       "No such option: Deep Analysis ICC", "readyok"])):
            with self.subTest(lean=lean):
                lines = engine.answers(["setoption name Analysis ICC value true",
                                        "setoption name Deep Analysis ICC value true",
                                        "isready"], lean=lean)
                self.assertEqual(lines, expected)

    def test_bad_fen_keeps_the_previous_position(self):
        after = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
        for bad in ["garbage", "", "8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4"]:
            with self.subTest(fen=bad):
                lines = engine.answers(["position startpos moves e2e4", f"position fen {bad}",
                                        "d", "go perft 2", "ucinewgame"])
                info = [l for l in lines if l.startswith("info string")]
                self.assertEqual(len(info), 1, lines)
                self.assertRegex(info[0], r"^info string Invalid FEN: \S")
                self.assertEqual(lines[0], info[0])
                self.assert_d(lines[1:23], after)
                self.assertIn("Nodes searched: 600", lines)

    def test_unknown_and_empty_commands(self):
        lines = engine.answers(["", "   ", "hello world", "UCI", "isready"])
        self.assertEqual(lines, ["Unknown command: ", "Unknown command:    ",
                                 "Unknown command: hello world", "Unknown command: UCI",
                                 "readyok"])

    def test_long_unknown_lines_are_echoed_cut(self):
        """An unknown line's echo stops after 100 bytes with "...", never inside
        a UTF-8 character; a line of that length or shorter comes back whole."""
        cases = [("a" * 100, "a" * 100),
                 ("b" * 101, "b" * 100 + "..."),
                 ("c" * (1 << 20), "c" * 100 + "..."),
                 ("d" * 99 + "é" + "tail", "d" * 99 + "..."),
                 ("e" * 98 + "é" + "tail", "e" * 98 + "é..."),
                 ("f" * 98 + "€" + "tail", "f" * 98 + "...")]
        data = "".join(line + "\n" for line, _ in cases).encode() + b"isready\n"
        out, err, rc = engine.run(None, raw_input=data, timeout=60)
        self.assertEqual(rc, 0, err[:2000])
        lines = engine.split_startup(out)[1]
        echoes = [l for l in lines if l.startswith("Unknown command: ")]
        self.assertEqual(echoes, ["Unknown command: " + echo for _, echo in cases])

    def test_garbage_and_overlong_lines(self):
        garbage = bytes(range(256)) * 64 + b"\n"
        long_line = b"position fen " + b"x" * (3 << 20) + b"\n"
        long_moves = b"position startpos moves " + b"e2e4 " * 500000 + b"\n"
        nasty = [b"go perft\n", b"go perft abc\n", b"go depth -5 searchmoves zz\n",
                 b"setoption\n", b"setoption name\n", b"setoption value 3\n",
                 b"position fen 8/8/8/8/8/8/8/8 w KQkq z9 -3 -7\n", b"position startpos moves\n",
                 b"go wtime 99999999999999999999999 btime -1\n", b"\x00\x00\n", b"\r\n"]
        data = garbage + long_line + b"".join(nasty) + long_moves + b"isready\nd\n"
        out, err, rc = engine.run(None, raw_input=data, timeout=120)
        self.assertEqual(rc, 0, err[:2000])
        lines = engine.split_startup(out)[1]
        self.assertIn("readyok", lines)
        self.assertIn("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", lines)
        # A kept line is at most a mebibyte long, and its echo short.
        self.assertLess(max(len(l) for l in lines), (1 << 20) + 100)
        self.assertLess(max(len(l) for l in lines if l.startswith("Unknown command: ")), 200)

    def test_command_line_runs_once(self):
        out, err, rc = engine.run([], args=["go", "perft", "2"], raw_input=b"uci\n")
        self.assertEqual(rc, 0, err)
        lines = engine.split_startup(out)[1]
        self.assertEqual(lines[-3:], ["", "Nodes searched: 400", ""])
        self.assertNotIn("uciok", lines)
        out, err, rc = engine.run([], args=["d"], raw_input=b"")
        self.assertIn(f"Fen: {engine.STARTPOS_FEN}", out)
        out, _, _ = engine.run([], args=["foo", "bar"], raw_input=b"")
        self.assertIn("Unknown command: foo bar \n", out)

    def test_ways_to_end(self):
        cases = [(["isready", "quit", "isready"], 1), (["isready", "q", "isready"], 1),
                 (["isready"], 1), (["isready", "stop", "ponderhit", "isready"], 2)]
        for commands, ready in cases:
            with self.subTest(commands=commands):
                out, err, rc = engine.run(commands, timeout=30)
                self.assertEqual(rc, 0, err)
                self.assertEqual(engine.split_startup(out)[1].count("readyok"), ready)

    def test_ucinewgame_and_clear_search(self):
        lines = engine.answers(["ucinewgame", "setoption name Clear Search value true",
                                "position startpos", "position xyz",
                                "setoption name Clear_Hash", "isready"])
        self.assertEqual(lines, ["readyok"])


if __name__ == "__main__":
    engine.main()
