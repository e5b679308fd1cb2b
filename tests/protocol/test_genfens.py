"""The "genfens" command as OpenBench's client runs it,
./tolmarin "genfens N seed S book <None|file> <extra>" "quit": the count, the
legality, the determinism, the margin of the short search, the book,
Chess960 start positions and bad input."""

import os
import re
import tempfile
import unittest

import engine

PREFIX = "info string genfens "
INVALID = "info string Invalid genfens command: "
BOOK = ("openings", "selfplay.epd")


def genfens(line, lean=False):
    """The FENs of the command run as the client runs it, and every other
    line that the command itself printed."""
    out, err, rc = engine.run([], lean=lean, args=[line, "quit"], timeout=120)
    if rc != 0:
        raise AssertionError(f"exit status {rc}: {err[:2000]}")
    lines = engine.split_startup(out)[1]
    return ([l[len(PREFIX):] for l in lines if l.startswith(PREFIX)],
            [l for l in lines if not l.startswith(PREFIX)])


def check_fen_shape(test, fen):
    """An independent look at the text: eight ranks of eight squares, one
    king a side, no pawn on a back rank, six fields."""
    fields = fen.split()
    test.assertEqual(len(fields), 6, fen)
    ranks = fields[0].split("/")
    test.assertEqual(len(ranks), 8, fen)
    for rank in ranks:
        test.assertEqual(sum(int(c) if c.isdigit() else 1 for c in rank), 8, fen)
    test.assertEqual((fields[0].count("K"), fields[0].count("k")), (1, 1), fen)
    test.assertNotRegex(ranks[0] + ranks[7], "[Pp]", fen)
    test.assertIn(fields[1], ("w", "b"), fen)


def echoed_fens(fens, chess960=False):
    """Each FEN as the program's own "d" shows it after "position fen"; a
    position it refuses comes back as None."""
    s = engine.Session()
    try:
        s.send(f"setoption name UCI_Chess960 value {str(chess960).lower()}")
        shown = []
        for fen in fens:
            s.send(f"position fen {fen}", "d")
            lines = s.until(lambda l: l.startswith("Checkers:"))
            refused = any(l.startswith("info string Invalid FEN") for l in lines)
            shown.append(None if refused else
                         next(l for l in lines if l.startswith("Fen: "))[5:])
        return shown
    finally:
        s.close()


def chess960_rank_ok(rank):
    """A Chess960 back rank: bishops on squares of both colours, the king
    between the rooks."""
    if sorted(rank.upper()) != sorted("RNBQKBNR"):
        return False
    bishops = [i for i, c in enumerate(rank.upper()) if c == "B"]
    rooks = [i for i, c in enumerate(rank.upper()) if c == "R"]
    return bishops[0] % 2 != bishops[1] % 2 and rooks[0] < rank.upper().index("K") < rooks[1]


class Genfens(unittest.TestCase):
    def test_count_legality_and_determinism_without_book(self):
        for lean in (False, True):
            with self.subTest(lean=lean):
                fens, other = genfens("genfens 40 seed 1 book None", lean)
                self.assertEqual(len(fens), 40)
                self.assertEqual(other, [])
                # The client's line with an empty extra ends in a blank.
                self.assertEqual(genfens("genfens 40 seed 1 book None ", lean)[0], fens)
        for fen in fens:
            check_fen_shape(self, fen)
            # Eight random moves from the start: White to move at move 5.
            self.assertEqual(fen.split()[1::4], ["w", "5"], fen)
        self.assertEqual(echoed_fens(fens), fens)
        self.assertGreater(len(set(fens)), 35)
        other_seed = genfens("genfens 40 seed 2 book None")[0]
        self.assertEqual(len(other_seed), 40)
        self.assertNotEqual(other_seed, fens)
        # The number of random moves.
        for extra, fullmove in (("plies=3", "2"), ("4", "3")):
            fens3 = genfens(f"genfens 5 seed 1 book None {extra}")[0]
            self.assertEqual([f.split()[5] for f in fens3], [fullmove] * 5)

    def test_short_search_keeps_the_score_within_the_margin(self):
        margin = 40
        fens = genfens(f"genfens 25 seed 3 book None margin={margin}")[0]
        self.assertEqual(len(fens), 25)
        # The margin draws again: without it, other openings come.
        self.assertNotEqual(genfens("genfens 25 seed 3 book None margin=30000")[0], fens)
        # Each opening is judged as a fresh search of 5000 nodes judges it.
        s = engine.session(self)
        for fen in fens:
            s.search(fen, "go nodes 1")
            s.send("ucinewgame")
            lines = s.search(fen, "go nodes 5000")
            scores = [re.search(r" score (cp|mate) (-?\d+)", l).groups() for l in lines
                      if l.startswith("info depth") and " multipv 1 " in l]
            kind, value = scores[-1]
            self.assertEqual(kind, "cp", fen)
            self.assertLessEqual(abs(int(value)), margin, fen)

    def test_openings_from_a_book(self):
        path = engine.data_file(*BOOK)
        with open(path) as f:
            book = {" ".join(line.split()[:4]) for line in f if line.strip()}
        fens, other = genfens(f"genfens 30 seed 5 book {path}")
        self.assertEqual((len(fens), other), (30, []))
        for fen in fens:
            self.assertIn(" ".join(fen.split()[:4]), book)
        self.assertEqual(echoed_fens(fens), fens)
        self.assertEqual(genfens(f"genfens 30 seed 5 book {path}")[0], fens)
        self.assertNotEqual(genfens(f"genfens 30 seed 6 book {path}")[0], fens)
        # Random moves after the book line when asked for.
        moved = genfens(f"genfens 10 seed 5 book {path} plies=2")[0]
        self.assertEqual(len(moved), 10)
        self.assertTrue(all(" ".join(f.split()[:4]) not in book for f in moved))

    def test_chess960_start_positions(self):
        for extra in ("frc plies=0", "chess960 plies=0", "dfrc plies=0"):
            with self.subTest(extra=extra):
                fens = genfens(f"genfens 20 seed 9 book None {extra}")[0]
                self.assertEqual(len(fens), 20)
                for fen in fens:
                    ranks = fen.split()[0].split("/")
                    self.assertTrue(chess960_rank_ok(ranks[7]) and chess960_rank_ok(ranks[0]),
                                    fen)
                    if extra != "dfrc plies=0":
                        self.assertEqual(ranks[0], ranks[7].lower(), fen)
                    self.assertEqual(ranks[1:7], ["pppppppp", "8", "8", "8", "8", "PPPPPPPP"])
                    # Castling rights name the files of the rooks.
                    self.assertRegex(fen.split()[2], r"^[A-H]{2}[a-h]{2}$", fen)
                self.assertGreater(len(set(fens)), 15)
        played = genfens("genfens 20 seed 9 book None chess960")[0]
        self.assertEqual(echoed_fens(played, chess960=True), played)

    def test_bad_input_prints_one_line_and_no_opening(self):
        book = engine.data_file(*BOOK)
        cases = [
            "genfens",
            "genfens x seed 1 book None",
            "genfens -3 seed 1 book None",
            "genfens 999999999999 seed 1 book None",
            "genfens 5 seed abc book None",
            "genfens 5 seed",
            "genfens 5 seed 1 book",
            "genfens 5 seed 1 book None bogus",
            "genfens 5 seed 1 book None plies=x",
            "genfens 5 seed 1 book None margin=-1",
            "genfens 5 seed 1 book /no/such/book.epd",
            "genfens 5 seed 1 book " + engine.data_dir(),
            "genfens 5 seed 1 book " + engine.data_file("polyglot-random64.txt"),
            f"genfens 5 seed 1 book {book} unknown=1",
        ]
        for line in cases:
            with self.subTest(line=line):
                fens, other = genfens(line)
                self.assertEqual(fens, [])
                self.assertEqual(len(other), 1, other)
                self.assertTrue(other[0].startswith(INVALID), other)

    def test_a_book_of_won_positions_gives_up_with_a_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "won.epd")
            with open(path, "w") as f:
                f.write("4k3/8/8/8/8/8/8/QQQQK3 w - -\n")
            fens, other = genfens(f"genfens 3 seed 1 book {path}")
        self.assertEqual(fens, [])
        self.assertEqual(len(other), 1, other)
        self.assertTrue(other[0].startswith("info string No opening within the margin"), other)

    def test_quit_in_the_line_ends_the_loop(self):
        lines = engine.answers(["genfens 3 seed 1 book None quit", "go depth 1"])
        self.assertEqual(len([l for l in lines if l.startswith(PREFIX)]), 3)
        self.assertFalse(any(l.startswith("bestmove") for l in lines))
        # Without it the loop goes on, and the search threads are as before.
        lines = engine.answers(["genfens 2 seed 1 book None", "go depth 1"])
        self.assertTrue(lines[-1].startswith("bestmove"))


if __name__ == "__main__":
    engine.main()
