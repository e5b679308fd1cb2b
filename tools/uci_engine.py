"""A UCI engine on pipes, spoken to line by line; every wait has a deadline.
The tools (epd_suite.py) and the protocol tests share it.

The program is one executable path, started without arguments: a launcher
script (Wine, qemu, node) stands in for a program the same way."""

import queue
import re
import subprocess
import threading
import time


class UciEngine:
    """One running program. A line the ignored pattern matches in full is
    dropped as it arrives. A missing answer raises the failure class
    (RuntimeError here; the tests make it AssertionError)."""

    failure = RuntimeError

    def __init__(self, path, ignored=None, stderr=subprocess.DEVNULL, **popen):
        """The further arguments go to Popen (cwd, preexec_fn); with stderr
        a pipe, close_with_errors returns what the program wrote there."""
        self.ignored = ignored
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=stderr, text=True, bufsize=1, errors="replace",
                                     **popen)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\r\n")
            if not (self.ignored and self.ignored.fullmatch(line)):
                self.lines.put(line)
        self.lines.put(None)

    def send(self, *commands):
        for c in commands:
            self.proc.stdin.write(c + "\n")
        self.proc.stdin.flush()

    def until(self, predicate, timeout=60):
        """The lines up to and including the first one the predicate accepts."""
        deadline = time.monotonic() + timeout
        got = []
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0))
            except queue.Empty:
                raise self.failure(f"no answer within {timeout} s; last lines: {got[-5:]}")
            if line is None:
                raise self.failure(f"the program ended; last lines: {got[-5:]}")
            got.append(line)
            if predicate(line):
                return got

    def quiet_for(self, seconds):
        """The lines printed within the time (the program keeps running)."""
        deadline = time.monotonic() + seconds
        got = []
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                break
            if line is None:
                raise self.failure("the program ended")
            got.append(line)
        return got

    def ready(self, timeout=30):
        self.send("isready")
        return self.until(lambda l: l == "readyok", timeout)

    def close_with_errors(self, timeout=30):
        """Sends "quit", waits for the end and returns (exit status, standard
        error text); the program is killed when it outlives the timeout."""
        try:
            self.send("quit")
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            err = self.proc.stderr.read() if self.proc.stderr else ""
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise
        UciEngine.close(self)
        return rc, err

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.reader.join(timeout=5)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                if stream:
                    stream.close()
            except OSError:
                pass


PERFT_LINE = re.compile(r"([a-h][1-8][a-h][1-8][nbrq]?): \d+")


def legal_moves(engine, fen):
    """The UCI texts of the legal moves of the FEN position, as "go perft 1"
    lists them; None when the engine refuses the position (it then keeps its
    previous one)."""
    engine.send(f"position fen {fen}")
    engine.send("d")
    shown = engine.until(lambda l: l.startswith("Fen: "), 10)[-1][5:]
    if shown.split()[:2] != fen.split()[:2]:
        return None
    engine.send("go perft 1")
    lines = engine.until(lambda l: l.startswith("Nodes searched"), 30)
    return [m.group(1) for l in lines if (m := PERFT_LINE.fullmatch(l))]
