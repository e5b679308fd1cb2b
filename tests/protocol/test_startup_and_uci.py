"""Start-up banner and the full "uci" answer of both programs."""

import pathlib
import re
import unittest

import engine

# The release number the programs must carry: the source tree's VERSION file.
VERSION = (pathlib.Path(__file__).resolve().parents[2] / "VERSION").read_text().strip()

TUNING_LINES = [
    "NullSearchDepthFactor,38,0,76,3.8,0.0020",
    "NullSearchValue,249,0,498,24.9,0.0020",
    "NullReductionDepthValue,1000,0,2000,100,0.0020",
    "NullReductionDepthFactor,66,0,132,6.6,0.0020",
    "NullReductionDepth,256,0,512,25.6,0.0020",
    "NullReductionPawnValue,200,0,400,20,0.0020",
    "ExtensionSearchDepthFactor1,19,0,38,1.9,0.0020",
    "ExtensionSearchValue1,177,0,354,17.7,0.0020",
    "ExtensionSearchDepthFactor2,80,0,160,8,0.0020",
    "ExtensionSearchValue2,1,0,2,0.1,0.0020",
    "FutilityPruningValue,256,0,512,25.6,0.0020",
    "FutilityPruningFactor,200,0,400,20,0.0020",
]

# Each tuning line is "name,default,min,max,step,rate"; its option follows.
TUNING_OPTIONS = [
    "option name {} type spin default {} min {} max {}".format(*line.split(",")[:4])
    for line in TUNING_LINES
]


def option_rows(threads, lean):
    """The option lines in registration order."""
    rows = [
        "option name Debug Log File type string default ",
        "option name Optimism type spin default 25 min -100 max 100",
    ]
    if not lean:
        rows += [
            "option name Analysis ICC type check default false",
            "option name Null Move Heuristic type check default true",
            "option name Deep Analysis ICC type check default false",
        ]
    rows += [
        "option name Vielfalt type spin default 0 min 0 max 30",
        "option name Analysis_Opt type combo default Both var Off var White var Black var Both",
        "option name Clear Search type check default false",
        "option name NeverClearHash type check default false",
        "option name HashFile type string default hash.hsh",
        "option name SaveHashtoFile type button",
        "option name LoadHashfromFile type button",
        "option name Book1File type string default book1.bin",
        "option name Book1 type check default false",
        "option name Best Book1 Line type check default false",
        "option name Book1Depth type spin default 100 min 1 max 1000",
        "option name Book2File type string default book2.bin",
        "option name Book2 type check default false",
        "option name Best Book2 Line type check default false",
        "option name Book2Depth type spin default 100 min 1 max 1000",
        "option name PawnValueMg type spin default 128 min 121 max 232",
        "option name PawnValueEg type spin default 213 min 183 max 298",
        "option name KnightValueMg type spin default 782 min 750 max 857",
        "option name KnightValueEg type spin default 865 min 825 max 946",
        "option name BishopValueMg type spin default 830 min 805 max 876",
        "option name BishopValueEg type spin default 918 min 850 max 957",
        "option name RookValueMg type spin default 1289 min 1250 max 1320",
        "option name RookValueEg type spin default 1378 min 1281 max 1431",
        "option name QueenValueMg type spin default 2529 min 2492 max 2621",
        "option name QueenValueEg type spin default 2687 min 2558 max 2758",
        f"option name Threads type spin default {threads} min 1 max 512",
        "option name Hash type spin default 16 min 1 max 131072",
        "option name Clear_Hash type button",
        "option name Ponder type check default false",
        "option name LargePages type check default true",
    ]
    if lean:
        rows.append("option name Null Move Heuristic type check default true")
    rows += [
        "option name Multi ProbCut type check default true",
        "option name Use LMR type check default true",
        "option name Threshold LMR type spin default 10 min 0 max 20",
        "option name MultiPV type spin default 1 min 1 max 500",
        "option name Skill Level type spin default 20 min 0 max 20",
        "option name Move Overhead type spin default 400 min 0 max 5000",
        "option name Minimum Thinking Time type spin default 20 min 0 max 5000",
        "option name Slow Mover type spin default 84 min 10 max 1000",
        "option name nodestime type spin default 0 min 0 max 10000",
        "option name UCI_Chess960 type check default false",
        "option name UCI_AnalysisMode type check default false",
        "option name SyzygyPath type string default <empty>",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
        "option name Syzygy50MoveRule type check default true",
        "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    ]
    return rows

# The network's options come after all the others.
NETWORK_OPTIONS = [
    "option name Use Network type check default false",
    "option name Network File type string default <embedded>",
]


class StartupAndUci(unittest.TestCase):
    def check_program(self, lean):
        out, err, rc = engine.run(["uci", "quit"], lean=lean)
        self.assertEqual(rc, 0, err)
        startup, rest = engine.split_startup(out)
        threads = engine.hardware_threads(startup)
        edition = "KV518_PLD33c7" if lean else "Q17b3"

        # The banner: system report, identity, version, processor line, tuning lines.
        self.assertEqual(startup[0], "")
        self.assertRegex(startup[1], r"^CPU name : .*$")
        self.assertRegex(startup[2], r"^Logical processor\(s\) found : [1-9]\d*$")
        self.assertRegex(startup[3], r"^Installed memory \(RAM\) : \d+MB$")
        self.assertEqual(startup[4:6], ["", ""])
        self.assertEqual(startup[6:9],
                         [f"Tolmarin {edition}   by the Tolmarin developers", "", ""])
        self.assertEqual(startup[9], f"Version : {VERSION}")
        self.assertEqual(startup[10:15], ["", f"Numa node processor : {threads}", "", "", ""])
        self.assertEqual(startup[15:], TUNING_LINES)
        self.assertGreater(threads, 0)

        expected = [f"id name Tolmarin {edition}  ", "id author the Tolmarin developers", "", ""]
        expected += option_rows(threads, lean) + TUNING_OPTIONS + NETWORK_OPTIONS + ["uciok"]
        self.assertEqual(len(option_rows(threads, lean)), 48 if lean else 50)
        self.assertEqual(rest, expected)

    def test_full_program(self):
        self.check_program(lean=False)

    def test_lean_program(self):
        self.check_program(lean=True)

    def test_version_alone_prints_it_before_any_start_up(self):
        for lean in (False, True):
            with self.subTest(lean=lean):
                # The input is never read: no "uci" answer, no banner.
                out, err, rc = engine.run([], lean=lean, args=["--version"],
                                          raw_input=b"uci\nquit\n")
                self.assertEqual((out, err, rc), (f"Tolmarin {VERSION}\n", "", 0))
        # Beside other words it is a command line as any other.
        for args in (["--version", "now"], ["version"], ["-version"]):
            with self.subTest(args=args):
                self.assertEqual(engine.answers([], args=args),
                                 ["Unknown command: " + " ".join(args) + " "])

    def test_cpu_name_matches_the_system(self):
        out, _, _ = engine.run(["quit"])
        name = ""
        try:
            with open("/proc/cpuinfo") as f:
                for line in f:
                    if line.startswith("model name"):
                        name = line.split(":", 1)[1].strip()
                        break
        except OSError:
            pass
        self.assertIn(f"\nCPU name : {name}\n", out)


if __name__ == "__main__":
    engine.main()
