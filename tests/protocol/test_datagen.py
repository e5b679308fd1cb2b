"""The self-play data command: the record format, the filters, the same file
for the same seed whatever the number of threads, a stopped run that goes on
where it left off, and bad command lines."""

import os
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import engine

RECORD = struct.Struct("<Q16shBBI")
PIECE_LETTERS = " PNBRQK  pnbrqk"


def datagen():
    return engine.program("DATAGEN", "the datagen tool")


def run_datagen(out, *flags, timeout=120):
    proc = subprocess.run([datagen(), "-engine", engine.binary(), "-out", out, "-quiet", *flags],
                          capture_output=True, text=True, timeout=timeout)
    return proc


def records(path):
    data = open(path, "rb").read()
    return [RECORD.unpack_from(data, i) for i in range(0, len(data) - len(data) % 32, 32)]


def record_board(rec):
    """The squares (a1 = 0) and piece letters of a record."""
    occupied, pieces = rec[0], rec[1]
    board, index = {}, 0
    for square in range(64):
        if occupied >> square & 1:
            code = pieces[index // 2] >> (4 * (index % 2)) & 15
            board[square] = PIECE_LETTERS[code] if 1 <= code <= 14 else "?"
            index += 1
    return board


def record_fen(rec):
    board = record_board(rec)
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            letter = board.get(8 * rank + file)
            if letter is None:
                empty += 1
                continue
            row += (str(empty) if empty else "") + letter
            empty = 0
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + (" b" if rec[4] else " w") + " - - 0 1"


class DataCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_records_hold_quiet_positions_of_whole_games(self):
        out = self.path("games.bin")
        proc = run_datagen(out, "-games", "10", "-threads", "2", "-seed", "11",
                           "-syzygy", engine.data_file("syzygy"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        recs = records(out)
        self.assertEqual(os.path.getsize(out) % 32, 0)
        self.assertGreater(len(recs), 200)
        games = {}
        for rec in recs:
            board = record_board(rec)
            letters = "".join(board.values())
            self.assertEqual((letters.count("K"), letters.count("k")), (1, 1), record_fen(rec))
            self.assertNotIn("?", letters)
            self.assertLess(abs(rec[2]), 20000, "a mate score was kept")
            self.assertIn(rec[3], (0, 1, 2))
            self.assertIn(rec[4], (0, 1))
            # The tablebases end a game as soon as it reaches them.
            self.assertGreater(len(board), 4, record_fen(rec))
            # One game has one result: White's share is the same in every record.
            white_share = rec[3] if rec[4] == 0 else 2 - rec[3]
            self.assertEqual(games.setdefault(rec[5], white_share), white_share)
        self.assertEqual(sorted(games), list(range(min(games), max(games) + 1)))
        self.assertEqual([r[5] for r in recs], sorted(r[5] for r in recs))

        # No position in check: the engine's board printout names no checker.
        s = engine.session(self)
        for rec in recs[::7]:
            s.send(f"position fen {record_fen(rec)}", "d")
            checkers = s.until(lambda l: l.startswith("Checkers:"))[-1]
            self.assertEqual(checkers.strip(), "Checkers:", record_fen(rec))

    def test_same_seed_same_file_across_threads_and_restarts(self):
        whole, parts, stopped = self.path("whole.bin"), self.path("parts.bin"), self.path("stop.bin")
        self.assertEqual(run_datagen(whole, "-games", "12", "-threads", "3", "-seed", "4").returncode, 0)
        self.assertEqual(run_datagen(parts, "-games", "5", "-threads", "1", "-seed", "4").returncode, 0)
        # A record cut short by a stopped writer is dropped and its game played again.
        with open(parts, "ab") as f:
            f.write(b"\x01\x02\x03")
        proc = run_datagen(parts, "-games", "7", "-threads", "2", "-seed", "4")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(open(parts, "rb").read(), open(whole, "rb").read())

        other = self.path("other.bin")
        run_datagen(other, "-games", "3", "-threads", "2", "-seed", "5")
        self.assertNotEqual(open(other, "rb").read()[:1024], open(whole, "rb").read()[:1024])

        # An interrupted run keeps whole games only: a prefix of the same run.
        proc = subprocess.Popen([datagen(), "-engine", engine.binary(), "-out", stopped,
                                 "-seed", "4", "-threads", "2", "-quiet"],
                                stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 60
        while time.time() < deadline and (not os.path.exists(stopped)
                                          or os.path.getsize(stopped) < 32 * 200):
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=60), 0, proc.stderr.read())
        kept = open(stopped, "rb").read()
        self.assertEqual(len(kept) % 32, 0)
        self.assertTrue(open(whole, "rb").read().startswith(kept) or
                        kept.startswith(open(whole, "rb").read()))

    def test_bad_command_lines(self):
        cases = [([], "-engine and -out are required"),
                 (["-engine", engine.binary(), "-out", self.folder.name], "not a regular file"),
                 (["-engine", engine.binary(), "-out", self.path("x"), "-nodes", "0"],
                  "bad value for -nodes"),
                 (["-engine", engine.binary(), "-out", self.path("x"), "-threads", "many"],
                  "bad value for -threads"),
                 (["-engine", engine.binary(), "-out", self.path("x"), "-syzygy",
                   self.folder.name], "no tablebases"),
                 (["-engine", self.path("none"), "-out", self.path("y"), "-games", "1"],
                  "")]
        for flags, message in cases:
            with self.subTest(flags=flags):
                proc = subprocess.run([datagen(), *flags], capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn(message, proc.stderr)


if __name__ == "__main__":
    engine.main()
