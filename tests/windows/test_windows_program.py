"""The Windows program under Wine (started by run_windows_tests.py, which
builds it): what must match the Linux program byte for byte, Windows paths
with drive letters, names beyond ASCII, long and verbatim paths, symbolic
links, CR LF input, device names and the processor layout."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import engine
from test_games import FAULT_NAMES, selfplay, summary

START_TABLES = 35  # WDL tables in the shared data


def linux_binary():
    return engine.program("TOLMARIN_LINUX", "the Linux program")


def windows_path(path):
    """Wine shows the Linux root as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def command_lines(program, commands, timeout=120, **kwargs):
    """The output lines of the commands without the start-up lines; the
    program must end with status 0."""
    return engine.answers(commands, program=program, timeout=timeout, **kwargs)


def program_session(test, program):
    s = engine.Session(program=program)
    test.addCleanup(s.close)
    s.send("setoption name Threads value 1")
    s.ready()
    return s


def book_move_lines(book):
    """The lines of a search from the start position with the book as book 1
    on its best line, which starts with 1. e4; a book move needs no search."""
    return command_lines(engine.binary(), [
        "setoption name Threads value 1", f"setoption name Book1File value {book}",
        "setoption name Book1 value true", "setoption name Best Book1 Line value true",
        "position startpos", "go depth 20"])


class SameAsLinux(unittest.TestCase):
    def test_uci_answer(self):
        # The default of "Threads" is the processor count each system
        # reports, and Wine counts only the processors the process may use.
        def answer(program):
            return [re.sub(r"(name Threads type spin default) \d+", r"\1 N", l)
                    for l in command_lines(program, ["uci", "isready", "quit"])]
        self.assertEqual(answer(engine.binary()), answer(linux_binary()))

    def test_bench_and_perft(self):
        s = program_session(self, engine.binary())
        s.send("go perft 6")
        self.assertEqual(s.until(lambda l: l.startswith("Nodes searched"), 120)[-1],
                         "Nodes searched: 119060324")
        _, err, _ = engine.run(["bench"], timeout=300)
        self.assertIn("Nodes searched  : 3116586", err)
        self.assertEqual(engine.network_bench_nodes(timeout=600),
                         engine.network_bench_nodes(linux_binary()))

    def test_tablebases_through_a_drive_letter_path(self):
        tb = os.path.join(engine.data_dir(), "syzygy")
        # A folder that does not exist first: ";" separates, the drive
        # letters' ":" does not.
        path = f"Z:\\no\\such\\folder;{windows_path(tb)}"
        fens = ["8/8/8/4k3/8/8/2P5/2K2B2 w - - 0 1", "8/8/3k4/8/8/8/1NB5/4K3 b - - 0 1"]
        commands = ["setoption name Threads value 1"]
        for fen in fens:
            commands += [f"position fen {fen}", "d"]
        windows = command_lines(engine.binary(), [f"setoption name SyzygyPath value {path}"] +
                                commands)
        linux = command_lines(linux_binary(), [f"setoption name SyzygyPath value {tb}"] + commands)
        self.assertEqual(windows[0], f"info string Found {START_TABLES} tablebases")
        probes = [l for l in windows if l.startswith("Tablebases ")]
        self.assertEqual(len(probes), 2 * len(fens), windows)
        self.assertEqual(windows, linux)

    def test_hash_file_is_the_linux_programs_image(self):
        with tempfile.TemporaryDirectory(prefix="tolmarin_windows_") as tmp:
            def saved_image(program, path, shown):
                s = program_session(self, program)
                s.send("setoption name Hash value 16")
                s.go("go depth 12", timeout=180)
                s.send(f"setoption name HashFile value {shown}", "setoption name SaveHashtoFile")
                line = s.until(lambda l: l.startswith("info string"))[-1]
                self.assertEqual(line, f"info string Hash file {shown} written (16777216 bytes)")
                with open(path, "rb") as f:
                    return f.read()

            linux_path, windows_file = os.path.join(tmp, "l.hsh"), os.path.join(tmp, "w.hsh")
            linux = saved_image(linux_binary(), linux_path, linux_path)
            windows = saved_image(engine.binary(), windows_file, windows_path(windows_file))
            self.assertEqual(len(windows), 16 << 20)
            self.assertTrue(windows == linux,
                            "the Windows program's hash file differs from the Linux one's")
            # Loaded back and saved again under another name: the same bytes.
            again = os.path.join(tmp, "again.hsh")
            lines = command_lines(engine.binary(), [
                "setoption name Threads value 1", "setoption name Hash value 16",
                f"setoption name HashFile value {windows_path(windows_file)}",
                "setoption name LoadHashfromFile",
                f"setoption name HashFile value {windows_path(again)}",
                "setoption name SaveHashtoFile"])
            self.assertEqual(lines[0], f"info string Hash file {windows_path(windows_file)} "
                                       "read (524288 clusters)")
            with open(again, "rb") as f:
                self.assertTrue(f.read() == linux, "load and save changed the table")


class WindowsInput(unittest.TestCase):
    def test_book_from_a_drive_letter_path(self):
        book = windows_path(os.path.join(engine.data_dir(), "books", "performance.bin"))
        lines = book_move_lines(book)
        self.assertEqual(lines[0], f"Book loaded: {book} (92954 entries)")
        self.assertEqual(engine.bestmove(lines), "e2e4")
        self.assertFalse([l for l in lines if l.startswith("info depth")], lines)

    def test_crlf_input(self):
        commands = ["setoption name Book1File value nothing.bin", "position startpos moves e2e4",
                    "d", "go perft 1", "isready"]
        crlf = "".join(c + "\r\n" for c in commands).encode()
        lines = command_lines(engine.binary(), [], raw_input=crlf)
        self.assertEqual(lines[0], "Failed to open nothing.bin")
        self.assertIn("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", lines)
        self.assertIn("Nodes searched: 20", lines)
        self.assertIn("readyok", lines)
        self.assertFalse(any("\r" in l for l in lines))

    def test_device_names_are_refused_at_once(self):
        names = ["CON", "con", "NUL", "nul.bin", "AUX", "PRN.txt", "COM1", "com9.bin", "LPT1",
                 "C:\\tb\\CON.rtbw", "Z:\\tmp\\NUL", "CONIN$", "\\\\.\\COM2"]
        commands = [f"setoption name Book1File value {n}" for n in names]
        commands += ["setoption name HashFile value CON", "setoption name LoadHashfromFile",
                     "setoption name HashFile value NUL", "setoption name SaveHashtoFile",
                     "setoption name SyzygyPath value CON;NUL", "bench 16 1 1 CON", "isready"]
        start = time.monotonic()
        lines = command_lines(engine.binary(), commands, timeout=60)
        self.assertLess(time.monotonic() - start, 50)
        self.assertEqual(lines[:len(names)], [f"Failed to open {n}" for n in names])
        rest = lines[len(names):]
        self.assertEqual(rest[:2], ["info string Failed to load hash file CON: not a regular file",
                                    "info string Failed to save hash file NUL: not a regular file"])
        self.assertEqual(rest[-1], "readyok")

    def test_twelve_threads_bind(self):
        # Above 8 threads each search thread binds to a node of the layout
        # Windows reports (Wine: one node holding every processor); threads
        # beyond the layout's processors stay unbound and silent.
        lines = command_lines(engine.binary(), ["setoption name Threads value 12", "isready"])
        binding = [l for l in lines if engine.BINDING_LINE.fullmatch(l)]
        self.assertTrue(binding, lines)
        self.assertEqual([l for l in binding if not l.startswith("Bind thread ")], [])
        bound = sorted(int(l.split()[2]) for l in binding)
        self.assertEqual(bound, list(range(len(bound))))
        self.assertEqual(lines[-1], "readyok")


# Two tables with both files, and a position of each: "d" probes them.
TABLES = ["KBPvK", "KBNvK"]
TABLE_FENS = ["8/8/8/4k3/8/8/2P5/2K2B2 w - - 0 1", "8/8/3k4/8/8/8/1NB5/4K3 b - - 0 1"]


def copy_tables(folder):
    os.makedirs(folder, exist_ok=True)
    for name in TABLES:
        for ext in (".rtbw", ".rtbz"):
            shutil.copy(os.path.join(engine.data_dir(), "syzygy", name + ext), folder)


def probe_commands():
    commands = ["setoption name Threads value 1"]
    for fen in TABLE_FENS:
        commands += [f"position fen {fen}", "d"]
    return commands


def probe_lines(lines):
    return [l for l in lines if l.startswith("Tablebases ")]


def raw_lines(commands):
    """The program's output as bytes, for names sent in another encoding
    than UTF-8 (whose bytes the program must print back unchanged)."""
    proc = subprocess.run([engine.binary()], input=b"".join(c + b"\n" for c in commands),
                          capture_output=True, timeout=120)
    return proc.stdout.split(b"\n")


class FileNames(unittest.TestCase):
    """Names beyond ASCII (sent as UTF-8 or in the ANSI code page), paths
    over 260 characters, the "\\\\?\\" form and symbolic links."""

    def setUp(self):
        # Wine turns a name into the Linux file's name in the locale's
        # character set: without a UTF-8 locale (no LANG, as in many
        # containers) it reaches no name beyond ASCII, whatever the program
        # does. Its ANSI code page stays cp1252 under C.UTF-8.
        locale = mock.patch.dict(os.environ, {"LC_ALL": "C.UTF-8"})
        locale.start()
        self.addCleanup(locale.stop)
        self.tmp = tempfile.mkdtemp(prefix="tolmarin_names_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        linux = command_lines(linux_binary(), [
            "setoption name SyzygyPath value " + os.path.join(engine.data_dir(), "syzygy")] +
            probe_commands())
        self.expected_probes = probe_lines(linux)
        self.assertEqual(len(self.expected_probes), 2 * len(TABLE_FENS), linux)

    def assert_tables_found(self, path, cwd=None):
        lines = command_lines(engine.binary(), [f"setoption name SyzygyPath value {path}"] +
                              probe_commands(), cwd=cwd)
        self.assertEqual(lines[0], f"info string Found {len(TABLES)} tablebases", path)
        self.assertEqual(probe_lines(lines), self.expected_probes, path)

    def assert_book_loads(self, name):
        lines = book_move_lines(name)
        self.assertEqual(lines[0], f"Book loaded: {name} (92954 entries)")
        self.assertEqual(engine.bestmove(lines), "e2e4")

    def assert_hash_file_round_trip(self, name, path):
        lines = command_lines(engine.binary(), [
            "setoption name Threads value 1", "setoption name Hash value 1",
            f"setoption name HashFile value {name}", "setoption name SaveHashtoFile",
            "setoption name LoadHashfromFile"])
        self.assertEqual(lines, [f"info string Hash file {name} written (1048576 bytes)",
                                 f"info string Hash file {name} read (32768 clusters)"])
        self.assertEqual(os.path.getsize(path), 1 << 20)
        self.assertEqual([f for f in os.listdir(os.path.dirname(path)) if f.endswith(".tmp")], [])

    def test_folder_beyond_ascii_in_utf8_and_the_ansi_code_page(self):
        folder = os.path.join(self.tmp, "J\u00fcrgen-tb")
        copy_tables(folder)
        self.assert_tables_found(windows_path(folder))
        # A GUI that sends the ANSI code page (cp1252 under Wine's default
        # locale) reaches the same folder, and sees its bytes printed back.
        name = windows_path(folder).encode("cp1252")
        out = raw_lines([b"setoption name SyzygyPath value " + name,
                         b"setoption name Book1File value " + name + b"\\none.bin", b"isready"])
        self.assertIn(b"info string Found 2 tablebases", out)
        self.assertIn(b"Failed to open " + name + b"\\none.bin", out)

    def test_book_bench_log_and_hash_files_beyond_ascii(self):
        folder = os.path.join(self.tmp, "B\u00fccher \u20ac \u65e5\u672c")
        os.makedirs(folder)
        book = os.path.join(folder, "Er\u00f6ffnungen.bin")
        shutil.copy(os.path.join(engine.data_dir(), "books", "performance.bin"), book)
        self.assert_book_loads(windows_path(book))
        hash_file = os.path.join(folder, "Tabelle-\u00e9.hsh")
        self.assert_hash_file_round_trip(windows_path(hash_file), hash_file)

        # The bench command reads its file name as one word: no blanks.
        positions = os.path.join(self.tmp, "Stellungen-\u00e4\u65e5.epd")
        with open(positions, "w") as f:
            f.write("8/8/8/4k3/8/8/2P5/2K2B2 w - - 0 1\n")
        log = os.path.join(folder, "Protokoll-\u00fc.log")
        _, err, rc = engine.run([f"setoption name Debug Log File value {windows_path(log)}",
                                 "isready", f"bench 1 1 1 {windows_path(positions)}"],
                                timeout=120)
        self.assertEqual(rc, 0, err)
        self.assertIn("Nodes searched  : ", err)
        self.assertNotIn("Unable to open file", err)
        with open(log) as f:
            self.assertEqual(f.read(2000).split("\n")[:2], [">> isready", "<< readyok"])

    def test_path_over_260_characters(self):
        folder = os.path.join(self.tmp, *(c * 95 for c in "abc"))
        self.assertGreater(len(windows_path(folder)), 300)
        copy_tables(folder)
        self.assert_tables_found(windows_path(folder))
        # A relative name whose full path is that long.
        self.assert_tables_found(os.path.relpath(folder, self.tmp).replace("/", "\\"),
                                 cwd=self.tmp)
        book = os.path.join(folder, "performance.bin")
        shutil.copy(os.path.join(engine.data_dir(), "books", "performance.bin"), book)
        self.assert_book_loads(windows_path(book))
        hash_file = os.path.join(folder, "table.hsh")
        self.assert_hash_file_round_trip(windows_path(hash_file), hash_file)

    def test_verbatim_paths(self):
        folder = os.path.join(self.tmp, "verbatim", "x" * 200)
        copy_tables(folder)
        verbatim = "\\\\?\\" + windows_path(folder)
        self.assert_tables_found(verbatim)
        # Two folders, the first missing, the second verbatim.
        self.assert_tables_found(f"\\\\?\\Z:\\no\\such;{verbatim}")
        book = os.path.join(folder, "performance.bin")
        shutil.copy(os.path.join(engine.data_dir(), "books", "performance.bin"), book)
        self.assert_book_loads("\\\\?\\" + windows_path(book))
        hash_file = os.path.join(folder, "table.hsh")
        self.assert_hash_file_round_trip("\\\\?\\" + windows_path(hash_file), hash_file)

    def test_save_through_a_symbolic_link_writes_its_target(self):
        target = os.path.join(self.tmp, "disk", "table.hsh")
        os.makedirs(os.path.dirname(target))
        with open(target, "wb") as f:
            f.write(b"old")
        link = os.path.join(self.tmp, "table-link.hsh")
        os.symlink(target, link)
        self.assert_hash_file_round_trip(windows_path(link), target)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(os.readlink(link), target)
        self.assertEqual(os.path.getsize(target), 1 << 20)

    def test_devices_are_refused_as_the_debug_log(self):
        names = ["COM1", "CON", "nul.log", "\\\\.\\COM2", "\\\\?\\CON", "\\\\?\\COM1"]
        commands = [f"setoption name Debug Log File value {n}" for n in names]
        commands += [f"setoption name Book1File value {n}" for n in names] + ["isready"]
        start = time.monotonic()
        lines = command_lines(engine.binary(), commands, timeout=60)
        self.assertLess(time.monotonic() - start, 50)
        self.assertEqual(lines, [f"Failed to open {n}" for n in names + names] + ["readyok"])


class EntryPoint(unittest.TestCase):
    def test_processor_check_comes_before_the_run_time(self):
        # The program starts at the stub that runs the processor check and
        # then the C run time (which runs the static initialisers).
        tools = [shutil.which("x86_64-w64-mingw32-" + t) for t in ("objdump", "nm")]
        exe = os.environ.get("TOLMARIN_EXE", "")
        if not all(tools) or not os.path.exists(exe):
            raise unittest.SkipTest("no MinGW objdump and nm, or no TOLMARIN_EXE")
        header = subprocess.run([tools[0], "-f", exe], capture_output=True, text=True,
                                timeout=60).stdout
        symbols = subprocess.run([tools[1], exe], capture_output=True, text=True,
                                 timeout=60).stdout
        start = int(re.search(r"start address 0x([0-9a-f]+)", header).group(1), 16)
        entry = re.search(r"^([0-9a-f]+) T tolmarin_entry$", symbols, re.M)
        self.assertIsNotNone(entry)
        self.assertEqual(start, int(entry.group(1), 16))


class GameAgainstLinux(unittest.TestCase):
    def test_short_game_with_the_games_tool(self):
        runner = selfplay()
        with tempfile.TemporaryDirectory() as tmp:
            pgn = os.path.join(tmp, "games.pgn")
            proc = subprocess.run(
                [runner, "-engine1", engine.binary(), "-engine2", linux_binary(),
                 "-name1", "windows", "-name2", "linux", "-openings",
                 os.path.join(engine.data_dir(), "openings", "selfplay.epd"),
                 "-option", "Threads=1", "-pgn", pgn, "-quiet", "-games", "2",
                 "-tc", "0.5+0.05", "-concurrency", "2"],
                capture_output=True, text=True, timeout=240)
            with open(pgn) as f:
                games = f.read()
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(len(re.findall(r'^\[Result "(1-0|0-1|1/2-1/2)"\]$', games, re.M)), 2)
        table = summary(proc.stdout)
        for name in ("windows", "linux"):
            self.assertEqual(sum(table[name][:3]), 2)
            self.assertEqual(table[name][3], {k: 0 for k in FAULT_NAMES})


if __name__ == "__main__":
    engine.main()
