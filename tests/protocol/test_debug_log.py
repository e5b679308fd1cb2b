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
            os.mkdir(os.path.join(tmp, "folder"))
            lines = engine.answers(["setoption name Debug Log File value no/such/dir/io.log",
                                    "isready", "setoption name Debug Log File value folder",
                                    "setoption name Debug Log File value io.log",
                                    "isready"], cwd=tmp)
            self.assertEqual(lines, ["Failed to open no/such/dir/io.log", "readyok",
                                     "Failed to open folder", "readyok"])
            with open(os.path.join(tmp, "io.log")) as f:
                self.assertEqual(f.read(), ">> isready\n<< readyok\n")

    def test_existing_file_is_emptied(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "io.log"), "w") as f:
                f.write("an older transcript that is longer than the new one\n" * 100)
            engine.answers(["setoption name Debug Log File value io.log", "isready"], cwd=tmp)
            with open(os.path.join(tmp, "io.log")) as f:
                self.assertEqual(f.read(), ">> isready\n<< readyok\n")

    def test_empty_closes_the_log(self):
        # "<empty>" ends the transcript; a name after it starts a new one.
        with tempfile.TemporaryDirectory() as tmp:
            lines = engine.answers(["setoption name Debug Log File value io.log", "isready",
                                    "setoption name Debug Log File value <empty>", "isready",
                                    "setoption name Debug Log File value <empty>",
                                    "setoption name Debug Log File value second.log", "d",
                                    "isready"], cwd=tmp)
            self.assertEqual(lines.count("readyok"), 3)
            with open(os.path.join(tmp, "io.log")) as f:
                self.assertEqual(f.read(), ">> isready\n<< readyok\n"
                                           ">> setoption name Debug Log File value <empty>\n")
            with open(os.path.join(tmp, "second.log")) as f:
                log = f.read().split("\n")
            self.assertEqual(log[0], ">> d")
            self.assertIn(f"<< Fen: {engine.STARTPOS_FEN}", log)
            self.assertEqual(log[-3:], [">> isready", "<< readyok", ""])

    @unittest.skipIf(os.environ.get("WINE"), "FIFOs are a Linux file kind")
    def test_fifo_is_refused_at_once(self):
        # Opening a FIFO waits for its other end; the engine must neither
        # wait nor write into one, with or without a reader.
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "ff")
            os.mkfifo(fifo)
            lines = engine.answers([f"setoption name Debug Log File value {fifo}", "isready"],
                                   timeout=20)
            self.assertEqual(lines, [f"Failed to open {fifo}", "readyok"])
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            try:
                lines = engine.answers([f"setoption name Debug Log File value {fifo}", "isready",
                                        "setoption name Debug Log File value io.log", "isready"],
                                       timeout=20, cwd=tmp)
                self.assertEqual(os.read(reader, 100), b"")
            finally:
                os.close(reader)
            self.assertEqual(lines, [f"Failed to open {fifo}", "readyok", "readyok"])
            with open(os.path.join(tmp, "io.log")) as f:
                self.assertEqual(f.read(), ">> isready\n<< readyok\n")


if __name__ == "__main__":
    engine.main()
