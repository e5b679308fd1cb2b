"""The evaluation network through the real programs: "eval" prints the
network's score exactly as a forward pass written here from the file format
computes it; "Network File" loads a file and <embedded> restores the built-in
network; every kind of bad file prints one "info string" line and the network
in use stays."""

import os
import re
import struct
import sys
import tempfile
import unittest

import engine

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import placeholder_network  # noqa: E402  (writes network files of the format)

NETWORK_LINE = re.compile(r"Network evaluation: ([+-]?\d+) cp \(side to move\)")

FENS = [
    engine.STARTPOS_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
]

PIECES = "pnbrqk"


def reference_cp(data, fen):
    """The network's centipawns for the side to move, from the bytes of a
    network file, as the format defines them."""
    hidden = struct.unpack_from("<I", data, 16)[0]
    w1 = struct.unpack_from(f"<{768 * hidden}h", data, 64)
    b1 = struct.unpack_from(f"<{hidden}h", data, 64 + 2 * 768 * hidden)
    w2 = struct.unpack_from(f"<{2 * hidden}h", data, 64 + 2 * 768 * hidden + 2 * hidden)
    (b2,) = struct.unpack_from("<i", data, 64 + 2 * 768 * hidden + 6 * hidden)
    board, side = fen.split()[:2]
    pieces = []  # (colour, type, square)
    for r, row in enumerate(board.split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
                continue
            pieces.append((0 if ch.isupper() else 1, PIECES.index(ch.lower()), (7 - r) * 8 + f))
            f += 1
    acc = []
    for p in (0, 1):
        a = list(b1)
        for c, t, s in pieces:
            feature = (0 if c == p else 384) + 64 * t + (s if p == 0 else s ^ 56)
            row = w1[feature * hidden:(feature + 1) * hidden]
            a = [x + y for x, y in zip(a, row)]
        acc.append([min(max(x, 0), 255) for x in a])
    us = 0 if side == "w" else 1
    out = b2 + sum(x * w for x, w in zip(acc[us], w2[:hidden]))
    out += sum(x * w for x, w in zip(acc[1 - us], w2[hidden:]))
    q = abs(out) * 400 // (255 * 1024)  # truncated toward zero
    return q if out >= 0 else -q


class Network(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def network_scores(self, lines):
        return [int(m.group(1)) for m in map(NETWORK_LINE.fullmatch, lines) if m]

    def eval_commands(self):
        commands = []
        for fen in FENS:
            commands += [f"position fen {fen}", "eval"]
        return commands

    def test_eval_prints_the_defined_score_of_a_loaded_network(self):
        data = placeholder_network.network_bytes(64, 5)
        path = self.write("other.nnue", data)
        expected = [reference_cp(data, fen) for fen in FENS]
        for lean in (False, True):
            with self.subTest(lean=lean):
                # Off, "eval" shows no network line.
                load = ["setoption name Use Network value true",
                        f"setoption name Network File value {path}"]
                lines = engine.answers(self.eval_commands() + load + self.eval_commands() +
                                       ["quit"], lean=lean)
                self.assertIn(f"info string Network loaded: {path} (64 hidden nodes)", lines)
                self.assertEqual(self.network_scores(lines), expected)
                printed = [l for l in lines if l.startswith("Network evaluation: ")]
                self.assertEqual(printed, [f"Network evaluation: {v:+d} cp (side to move)"
                                           if v else "Network evaluation: 0 cp (side to move)"
                                           for v in expected])

    def test_bad_files_print_one_line_and_keep_the_network(self):
        good = placeholder_network.network_bytes(32, 9)
        truncated = good[:-1]
        wrong_magic = b"TOLMNNUF" + good[8:]
        wrong_hidden = good[:16] + struct.pack("<I", 48) + good[20:]
        damaged = good[:200] + bytes([good[200] ^ 1]) + good[201:]
        fifo = os.path.join(self.dir.name, "network.fifo")
        os.mkfifo(fifo)
        bad = {
            "missing": os.path.join(self.dir.name, "missing.nnue"),
            "folder": self.dir.name,
            "fifo": fifo,
            "empty": self.write("empty.nnue", b""),
            "truncated": self.write("truncated.nnue", truncated),
            "too long": self.write("long.nnue", good + b"\0"),
            "wrong magic": self.write("magic.nnue", wrong_magic),
            "wrong hidden size": self.write("hidden.nnue", wrong_hidden),
            "failed checksum": self.write("damaged.nnue", damaged),
        }
        loaded = self.write("good.nnue", good)
        commands = ["setoption name Use Network value true",
                    f"setoption name Network File value {loaded}", "eval"]
        for path in bad.values():
            commands += [f"setoption name Network File value {path}", "eval"]
        commands += ["setoption name Network File value <embedded>", "eval", "quit"]
        lines = engine.answers(commands, timeout=60)

        info = [l for l in lines if l.startswith("info string")]
        self.assertEqual(len(info), len(bad) + 2, "\n".join(info))
        self.assertEqual(info[0], f"info string Network loaded: {loaded} (32 hidden nodes)")
        for line, (what, path) in zip(info[1:], bad.items()):
            with self.subTest(what=what):
                self.assertTrue(line.startswith(f"info string Network file {path} not loaded: "),
                                line)
                self.assertTrue(line.endswith(f"; the network in use stays ({loaded})"), line)
        self.assertTrue(info[-1].startswith("info string Network loaded: <embedded> ("))

        scores = self.network_scores(lines)
        kept = reference_cp(good, engine.STARTPOS_FEN)
        self.assertEqual(scores[:-1], [kept] * (len(bad) + 1))
        names = [l for l in lines if l.startswith("Network: ")]
        self.assertTrue(all(n.startswith(f"Network: {loaded}, ") for n in names[:-1]), names)
        self.assertTrue(names[-1].startswith("Network: <embedded>, "), names[-1])

    def test_search_with_the_network_reports_its_scores(self):
        for lean in (False, True):
            with self.subTest(lean=lean):
                s = engine.session(self, lean=lean, options=[("Use Network", "true")])
                lines = s.go("go depth 6")
                self.assertTrue(any(" depth 6 " in l and " score cp " in l for l in lines), lines)


if __name__ == "__main__":
    engine.main()
