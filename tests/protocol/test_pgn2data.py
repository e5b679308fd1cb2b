"""tools/pgn2data on the games of tests/data/pgn/openbench-datagen.pgn, in
OpenBench's comment forms, plain, gzip- and bzip2-compressed: every record
is checked against the position the program itself reaches with the moves,
and against the score of the move's comment and the game's result."""

import bz2
import gzip
import os
import struct
import subprocess
import tempfile
import unittest

import engine

RECORD = struct.Struct("<Q16shBBI")
PIECES = " PNBRQK  pnbrqk"
START = engine.STARTPOS_FEN

# The games of the file that convert, with each move in UCI form and the
# score that is kept for the position it was played from (None: left out,
# for the reason in the comment).
GAMES = [
    (START, 2, [("e2e4", None),   # book
                ("e7e5", None),   # book
                ("g1f3", 35), ("b8c6", -20), ("f1b5", 41),
                ("a7a6", None),   # unknown
                ("b5c6", None),   # capture
                ("d7c6", None),   # capture
                ("e1g1", 25), ("f7f6", -50), ("d2d4", 125),
                ("c8g4", None),   # mate score
                ("d4e5", None)]), # capture and mate score
    ("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 1,
     [("f1c4", 30), ("f8c5", -25), ("c2c3", 20), ("g8f6", -15), ("d2d4", 40),
      ("e5d4", None),  # capture
      ("c3d4", None),  # capture
      ("c5b4", -35),   # gives check: the position it leaves is what counts
      ("c1d2", None),  # in check
      ("b4d2", None),  # capture
      ("b1d2", None)]),  # in check; the knight on b1 named among two
    ("8/8/4k3/8/8/8/1p4K1/8 b - - 0 1", 0,
     [("b2b1q", None),  # promotion
      ("g2f2", -960), ("b1b6", 970),
      ("f2e2", None),  # in check
      ("e6e5", 1000)]),
    (START, 0, [("f2f3", 0), ("e7e5", 50), ("g2g4", -300),
                ("d8h4", None)]),  # mate score
    # Chess960 (the Variant tag): castling with the king standing still.
    ("nnrqbbkr/pppppppp/8/8/8/8/PPPPPPPP/NNRQBBKR w HChc - 0 1", 1,
     [("g2g3", 20), ("g7g6", -10), ("f1g2", 20), ("f8g7", -10), ("g1h1", 30),
      ("g8h8", -20)]),
]
CHESS960_GAMES = {4}
GAMES_READ, DAMAGED = 9, 4


def tool():
    selfplay = os.environ.get("SELFPLAY")
    path = os.path.join(os.path.dirname(selfplay), "pgn2data") if selfplay else ""
    if not os.path.exists(path):
        raise AssertionError(f"no pgn2data beside SELFPLAY ({selfplay}); zlib1g-dev and "
                             "libbz2-dev are needed to build it")
    return path


def convert(out, *inputs):
    proc = subprocess.run([tool(), "-out", out, *inputs], capture_output=True, text=True,
                          timeout=120)
    return proc.returncode, proc.stderr


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    return [RECORD.unpack_from(data, i) for i in range(0, len(data) - len(data) % 32, 32)]


def placement(occupied, pieces):
    board = [0] * 64
    squares = [s for s in range(64) if occupied >> s & 1]
    for i, s in enumerate(squares):
        board[s] = pieces[i // 2] >> (4 * (i % 2)) & 15
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            pc = board[8 * rank + file]
            if pc:
                row += (str(empty) if empty else "") + PIECES[pc]
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows)


class PgnToTrainingData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pgn = engine.data_file("pgn", "openbench-datagen.pgn")
        with open(cls.pgn, "rb") as f:
            cls.text = f.read()
        cls.expected = cls.expected_records()

    @classmethod
    def expected_records(cls):
        """(placement, side, score, result, game) of every kept position, the
        boards as the engine's own "d" shows them after the moves."""
        session = engine.Session()
        try:
            out = []
            for number, (fen, white_result, moves) in enumerate(GAMES):
                chess960 = "true" if number in CHESS960_GAMES else "false"
                session.send(f"setoption name UCI_Chess960 value {chess960}")
                for ply, (_, score) in enumerate(moves):
                    if score is None:
                        continue
                    played = " ".join(m for m, _ in moves[:ply])
                    session.send(f"position fen {fen}" + (f" moves {played}" if played else ""),
                                 "d")
                    lines = session.until(lambda l: l.startswith("Checkers:"))
                    board, side = next(l for l in lines if l.startswith("Fen: ")).split()[1:3]
                    side = 0 if side == "w" else 1
                    result = white_result if side == 0 else 2 - white_result
                    out.append((board, side, score, result, number))
            return out
        finally:
            session.close()

    def check_file(self, path, first_game=0):
        got = [(placement(occ, pieces), side, score, result, game)
               for occ, pieces, score, result, side, game in records(path)]
        want = [(b, s, sc, r, g + first_game) for b, s, sc, r, g in self.expected]
        self.assertEqual(got[-len(want):], want)

    def test_plain_gzip_and_bzip2_give_the_records_of_the_moves(self):
        forms = {"plain": self.text, "gzip": gzip.compress(self.text),
                 "bzip2": bz2.compress(self.text),
                 # Two streams in one file, as parallel compressors write them.
                 "bzip2 streams": bz2.compress(self.text[:700]) + bz2.compress(self.text[700:])}
        with tempfile.TemporaryDirectory() as tmp:
            for name, data in forms.items():
                with self.subTest(form=name):
                    # The name says nothing: the first bytes tell the form.
                    src = os.path.join(tmp, "games.txt")
                    with open(src, "wb") as f:
                        f.write(data)
                    out = os.path.join(tmp, name + ".bin")
                    rc, err = convert(out, src)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(os.path.getsize(out), 32 * len(self.expected))
                    self.check_file(out)
                    self.assertIn(f"games {GAMES_READ}, converted {len(GAMES)}, "
                                  f"damaged {DAMAGED}, positions {len(self.expected)}", err)
                    for reason in ("names no legal move", "ends without a result", "no result",
                                   "comment is not closed"):
                        self.assertIn(reason, err)

    def test_appending_numbers_games_on_and_a_cut_record_is_dropped(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "data.bin")
            self.assertEqual(convert(out, self.pgn)[0], 0)
            with open(out, "ab") as f:
                f.write(b"\x01" * 7)  # a record cut short by a stopped run
            rc, err = convert(out, self.pgn)
            self.assertEqual(rc, 0, err)
            self.assertEqual(os.path.getsize(out), 64 * len(self.expected))
            self.check_file(out, first_game=len(GAMES))
            self.assertEqual(records(out)[0][5], 0)

    def test_cut_off_compressed_input_keeps_the_games_before_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, compress in (("gzip", gzip.compress), ("bzip2", bz2.compress)):
                with self.subTest(form=name):
                    # Many copies in several compressed blocks, cut in the last.
                    text = self.text * 400
                    data = compress(text, 1) if name == "bzip2" else compress(text)
                    src = os.path.join(tmp, name)
                    with open(src, "wb") as f:
                        f.write(data[:len(data) - 40])
                    out = os.path.join(tmp, name + ".bin")
                    rc, err = convert(out, src)
                    self.assertEqual(rc, 1)
                    self.assertIn("the games before it are kept", err)
                    n = len(records(out))
                    self.assertGreaterEqual(n, 200 * len(self.expected), err)
                    self.assertEqual(os.path.getsize(out) % 32, 0)

    def test_bad_input_is_refused_with_a_message(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "data.bin")
            garbage = os.path.join(tmp, "garbage.pgn")
            with open(garbage, "wb") as f:
                f.write(bytes(range(256)) * 64 + b"[Event \"x\n{ ( [ ] } ) $ ;")
            cases = [
                ([], "is needed"),
                (["-out", out], "a PGN file is needed"),
                (["-out", out, "-bogus", self.pgn], "unknown flag -bogus"),
                (["-out", out, os.path.join(tmp, "missing.pgn")], "no such file"),
                (["-out", out, tmp], "not a regular file"),
                (["-out", tmp, self.pgn], "not a regular file"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    proc = subprocess.run([tool(), *args], capture_output=True, text=True,
                                          timeout=60)
                    self.assertEqual(proc.returncode, 1)
                    self.assertIn(message, proc.stderr)
            # Text that is no PGN at all: damaged games, nothing written, no crash.
            rc, err = convert(out, garbage)
            self.assertEqual(rc, 0, err)
            self.assertEqual(os.path.getsize(out), 0)
            self.assertIn("converted 0", err)


if __name__ == "__main__":
    engine.main()
