"""The Polyglot books through the real program: the start-up and "setoption"
messages, files that are no books, and book moves played at once."""

import os
import tempfile
import time
import unittest

import engine

START_MOVES = {"e2e4", "d2d4", "c2c4"}  # the start position in performance.bin


def books():
    return engine.data_file("books", "performance.bin"), engine.data_file("books", "lasker-trap.bin")


def startup_book_lines(out):
    """The book lines printed at start-up, after the last tuning line."""
    lines = out.split("\n")
    rest = lines[lines.index(engine.LAST_TUNING_LINE) + 1:]
    return [rest[i] for i in engine.book_lines(rest)]


class Books(unittest.TestCase):
    def test_startup_opens_book1_then_book2(self):
        perf, trap = books()
        with tempfile.TemporaryDirectory() as tmp:
            out, err, rc = engine.run(["quit"], cwd=tmp)
            self.assertEqual(rc, 0, err)
            self.assertEqual(startup_book_lines(out),
                             ["Failed to open book1.bin", "Failed to open book2.bin"])
            os.symlink(perf, os.path.join(tmp, "book1.bin"))
            os.symlink(trap, os.path.join(tmp, "book2.bin"))
            out, err, rc = engine.run(["quit"], cwd=tmp, lean=True)
            self.assertEqual(rc, 0, err)
            self.assertEqual(startup_book_lines(out),
                             ["Book loaded: book1.bin (92954 entries)", "Book loaded: book2.bin (7 entries)"])

    def test_setoption_messages(self):
        perf, trap = books()
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "fifo.bin")
            os.mkfifo(fifo)
            missing = os.path.join(tmp, "missing.bin")
            cases = [
                ("Book1File", perf, [f"Book loaded: {perf} (92954 entries)"]),
                ("Book2File", trap, [f"Book loaded: {trap} (7 entries)"]),
                ("Book1File", missing, [f"Failed to open {missing}"]),
                ("Book2File", "<empty>", []),
                ("Book1File", tmp, [f"Failed to open {tmp}"]),
                # A FIFO without a writer must not hang the engine.
                ("Book2File", fifo, [f"Failed to open {fifo}"]),
            ]
            for name, value, expected in cases:
                with self.subTest(name=name, value=value):
                    lines = engine.answers([f"setoption name {name} value {value}", "isready"],
                                           cwd=tmp, timeout=20)
                    lines = [l for l in lines
                             if l.startswith(("Book loaded: ", "Failed to open ", "readyok"))]
                    self.assertEqual(lines, expected + ["readyok"])

    def go_from_book(self, options, position="position startpos"):
        """The "bestmove" line of a search on a long clock and the seconds it took."""
        s = engine.Session()
        try:
            s.send(*(f"setoption name {name} value {value}" for name, value in options), position)
            s.ready()
            start = time.monotonic()
            s.send("go wtime 600000 btime 600000")
            line = s.until(lambda l: l.startswith("bestmove"))[-1]
            return line.strip(), time.monotonic() - start
        finally:
            s.close()

    def test_go_plays_a_book_move_at_once(self):
        perf, trap = books()
        cases = [
            ([("Book1File", perf), ("Book1", "true"), ("Best Book1 Line", "true")], {"e2e4"}),
            ([("Book1File", perf), ("Book1", "true")], START_MOVES),
            # Book 1 knows nothing of the start position, book 2 does.
            ([("Book1File", trap), ("Book1", "true"), ("Book2File", perf), ("Book2", "true")],
             START_MOVES),
        ]
        for options, moves in cases:
            with self.subTest(options=options):
                line, elapsed = self.go_from_book(options)
                self.assertIn(line.split()[1], moves, line)
                self.assertLess(elapsed, 2.0, "a book move needs no search")

    def test_depth_limit_set_by_setoption(self):
        _, trap = books()
        # The trap book answers 1.d4 with d5 and 2.c4 with the Albin
        # Countergambit's e5, a move a search hardly ever chooses. With a
        # depth of 1 the second answer comes from the search.
        for depth, second_from_book in ((1, False), (2, True)):
            with self.subTest(depth=depth):
                commands = [f"setoption name Book1File value {trap}",
                            "setoption name Book1 value true",
                            f"setoption name Book1Depth value {depth}",
                            "position startpos moves d2d4", "go movetime 100", "isready",
                            "position startpos moves d2d4 d7d5 c2c4", "go movetime 100",
                            "isready", "quit"]
                lines = engine.answers(commands, timeout=60)
                moves = [l.split()[1] for l in lines if l.startswith("bestmove")]
                self.assertEqual(len(moves), 2, lines)
                self.assertEqual(moves[0], "d7d5")
                self.assertEqual(moves[1] == "e7e5", second_from_book, lines)

    def test_book_line_with_underpromotion(self):
        _, trap = books()
        line, elapsed = self.go_from_book(
            [("Book1File", trap), ("Book1", "true")],
            "position startpos moves d2d4 d7d5 c2c4 e7e5 d4e5 d5d4 e2e3 f8b4 c1d2 d4e3 "
            "d2b4 e3f2 e1e2")
        self.assertEqual(line.split()[1], "f2g1n")
        self.assertLess(elapsed, 2.0, "a book move needs no search")


if __name__ == "__main__":
    engine.main()
