"""The "Debug Log File" transcript through the real program."""

import os
import tempfile
import unittest

import engine


class DebugLog(unittest.TestCase):
    def test_transcript(self):
        with tempfile.TemporaryDirectory() as tmp:
            commands = ["setoption name Debug Log File value io.log", "isready",
                        "setoption name Debug Log File value other.log", "d", "quit"]
            lines = engine.answers(commands, cwd=tmp)
            self.assertIn("readyok", lines)
            self.assertFalse(os.path.exists(os.path.join(tmp, "other.log")))
            with open(os.path.join(tmp, "io.log")) as f:
                log = f.read().split("\n")
            self.assertEqual(log[0:2], [">> isready", "<< readyok"])
            self.assertEqual(log[2], ">> setoption name Debug Log File value other.log")
            self.assertEqual(log[3], ">> d")
            self.assertEqual(log[4], "<< ")  # the printout starts with an empty line
            self.assertIn(f"<< Fen: {engine.STARTPOS_FEN}", log)
            self.assertEqual(log[-2:], [">> quit", ""])
            for line in log[:-1]:
                self.assertTrue(line.startswith(">> ") or line.startswith("<< "), line)

    def test_unopenable_file_keeps_the_streams_working(self):
        with tempfile.TemporaryDirectory() as tmp:
            lines = engine.answers(["setoption name Debug Log File value no/such/dir/io.log",
                                    "isready", "setoption name Debug Log File value io.log",
                                    "isready"], cwd=tmp)
            self.assertEqual(lines, ["readyok", "readyok"])
            with open(os.path.join(tmp, "io.log")) as f:
                self.assertEqual(f.read(), ">> isready\n<< readyok\n")


if __name__ == "__main__":
    engine.main()
