"""Perft through the program on the shared suites: every position at the
deepest listed depth whose count stays within about two million."""

import os
import unittest

import engine

NODE_LIMIT = 2_000_000


def read_suite(path):
    """(id, fen, depth, nodes) for each position, at the chosen depth."""
    cases, current = [], None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("id "):
                current = {"id": line[3:], "fen": None, "best": None}
                cases.append(current)
            elif line.startswith("epd ") and current is not None:
                current["fen"] = line[4:].strip()
            elif line.startswith("perft ") and current is not None:
                _, depth, nodes = line.split()
                if int(nodes) <= NODE_LIMIT:
                    best = current["best"]
                    if best is None or int(depth) > best[0]:
                        current["best"] = (int(depth), int(nodes))
    return [(c["id"], c["fen"], *c["best"]) for c in cases if c["fen"] and c["best"]]


class PerftSuites(unittest.TestCase):
    def run_suite(self, name, chess960):
        path = engine.data_file("perft", name)
        cases = read_suite(path)
        self.assertGreater(len(cases), 0)
        commands = ["setoption name UCI_Chess960 value true"] if chess960 else []
        for _, fen, depth, _ in cases:
            # The suites leave out the two counters.
            full = fen if len(fen.split()) >= 6 else fen + " 0 1"
            commands += [f"position fen {full}", f"go perft {depth}"]
        # Each "go" waits for the count before it; "ucinewgame" waits for the
        # last one, which the end of input would stop.
        commands.append("ucinewgame")
        lines = engine.answers(commands, timeout=600)
        totals = [int(l.split(": ")[1]) for l in lines if l.startswith("Nodes searched: ")]
        self.assertEqual(len(totals), len(cases), "\n".join(lines[-20:]))
        for (case_id, fen, depth, nodes), total in zip(cases, totals):
            with self.subTest(id=case_id, depth=depth):
                self.assertEqual(total, nodes, fen)

    def test_tricky_positions(self):
        self.run_suite("tricky.perft", chess960=False)

    def test_chess960_positions(self):
        self.run_suite("chess960-sample.perft", chess960=True)


if __name__ == "__main__":
    engine.main()
