"""The manual page against the programs: every option of the "uci" answer of
both programs has its entry, with the type, default and range the program
reports, and the page renders without warnings."""

import os
import pathlib
import re
import shutil
import subprocess
import unittest

import engine

PAGE = pathlib.Path(__file__).resolve().parents[2] / "doc" / "tolmarin.6"

UCI_OPTION = re.compile(
    r"option name (?P<name>.+?) type (?P<kind>\w+)(?: default (?P<default>.*?))?"
    r"(?: min (?P<lo>-?\d+) max (?P<hi>-?\d+))?(?P<choices>(?: var \S+)*)")

# The line after an entry's bold name: "spin, default 25, range -100 to 100."
ENTRY_FACTS = re.compile(
    r"(?P<kind>spin|check|combo|string|button)(?:, default (?P<default>.+?))?"
    r"(?:, range (?P<lo>-?\d+) to (?P<hi>-?\d+))?(?:, choices (?P<choices>.+))?\.")

# A row of a table of spin options: name, default, range.
TABLE_ROW = re.compile(r"(?P<name>[^\t]+)\t(?P<default>-?\d+)\t(?P<lo>-?\d+) to (?P<hi>-?\d+)")


def plain(text):
    """Man source text as it reads: font changes dropped, escapes resolved."""
    text = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", text)
    for escape, char in (("\\-", "-"), ("\\ ", " "), ("\\(dq", '"'), ("\\(em", "-"),
                         ("\\(en", "-"), ("\\&", ""), ("\\e", "\\")):
        text = text.replace(escape, char)
    return text


def macro_text(line):
    """The words of a font macro line such as .B "Move Overhead", joined."""
    words = re.findall(r'"([^"]*)"|(\S+)', line.split(None, 1)[1] if " " in line else "")
    return plain(" ".join(quoted or bare for quoted, bare in words))


def page_options():
    """Name -> (kind, default, lo, hi, choices) of every option the page
    describes: an indented entry (.TP, the name in bold, then its facts) or a
    row of a table of spin options."""
    lines = PAGE.read_text().split("\n")
    options = {}
    in_table = False
    for i, line in enumerate(lines):
        if line.startswith(".TS"):
            in_table, format_done = True, False
        elif line.startswith(".TE"):
            in_table = False
        elif in_table:
            if not format_done:
                format_done = line.rstrip().endswith(".")
                continue
            row = TABLE_ROW.fullmatch(plain(line))
            if row:
                options[row["name"]] = ("spin", row["default"], row["lo"], row["hi"], [])
        elif line == ".TP" and i + 2 < len(lines) and lines[i + 1].startswith(".B "):
            facts = ENTRY_FACTS.fullmatch(plain(lines[i + 2]).strip())
            if facts:
                choices = facts["choices"].split(", ") if facts["choices"] else []
                options[macro_text(lines[i + 1])] = (facts["kind"], facts["default"],
                                                     facts["lo"], facts["hi"], choices)
    return options


def uci_options(lean):
    """Name -> (kind, default, lo, hi, choices) from the program's "uci" answer."""
    options = {}
    for line in engine.answers(["uci", "quit"], lean=lean):
        m = UCI_OPTION.fullmatch(line)
        if m:
            options[m["name"]] = (m["kind"], m["default"], m["lo"], m["hi"], m["choices"].split()[1::2])
    return options


class ManualPage(unittest.TestCase):
    def setUp(self):
        if not PAGE.is_file():
            self.fail(f"no manual page at {PAGE}")

    def test_every_option_has_its_entry_with_the_programs_facts(self):
        page = page_options()
        offered = {}
        for lean in (False, True):
            options = uci_options(lean)
            self.assertGreater(len(options), 40, "the uci answer lists the options")
            offered.update(options)
            for name, (kind, default, lo, hi, choices) in options.items():
                with self.subTest(program="tolmarin-lean" if lean else "tolmarin", option=name):
                    if name not in page:
                        self.fail("option missing from the manual page")
                    page_kind, page_default, page_lo, page_hi, page_choices = page[name]
                    self.assertEqual(page_kind, kind)
                    self.assertEqual((page_lo, page_hi), (lo, hi), "range")
                    self.assertEqual(page_choices, choices, "choices")
                    # A default the page states in words ("the number of
                    # processors ...", "empty") is checked by its meaning.
                    if page_default == "empty":
                        self.assertEqual(default, "")
                    elif page_default is not None and (kind != "spin" or
                                                       re.fullmatch(r"-?\d+", page_default)):
                        self.assertEqual(page_default, default, "default")
        # And the page describes no option that neither program has.
        self.assertEqual(sorted(set(page) - set(offered)), [])

    def test_title_names_the_version(self):
        version_file = PAGE.parents[1] / "VERSION"
        if not version_file.is_file():
            self.skipTest("no VERSION file; the page's version is not checked")
        version = version_file.read_text().strip()
        title = next(l for l in PAGE.read_text().split("\n") if l.startswith(".TH "))
        self.assertIn(f'"Tolmarin {version}"', title)

    def test_copyright_section_names_the_licence_file(self):
        text = PAGE.read_text()
        sections = re.findall(r'^\.SH "?([^"\n]+)"?$', text, re.M)
        self.assertIn("COPYRIGHT", sections)
        # Where the manual pages' convention has it: after the examples, before SEE ALSO.
        self.assertLess(sections.index("EXAMPLES"), sections.index("COPYRIGHT"))
        self.assertLess(sections.index("COPYRIGHT"), sections.index("SEE ALSO"))
        section = plain(text.split(".SH COPYRIGHT\n", 1)[1].split("\n.SH ", 1)[0])
        self.assertIn("GNU General Public License, version 3", " ".join(section.split()))
        self.assertIn("LICENSE", section)
        licence = PAGE.parents[1] / "LICENSE"
        self.assertTrue(licence.is_file(), f"no {licence}")
        head = licence.read_text().split("\n")[:2]
        self.assertEqual([l.strip() for l in head],
                         ["GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007"])

    def test_renders_without_warnings_in_a_terminal(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed; the rendering is not checked")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        proc = subprocess.run(["man", "--warnings", "-l", str(PAGE)], capture_output=True,
                              text=True, timeout=60, env=env)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, "", "man --warnings")
        text = re.sub(r".\x08", "", proc.stdout)  # overstriking, where man adds it
        self.assertIn("tolmarin, tolmarin-lean", text)
        wide = [line for line in text.split("\n") if len(line) > 80]
        self.assertEqual(wide, [], "lines wider than the terminal")


if __name__ == "__main__":
    engine.main()
