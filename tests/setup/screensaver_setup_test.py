#!/usr/bin/env python3
"""bumpfx-screensaver in a temporary HOME: add, remove and status on ~/.xscreensaver files of
many shapes, byte for byte; the refusal while xscreensaver-settings runs (a stand-in process of
that name); the file made from xscreensaver's defaults when there is none.

usage: screensaver_setup_test.py BUMPFX-SCREENSAVER
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

COMMAND = None  # the command under test, from the command line
HACKS = ("bumpxy", "bumpdiag", "bumpsoft")
DEFAULTS = "/etc/X11/app-defaults/XScreenSaver"

# Files as users have them: each must come back byte for byte after add then remove.
FILES = {
    "as xscreensaver-settings writes it": (
        "# XScreenSaver Preferences File\n\ntimeout:\t0:10:00\nmode:\t\tone\nselected:\t1\n"
        "programs:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
        "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n\t\t\t\tdeco --root\t\t\t\t    \\n\n\n\n"
        "pointerHysteresis:\t10\n"),
    "the list begins on the key's line": "programs: maze -root \\n\\\n  deco -root \\n\nlock: False\n",
    "the last entry has no \\n": "programs: \\\n  maze -root \\n\\\n  deco -root\nmode: random\n",
    "an empty list": "programs:\nmode: random\n",
    "an empty list on a continued line": "programs:\t\\\n\nmode: random\n",
    "no programs list": "timeout:\t0:20:00\nmode:\t\trandom\n",
    "no newline at the end": "mode: one\nprograms: \\\n  maze -root \\n",
    "labels, switched off, visuals, a long entry": (
        'programs: \\\n  "Maze (fast)" maze -root -solve \\n\\\n  - default: deco -root \\n\\\n'
        "  attraction -root -mode lines \\\n    -orbit -vmult 0.5 \\n\\\n  GL: gears -root \\n\n"),
    "one of them listed and turned off already": "programs: \\\n  - bumpxy -root \\n\\\n  maze -root \\n\n",
    "bytes that are not UTF-8": "# caf\xe9 \xff\nprograms: \\\n  maze -root \\n\n",
}


def run(home, *arguments, check_status=None):
    result = subprocess.run([COMMAND, *arguments], env={"HOME": home, "PATH": os.environ["PATH"]},
                            capture_output=True, text=True, timeout=30)
    if check_status is not None and result.returncode != check_status:
        raise AssertionError(f"{' '.join(arguments)}: status {result.returncode}, expected {check_status}\n"
                             f"{result.stdout}{result.stderr}")
    return result


def program_lines(text):
    """The entries of the programs list, crudely: the lines of that logical line with a \\n in them."""
    lines, inside = [], False
    for line in text.split("\n"):
        if line.lstrip().startswith(("programs:", "*programs:")):
            inside = True
        if inside:
            lines += [part for part in line.split("\\n") if part.strip(" \t\\")]
            if not line.endswith("\\"):
                break
    return [line.strip(" \t\\") for line in lines if not line.lstrip().startswith(("programs:", "*programs:"))
            or line.split(":", 1)[1].strip(" \t\\")]


def listed(text, hack):
    return sum(1 for line in program_lines(text) if hack in line.split())


class Home(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="bumpfx-setup-")
        self.path = os.path.join(self.home, ".xscreensaver")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def write(self, text):
        with open(self.path, "wb") as file:
            file.write(text.encode("latin-1"))

    def read(self):
        with open(self.path, "rb") as file:
            return file.read().decode("latin-1")

    def state(self):
        folder = os.path.join(self.home, ".local", "state", "bumpfx")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Files(Home):
    def test_add_twice_then_remove_gives_the_file_back(self):
        for title, original in FILES.items():
            with self.subTest(title):
                self.write(original)
                run(self.home, "add", check_status=0)
                added = self.read()
                for hack in HACKS:
                    self.assertEqual(listed(added, hack), 1, f"{hack} in:\n{added}")
                if "programs" in original:  # one block inserted, every byte of the file kept
                    head = next(i for i in range(len(original) + 1)
                                if i == len(original) or added[i] != original[i])
                    tail = len(added) - len(original) + head
                    self.assertEqual(added[tail:], original[head:], added)
                run(self.home, "add", check_status=0)
                self.assertEqual(self.read(), added, "a second add changed the file")
                self.assertEqual(run(self.home, "status").returncode, 0)
                run(self.home, "remove", check_status=0)
                self.assertEqual(self.read(), original)
                self.assertEqual(self.state(), [], "remove left its record behind")

    def test_status_of_a_hack_turned_off(self):
        self.write(FILES["one of them listed and turned off already"])
        lines = run(self.home, "status", check_status=1).stdout.splitlines()
        self.assertIn("bumpxy: listed in", lines[0])
        self.assertIn("turned off", lines[0])
        self.assertTrue(lines[1].startswith("bumpdiag: not listed"), lines)

    def test_remove_after_the_settings_dialog_rewrote_the_file(self):
        """Once something else has saved the file, remove takes out the hacks' entries only."""
        self.write(FILES["the list begins on the key's line"])
        run(self.home, "add", check_status=0)
        # What xscreensaver-settings writes: its own spacing, and a setting changed.
        rewritten = ("timeout:\t0:05:00\nprograms:\t\t\\\n\t\t\t\tmaze -root\t\t    \\n\\\n"
                     "\t\t\t\tdeco -root\t\t    \\n\\\n\t\t\t\tbumpxy -root\t\t    \\n\\\n"
                     "\t\t\t\tbumpdiag -root\t\t    \\n\\\n\t\t\t\tbumpsoft -root\t\t    \\n\n")
        self.write(rewritten)
        run(self.home, "remove", check_status=0)
        self.assertEqual(self.read(), "timeout:\t0:05:00\nprograms:\t\t\\\n\t\t\t\tmaze -root\t\t    \\n\\\n"
                                      "\t\t\t\tdeco -root\t\t    \\n\n")
        self.assertEqual(self.state(), [])

    def test_a_linked_file_stays_a_link(self):
        target = os.path.join(self.home, "dotfiles-xscreensaver")
        with open(target, "w") as file:
            file.write(FILES["an empty list"])
        os.chmod(target, 0o600)
        os.symlink(target, self.path)
        run(self.home, "add", check_status=0)
        self.assertTrue(os.path.islink(self.path))
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o600)
        self.assertEqual(listed(self.read(), "bumpsoft"), 1)
        run(self.home, "remove", check_status=0)
        self.assertEqual(self.read(), FILES["an empty list"])


class NoFile(Home):
    def test_made_from_the_defaults_and_removed_again(self):
        result = run(self.home, "add", check_status=0)
        made = self.read()
        if os.path.exists(DEFAULTS):
            with open(DEFAULTS, "rb") as file:
                stock = program_lines(file.read().decode("latin-1"))
            self.assertGreater(len(stock), 10)
            self.assertEqual(program_lines(made)[:len(stock)], stock, "the stock hacks are not all listed first")
            self.assertIn(DEFAULTS, result.stdout)
        self.assertEqual([line.split()[0] for line in program_lines(made)[-3:]], list(HACKS))
        run(self.home, "add", check_status=0)
        self.assertEqual(self.read(), made)
        run(self.home, "remove", check_status=0)
        self.assertFalse(os.path.exists(self.path), "remove left the file add had made")
        self.assertEqual(run(self.home, "status", check_status=1).stdout.count("not listed"), 3)

    def test_a_file_that_cannot_be_read(self):
        os.mkdir(self.path)  # a folder where the file should be
        for command in ("add", "remove", "status"):
            with self.subTest(command):
                result = run(self.home, command, check_status=1)
                self.assertEqual(result.stderr, f"bumpfx-screensaver: cannot read {self.path}: Is a directory\n")
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.state(), [])

    def test_usage(self):
        for arguments, status, output in ((["--version"], 0, "bumpfx-screensaver "), (["--help"], 0, "usage:"),
                                          ([], 2, ""), (["install"], 2, ""), (["add", "x"], 2, "")):
            with self.subTest(arguments=arguments):
                result = run(self.home, *arguments, check_status=status)
                self.assertTrue(result.stdout.startswith(output))
                self.assertEqual(os.listdir(self.home), [])


class SettingsRunning(Home):
    """xscreensaver-settings would write its own copy over the change: nothing is done."""

    def setUp(self):
        super().setUp()
        stand_in = os.path.join(self.home, "xscreensaver-settings")
        shutil.copy(shutil.which("sleep"), stand_in)
        self.settings = subprocess.Popen([stand_in, "60"])
        time.sleep(0.1)

    def tearDown(self):
        self.settings.kill()
        self.settings.wait()
        super().tearDown()

    def test_add_and_remove_refuse_with_one_line(self):
        for existing in (None, FILES["as xscreensaver-settings writes it"]):
            for command in ("add", "remove"):
                with self.subTest(command=command, existing=existing is not None):
                    if existing is None:
                        if os.path.exists(self.path):
                            os.unlink(self.path)
                    else:
                        self.write(existing)
                    result = run(self.home, command, check_status=1)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn("xscreensaver-settings is running", result.stderr)
                    self.assertIn(f"process {self.settings.pid}", result.stderr)
                    self.assertEqual(self.read() if existing else None, existing)
                    self.assertEqual(self.state(), [])
        self.assertEqual(run(self.home, "status").returncode, 1)  # status only reads


if __name__ == "__main__":
    COMMAND = os.path.realpath(sys.argv.pop(1))
    unittest.main(verbosity=2)
