"""The search driver over UCI: every "go" limit, stopping, pondering, perft on
the search thread, the info line format, MultiPV and the thread pool."""

import re
import time
import unittest

import engine

INFO = re.compile(r"info depth (\d+) seldepth \d+ multipv (\d+) score (cp|mate) (-?\d+)"
                  r"( lowerbound| upperbound)? nodes (\d+) nps \d+( hashfull \d+)? tbhits \d+"
                  r" time (\d+) pv((?: \S+)+)")
MATE_IN_TWO = "k7/8/2K5/8/8/8/8/7R w - - 0 1"


def infos(lines):
    return [INFO.fullmatch(l) for l in lines if l.startswith("info depth") and INFO.fullmatch(l)]


class Limits(unittest.TestCase):
    def test_depth_and_info_line_format(self):
        s = engine.session(self)
        lines = s.go("go depth 6")
        searched = [l for l in lines if l.startswith("info depth")]
        self.assertTrue(searched)
        for l in searched:
            self.assertRegex(l, INFO)
        self.assertEqual([int(m.group(1)) for m in infos(lines)], list(range(1, 7)))
        self.assertRegex(lines[-1], r"^bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]$")
        self.assertEqual(engine.bestmove(lines), infos(lines)[-1].group(9).split()[0])
        self.assertEqual(lines[-1].split()[3], infos(lines)[-1].group(9).split()[1])
        # A "go" without a new "position" searches the same root again.
        s.send("go depth 2")
        again = s.until(lambda l: l.startswith("bestmove"))
        self.assertEqual(int(infos(again)[-1].group(1)), 2)

    def test_nodes_and_movetime(self):
        s = engine.session(self)
        lines = s.go("go nodes 3000")
        self.assertLessEqual(int(infos(lines)[-1].group(6)), 3000 + 300)
        start = time.monotonic()
        lines = s.go("go movetime 300")
        self.assertLess(time.monotonic() - start, 3)
        self.assertGreaterEqual(time.monotonic() - start, 0.25)

    def test_mate_limit_ends_the_search(self):
        s = engine.session(self, threads=2)
        lines = s.go("go mate 2", position=f"position fen {MATE_IN_TWO}", timeout=30)
        self.assertEqual(infos(lines)[-1].group(3, 4), ("mate", "2"))

    def test_clock_limits(self):
        s = engine.session(self, threads=2)
        for go in ["go wtime 3000 btime 3000", "go wtime 1500 btime 1500 movestogo 1",
                   "go wtime 2000 btime 2000 winc 100 binc 100 movestogo 5"]:
            with self.subTest(go=go):
                start = time.monotonic()
                lines = s.go(go, position="position startpos moves e2e4 e7e5")
                self.assertLess(time.monotonic() - start, 4)
                self.assertTrue(infos(lines))

    def test_nodestime_reports_nodes_as_time(self):
        s = engine.session(self, options=[("nodestime", "50")])
        lines = s.go("go wtime 4000 btime 4000")
        last = infos(lines)[-1]
        # Under "nodestime" the elapsed time is the node count (plus one).
        self.assertEqual(int(last.group(8)), int(last.group(6)) + 1)

    def test_searchmoves(self):
        s = engine.session(self)
        lines = s.go("go depth 5 searchmoves a2a3 h2h4")
        self.assertIn(engine.bestmove(lines), ("a2a3", "h2h4"))
        lines = s.go("go depth 5 searchmoves e2e5 zz")
        self.assertEqual(lines[-2:], ["info depth 0 score cp 0", "bestmove (none)"])


class Stopping(unittest.TestCase):
    def test_infinite_waits_for_stop(self):
        s = engine.session(self, threads=3)
        s.send("position startpos", "go infinite")
        early = s.quiet_for(1.0)
        self.assertFalse([l for l in early if l.startswith("bestmove")])
        self.assertEqual(s.ready(timeout=2)[-1], "readyok")
        s.send("stop")
        lines = s.until(lambda l: l.startswith("bestmove"), timeout=5)
        self.assertRegex(lines[-1], r"^bestmove \S+")

    def test_infinite_on_a_finished_search_still_waits(self):
        # The only move is found at once; the answer still waits for "stop".
        s = engine.session(self)
        s.send("position fen 7k/8/8/8/8/8/1r6/K6r w - - 0 1", "go infinite depth 2")
        self.assertFalse([l for l in s.quiet_for(0.5) if l.startswith("bestmove")])
        s.send("stop")
        lines = s.until(lambda l: l.startswith("bestmove"), timeout=5)
        self.assertEqual(engine.bestmove(lines), "a1b2")

    def test_ponder_then_ponderhit_or_stop(self):
        s = engine.session(self, threads=2, options=[("Ponder", "true")])
        go = "go ponder wtime 2000 btime 2000"
        s.send("position startpos moves e2e4", go)
        self.assertFalse([l for l in s.quiet_for(1.0) if l.startswith("bestmove")])
        start = time.monotonic()
        s.send("ponderhit")
        s.until(lambda l: l.startswith("bestmove"), timeout=5)
        self.assertLess(time.monotonic() - start, 2.5)

        s.send("position startpos moves e2e4", go)
        s.quiet_for(0.3)
        start = time.monotonic()
        s.send("stop")
        s.until(lambda l: l.startswith("bestmove"), timeout=5)
        self.assertLess(time.monotonic() - start, 1.0)

    def test_perft_answers_isready_and_stop(self):
        s = engine.session(self)
        s.send("position startpos", "go perft 8")
        start = time.monotonic()
        lines = s.ready(timeout=5)
        self.assertLess(time.monotonic() - start, 1.0)
        self.assertFalse([l for l in lines if l.startswith("Nodes searched")])
        s.send("stop")
        s.send("go perft 2")
        lines = s.until(lambda l: l.startswith("Nodes searched"), timeout=10)
        self.assertEqual(lines[-1], "Nodes searched: 400")
        self.assertLess(time.monotonic() - start, 5)

    def test_commands_that_wait_for_the_search_end_an_analysis(self):
        # They could never read the "stop" an infinite search waits for.
        s = engine.session(self, threads=2)
        for command in ["go depth 3", "ucinewgame", "setoption name Hash value 8",
                        "setoption name Threads value 3"]:
            with self.subTest(command=command):
                s.send("position startpos", "go infinite")
                s.quiet_for(0.2)
                s.send(command)
                s.until(lambda l: l.startswith("bestmove"), timeout=5)
                if command.startswith("go"):
                    s.until(lambda l: l.startswith("bestmove"), timeout=10)
                lines = s.ready(timeout=10)
                self.assertFalse([l for l in lines if l.startswith("bestmove")])

    def test_quit_during_search_exits_cleanly(self):
        for go in ["go infinite", "go ponder wtime 1000 btime 1000", "go perft 9"]:
            with self.subTest(go=go):
                s = engine.Session()
                s.send("setoption name Threads value 4", "position startpos", go)
                time.sleep(0.3)
                s.send("quit")
                self.assertEqual(s.proc.wait(timeout=10), 0)
                s.close()


class LinesAndThreads(unittest.TestCase):
    def test_multipv_lines(self):
        s = engine.session(self, options=[("MultiPV", "3")])
        lines = s.go("go depth 5")
        last = [m for m in infos(lines) if m.group(1) == "5"]
        self.assertEqual([m.group(2) for m in last], ["1", "2", "3"])
        firsts = [m.group(9).split()[0] for m in last]
        self.assertEqual(len(set(firsts)), 3)
        self.assertEqual(engine.bestmove(lines), firsts[0])
        # Lines come out best first.
        scores = [int(m.group(4)) for m in last]
        self.assertEqual(scores, sorted(scores, reverse=True))

    def test_analysis_icc_searches_two_lines_but_prints_multipv(self):
        # One thread searches the same tree for the same settings, so the
        # node counts tell which search ran: Analysis ICC's is the two-line
        # search of MultiPV 2, not the one-line search it prints like.
        def last_depth(options):
            s = engine.session(self, options=options)
            lines = s.go("go depth 6", position="position startpos moves e2e4 c7c5")
            return [m for m in infos(lines) if m.group(1) == "6"], engine.bestmove(lines)

        icc, icc_move = last_depth([("Analysis ICC", "true")])
        two, two_move = last_depth([("MultiPV", "2")])
        one, _ = last_depth([])
        self.assertEqual([m.group(2) for m in icc], ["1"])
        self.assertEqual([m.group(2) for m in two], ["1", "2"])
        self.assertEqual(icc[0].group(6), two[0].group(6), "nodes of the two-line search")
        self.assertNotEqual(icc[0].group(6), one[0].group(6), "nodes of the one-line search")
        self.assertEqual(icc[0].group(9), two[0].group(9))
        self.assertEqual(icc_move, two_move)

    def test_skill_level_plays_a_legal_move(self):
        # Positions with many moves, with fewer moves than the weakened
        # search's four lines, in check, and with promotions and castling.
        fens = ["rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                "7k/8/8/8/8/8/1q6/K7 w - - 0 1",
                "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
                "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1"]
        s = engine.session(self, options=[("Skill Level", "0")])
        for fen in fens:
            with self.subTest(fen=fen):
                legal = s.legal_moves(fen)
                self.assertTrue(legal)
                for depth in (1, 4):
                    s.send("ucinewgame")
                    move = engine.bestmove(s.search(fen, f"go depth {depth}"))
                    self.assertIn(move, legal, f"depth {depth}")

    def test_thread_count_changes_between_searches(self):
        s = engine.session(self, threads=4)
        for threads in (4, 1, 3):
            with self.subTest(threads=threads):
                s.send(f"setoption name Threads value {threads}")
                lines = s.go("go depth 7")
                self.assertEqual(int(infos(lines)[-1].group(1)), 7)

    def test_a_resize_above_eight_binds_the_main_thread_too(self):
        # The main thread keeps its place in the pool but starts anew, so it
        # binds like the helpers made with it.
        out, err, rc = engine.run(["setoption name Threads value 1", "isready",
                                   "setoption name Threads value 9", "isready", "quit"],
                                  timeout=60)
        self.assertEqual(rc, 0, err[-2000:])
        lines = engine.split_startup(out)[1]
        after = lines[lines.index("readyok"):]
        bound = [int(m.group(2)) for l in after
                 if (m := re.fullmatch(r"(Failed to bind|Bind) thread (\d+) to node \d+", l))]
        if not bound:
            self.skipTest("no processor topology on this machine")
        self.assertEqual(sorted(bound), list(range(len(bound))))

    def test_lean_program_searches(self):
        s = engine.session(self, lean=True, threads=2)
        lines = s.go("go depth 5")
        self.assertEqual(int(infos(lines)[-1].group(1)), 5)


if __name__ == "__main__":
    engine.main()
