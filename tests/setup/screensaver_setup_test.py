#!/usr/bin/env python3
"""bumpfx-screensaver in a temporary HOME: add, remove and status on ~/.xscreensaver files of
many shapes, byte for byte, read as xscreensaver reads them; the refusal while
xscreensaver-settings runs (a stand-in process of that name); the file made from xscreensaver's
defaults when there is none; what is not a regular file it may write refused in one line; owner,
group and mode kept; eight runs at once and runs killed midway leaving the record whole and no
stray file; messages one line, whatever HOME holds and wherever the output goes.

usage: screensaver_setup_test.py BUMPFX-SCREENSAVER
"""

import atexit
import os
import pwd
import random
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

COMMAND = None  # the command under test, from the command line
# Run as root, the test runs the command as a user with no other processes (a uid nobody has),
# so a stand-in xscreensaver-settings of another test run, root's, cannot refuse its changes.
TEST_USER = None
OTHER_GROUP = 4  # a group the file can have that is not the user's own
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
    "the key in capitals": "Programs: \\\n  maze -root \\n\nmode: one\n",
    "two keys: the last one is read": "programs: maze -root \\n\nmode: one\nPROGRAMS: \\\n  deco -root \\n\n",
    "keys xscreensaver does not read": "*programs: maze -root \\n\nprograms : deco -root \\n\n",
    "visuals without a blank, labels after visuals": (
        'programs: \\\n  GL: "My Bump" bumpxy -root \\n\\\n  - GL:bumpdiag -root \\n\\\n  maze -root \\n\n'),
    "the last line continued to the end, no list": "mode: one\\",
    "the list continued to the end": "programs: \\\n  maze -root \\n\\",
    "the list continued to the end by an empty line": "programs: \\\n  maze -root \\n\\\n",
}

BUMPS = "  bumpxy -root \\n\\\n  bumpdiag -root \\n\\\n  bumpsoft -root \\n"
# The file before add, the file as something else saved it after add, and the file remove must
# leave: the hacks' entries out in whatever form, the rest as saved, a selection still sound.
REWRITTEN = (
    ("the dialog's own spacing and a setting changed", "programs: maze -root \\n\\\n  deco -root \\n\nlock: False\n",
     "timeout:\t0:05:00\nprograms:\t\t\\\n\t\t\t\tmaze -root\t\t    \\n\\\n\t\t\t\tdeco -root\t\t    \\n\\\n"
     "\t\t\t\tbumpxy -root\t\t    \\n\\\n\t\t\t\tbumpdiag -root\t\t    \\n\\\n\t\t\t\tbumpsoft -root\t\t    \\n\n",
     "timeout:\t0:05:00\nprograms:\t\t\\\n\t\t\t\tmaze -root\t\t    \\n\\\n\t\t\t\tdeco -root\t\t    \\n\n"),
    ("one of them selected: the selection before add", "selected:\t1\nprograms: \\\n  maze -root \\n\\\n  deco -root \\n\n",
     "selected:\t3\nprograms: \\\n  maze -root \\n\\\n  deco -root \\n\\\n" + BUMPS + "\n",
     "selected:\t1\nprograms: \\\n  maze -root \\n\\\n  deco -root \\n\n"),
    ("one of them selected, none before: the first hack", "programs: \\\n  maze -root \\n\n",
     "programs: \\\n  maze -root \\n\\\n  bumpxy -root \\n\nselected: 1\n", "programs: \\\n  maze -root \\n\nselected: 0\n"),
    ("a hack after them selected: still that hack", "programs: \\\n  maze -root \\n\n",
     "programs: \\\n  maze -root \\n\\\n  bumpxy -root \\n\\\n  deco -root \\n\nSelected: 2\n",
     "programs: \\\n  maze -root \\n\\\n  deco -root \\n\nSelected: 1\n"),
    ("visuals without a blank, labels after visuals", "programs: \\\n  maze -root \\n\n",
     'programs: \\\n  GL: "My Bump" bumpxy -root \\n\\\n  maze -root \\n\\\n  - GL:bumpdiag -root \\n\\\n'
     "  GL:bumpsoft -root \\n\n", "programs: \\\n  maze -root \\n\n"),
    ("only the list xscreensaver reads", "programs: bumpxy -root \\n\nPrograms: \\\n  maze -root \\n\n",
     "timeout: 1\nprograms: bumpxy -root \\n\nPrograms: \\\n  maze -root \\n\\\n" + BUMPS + "\n",
     "timeout: 1\nprograms: bumpxy -root \\n\nPrograms: \\\n  maze -root \\n\n"),
    ("20,000 of their entries", "programs: \\\n  maze -root \\n\n",
     "programs: \\\n  maze -root \\n\\\n" + "  bumpxy -root \\n\\\n" * 20000 + "  deco -root \\n\n",
     "programs: \\\n  maze -root \\n\\\n  deco -root \\n\n"),
)


def known_user(uid):
    try:
        return pwd.getpwuid(uid) is not None
    except KeyError:
        return False


def as_user(home):
    """Options that run a process as the test's own user, with `home` and all in it handed to
    that user first (the group kept, and one more group the user is in)."""
    if TEST_USER is None:
        return {}
    for folder, folders, files in os.walk(home):
        for name in [folder, *(os.path.join(folder, name) for name in folders + files)]:
            os.lchown(name, TEST_USER, TEST_USER if os.lstat(name).st_gid == 0 else -1)
    return {"user": TEST_USER, "group": TEST_USER, "extra_groups": [OTHER_GROUP]}


def run(home, *arguments, check_status=None, as_root=False, **options):
    if home is not None and not as_root:
        options = {**as_user(home), **options}
    environment = {"HOME": home, "PATH": os.environ["PATH"]} if home is not None else {"PATH": os.environ["PATH"]}
    result = subprocess.run([COMMAND, *arguments], env=environment, capture_output=True, text=True,
                            timeout=30, errors="surrogateescape", **options)
    if check_status is not None and result.returncode != check_status:
        raise AssertionError(f"{' '.join(arguments)}: status {result.returncode}, expected {check_status}\n"
                             f"{result.stdout}{result.stderr}")
    return result


def program_lines(text, keys=("programs",)):
    """The entries of the programs list, crudely: the last logical line whose name is one of
    `keys` in any case, cut at each \\n."""
    found = None
    for line in text.replace("\\\n", "").split("\n"):
        key, colon, value = line.partition(":")
        if colon and key.strip(" \t").lower() in keys and key == key.rstrip():
            found = value
    return [entry.strip(" \t") for entry in (found or "").split("\\n") if entry.strip(" \t")]


ENTRY = re.compile(r'-?\s*(?:[\w-]+:)?\s*(?:"[^"]*")?\s*(\S+)')


def listed(text, hack):
    return sum(1 for line in program_lines(text) if ENTRY.match(line).group(1) == hack)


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
                if "programs:" in original.lower():  # one block inserted, every byte of the file kept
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
        """Once something else has saved the file, remove takes out the hacks' entries only, and
        a selection of one of them goes back to where it was before add."""
        for title, original, rewritten, expected in REWRITTEN:
            with self.subTest(title):
                self.write(original)
                run(self.home, "add", check_status=0)
                self.write(rewritten)
                run(self.home, "remove", check_status=0)
                self.assertEqual(self.read(), expected)
                self.assertEqual(self.state(), [])
                self.assertEqual(os.listdir(self.home), [".xscreensaver"], "state folders left")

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

    def test_a_dangling_link_is_followed_and_the_link_kept(self):
        target = os.path.join(self.home, "dotfiles", "xscreensaver")
        os.mkdir(os.path.dirname(target))
        os.symlink(target, self.path)
        run(self.home, "add", check_status=0)
        self.assertTrue(os.path.islink(self.path))
        self.assertEqual(listed(self.read(), "bumpxy"), 1)
        result = run(self.home, "remove", check_status=0)
        self.assertTrue(os.path.islink(self.path), result.stdout)
        self.assertFalse(os.path.exists(target), "remove left the file add had made")
        self.assertEqual(sorted(os.listdir(self.home)), [".xscreensaver", "dotfiles"])

    def test_owner_group_and_mode_kept(self):
        self.write(FILES["an empty list"])
        os.chmod(self.path, 0o640)
        group = os.getgroups()[-1] if os.getuid() != 0 else OTHER_GROUP
        os.chown(self.path, -1, group)
        run(self.home, "add", check_status=0)
        info = os.stat(self.path)
        self.assertEqual((info.st_mode & 0o7777, info.st_gid), (0o640, group))
        run(self.home, "remove", check_status=0)
        info = os.stat(self.path)
        self.assertEqual((info.st_mode & 0o7777, info.st_gid), (0o640, group))

    def test_run_by_root_on_a_users_home(self):
        """sudo -E: the file and the state folder stay the user's."""
        if os.getuid() != 0:
            self.skipTest("needs root to run on another user's HOME")
        user = 65534  # nobody
        os.chown(self.home, user, user)
        for existing in (FILES["an empty list"], None):
            with self.subTest(existing=existing is not None):
                if existing is not None:
                    self.write(existing)
                    os.chown(self.path, user, user)
                elif os.path.exists(self.path):
                    os.unlink(self.path)
                result = run(self.home, "add", check_status=0, as_root=True)
                self.assertEqual(os.stat(self.path).st_uid, user, result.stdout)
                for folder in (".local", ".local/state", ".local/state/bumpfx"):
                    self.assertEqual(os.stat(os.path.join(self.home, folder)).st_uid, user, folder)
                for name in self.state():
                    self.assertEqual(os.stat(os.path.join(self.home, ".local/state/bumpfx", name)).st_uid, user)
                run(self.home, "remove", check_status=0, as_root=True)
                self.assertEqual(self.read() if existing is not None else None, existing)
                if existing is not None:
                    self.assertEqual(os.stat(self.path).st_uid, user)
                self.assertEqual(os.listdir(self.home), [".xscreensaver"] if existing is not None else [])


def not_a_regular_file(home, path):
    """Things at ~/.xscreensaver that are no file to write: (title, maker, words in the line)."""
    def device():  # a stand-in for /dev/null, so a fault cannot touch the machine's own
        node = os.path.join(home, "null")
        os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        os.symlink(node, path)

    def bound_socket():
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.close()

    return (("a folder", lambda: os.mkdir(path), "Is a directory"),
            ("a FIFO", lambda: os.mkfifo(path), "a FIFO, not a regular file"),
            ("a link to a device", device, "a character device, not a regular file"),
            ("a socket", bound_socket, "a socket, not a regular file"),
            ("a link to itself", lambda: os.symlink(path, path), "symbolic links"),
            ("a link into a missing folder", lambda: os.symlink(os.path.join(home, "gone", "x"), path),
             "No such file or directory"))


class NoFile(Home):
    def test_made_from_the_defaults_and_removed_again(self):
        result = run(self.home, "add", check_status=0)
        made = self.read()
        if os.path.exists(DEFAULTS):
            with open(DEFAULTS, "rb") as file:
                stock = program_lines(file.read().decode("latin-1"), ("*programs",))
            self.assertGreater(len(stock), 10)
            self.assertEqual(program_lines(made)[:len(stock)], stock, "the stock hacks are not all listed first")
            self.assertIn(DEFAULTS, result.stdout)
        self.assertEqual([line.split()[0] for line in program_lines(made)[-3:]], list(HACKS))
        run(self.home, "add", check_status=0)
        self.assertEqual(self.read(), made)
        run(self.home, "remove", check_status=0)
        self.assertFalse(os.path.exists(self.path), "remove left the file add had made")
        self.assertEqual(run(self.home, "status", check_status=1).stdout.count("not listed"), 3)
        self.assertEqual(os.listdir(self.home), [], "remove left the state folders add had made")

    def test_what_is_not_a_regular_file_is_refused(self):
        for title, make, words in not_a_regular_file(self.home, self.path):
            for command in ("add", "remove", "status"):
                with self.subTest(title, command=command):
                    try:
                        make()
                    except PermissionError:
                        self.skipTest(f"{title}: not permitted here")
                    before = sorted(os.listdir(self.home))
                    result = run(self.home, command, check_status=3)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"bumpfx-screensaver: cannot read {self.path}"),
                                    result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(sorted(os.listdir(self.home)), before)
                    self.assertEqual(self.state(), [])
                    for name in os.listdir(self.home):
                        path = os.path.join(self.home, name)
                        (shutil.rmtree if os.path.isdir(path) and not os.path.islink(path) else os.unlink)(path)

    def test_what_a_new_file_would_break_is_refused(self):
        """A read-only file, a hard link: nothing changed, one line saying why."""
        def read_only():
            os.chmod(self.path, 0o444)

        def hard_link():
            os.link(self.path, os.path.join(self.home, "other-name"))

        for title, make, words in (("read-only", read_only, "is read-only"),
                                   ("a hard link", hard_link, "1 other name (a hard link)")):
            for command in ("add", "remove"):
                with self.subTest(title, command=command):
                    self.write(FILES["one of them listed and turned off already"])
                    make()
                    result = run(self.home, command, check_status=3)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(self.read(), FILES["one of them listed and turned off already"])
                    self.assertEqual(self.state(), [])
                    for name in os.listdir(self.home):
                        os.chmod(os.path.join(self.home, name), 0o644)
                        os.unlink(os.path.join(self.home, name))

    def test_usage(self):
        for arguments, status, output, error in (
                (["--version"], 0, "bumpfx-screensaver ", ""), (["--help"], 0, "usage:", ""),
                ([], 2, "", "no command given"), (["install"], 2, "", "unknown command 'install'"),
                (["bogus\x1b[31m"], 2, "", "unknown command 'bogus\\x1b[31m'"),
                (["add", "x"], 2, "", "add takes nothing after it, not 'x'")):
            with self.subTest(arguments=arguments):
                result = run(self.home, *arguments, check_status=status)
                self.assertTrue(result.stdout.startswith(output))
                self.assertIn(error, result.stderr)
                self.assertLessEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertEqual(os.listdir(self.home), [])


class Messages(Home):
    """One line each, control characters escaped, never a traceback, whatever HOME holds and
    wherever the output goes; the exit code says what was done."""

    def test_odd_homes(self):
        for title, name, shown in (("ESC", "a\x1b[31mb", "a\\x1b[31mb"), ("a newline", "a\nb", "a\\nb"),
                                   ("bytes that are not UTF-8", "caf\udce9", "caf\\xe9")):
            with self.subTest(title):
                home = os.path.join(self.home, name)
                os.mkdir(home)
                for command, status in (("add", 0), ("status", 0), ("remove", 0)):
                    result = subprocess.run(
                        [COMMAND, command], env={"HOME": home, "PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8",
                                                 "PYTHONIOENCODING": "utf-8:strict"},
                        capture_output=True, timeout=30, **as_user(self.home))
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    for line in result.stdout.decode().splitlines():
                        self.assertNotIn("\x1b", line)
                    self.assertIn(os.path.join(self.home, shown), result.stdout.decode())
                self.assertEqual(os.listdir(home), [])

    def test_home_unset_and_no_user_entry(self):
        if os.getuid() != 0:
            self.skipTest("needs root to run as a user with no entry in the user database")
        result = run(None, "status", check_status=3, user=54321, group=54321, cwd="/")
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertIn("HOME is not set", result.stderr)

    def test_output_that_cannot_be_written(self):
        self.write(FILES["an empty list"])
        with open("/dev/full", "w") as full:
            added = subprocess.run([COMMAND, "add"], env={"HOME": self.home, "PATH": os.environ["PATH"]},
                                   stdout=full, stderr=subprocess.PIPE, text=True, timeout=30, **as_user(self.home))
            self.assertEqual(added.returncode, 0, "add was done: its exit code says so")
            self.assertEqual(len(added.stderr.splitlines()), 1, added.stderr)
            self.assertIn("No space left on device", added.stderr)
            self.assertEqual(listed(self.read(), "bumpxy"), 1)
            status = subprocess.run([COMMAND, "status"], env={"HOME": self.home, "PATH": os.environ["PATH"]},
                                    stdout=full, stderr=subprocess.PIPE, text=True, timeout=30, **as_user(self.home))
            self.assertEqual(status.returncode, 3, status.stderr)
            self.assertEqual(len(status.stderr.splitlines()), 1, status.stderr)
        reader, writer = os.pipe()  # status | head -1
        os.close(reader)
        closed = subprocess.run([COMMAND, "status"], env={"HOME": self.home, "PATH": os.environ["PATH"]},
                                stdout=writer, stderr=subprocess.PIPE, text=True, timeout=30, **as_user(self.home))
        os.close(writer)
        self.assertEqual(closed.stderr, "")
        self.assertEqual(closed.returncode, -signal.SIGPIPE)


class Concurrent(Home):
    def test_eight_runs_at_once(self):
        """8 processes, 100 rounds of add, remove and status each: none fails, and the record
        still gives the file back."""
        original = FILES["as xscreensaver-settings writes it"]
        self.write(original)
        script = (f"for round in $(seq 100); do case $(( (round + $1) % 3 )) in "
                  f"0) {COMMAND} add || exit 1;; 1) {COMMAND} remove || exit 1;; "
                  f"2) {COMMAND} status; [ $? -le 1 ] || exit 1;; esac; done >/dev/null")
        user = as_user(self.home)
        workers = [subprocess.Popen(["sh", "-c", script, "sh", str(k)], stderr=subprocess.PIPE, text=True,
                                    env={"HOME": self.home, "PATH": os.environ["PATH"]}, **user) for k in range(8)]
        failures = [(worker.wait(timeout=600), worker.stderr.read()) for worker in workers]
        self.assertEqual([failure for failure in failures if failure[0] != 0], [])
        self.assertEqual([error for _, error in failures if error], [])
        run(self.home, "remove", check_status=0)
        self.assertEqual(self.read(), original)
        self.assertEqual(os.listdir(self.home), [".xscreensaver"])


class Killed(Home):
    def test_killed_midway(self):
        """SIGKILL at any time during add: the file old or new, and remove gives it back; a
        temporary with its fixed name (a file, or the state folders being made) is all a death
        can leave, and the next run takes it away."""
        original = FILES["as xscreensaver-settings writes it"] * 2000
        chooser = random.Random(7)
        strays = set()
        for attempt in range(40):
            self.write(original)
            shutil.rmtree(os.path.join(self.home, ".local"), ignore_errors=True)
            process = subprocess.Popen([COMMAND, "add"], env={"HOME": self.home, "PATH": os.environ["PATH"]},
                                       stdout=subprocess.DEVNULL, **as_user(self.home))
            time.sleep(chooser.uniform(0.0, 0.12))
            process.send_signal(signal.SIGKILL)
            process.wait()
            text = self.read()
            self.assertTrue(text == original or listed(text, "bumpsoft") == 1, f"attempt {attempt}")
            strays |= {name for name in os.listdir(self.home) if name not in (".xscreensaver", ".local")}
            strays |= {name for name in self.state() if not name.startswith("xscreensaver.")}
            run(self.home, "remove", check_status=0)
            self.assertEqual(self.read(), original, f"attempt {attempt}")
            self.assertEqual(os.listdir(self.home), [".xscreensaver"], f"attempt {attempt}")
        self.assertLessEqual(strays, {".xscreensaver.bumpfx-new", ".xscreensaver.after.bumpfx-new",
                                      ".xscreensaver.before.bumpfx-new", ".local.bumpfx-new"})


class SettingsRunning(Home):
    """xscreensaver-settings would write its own copy over the change: nothing is done."""

    def setUp(self):
        super().setUp()
        stand_in = os.path.join(self.home, "xscreensaver-settings")
        shutil.copy(shutil.which("sleep"), stand_in)
        self.settings = subprocess.Popen([stand_in, "60"], **as_user(self.home))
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
                    result = run(self.home, command, check_status=3)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn("xscreensaver-settings is running", result.stderr)
                    self.assertIn(f"process {self.settings.pid}", result.stderr)
                    self.assertEqual(self.read() if existing else None, existing)
                    self.assertEqual(self.state(), [])
        self.assertEqual(run(self.home, "status").returncode, 1)  # status only reads

    def test_a_dialog_that_has_ended_is_no_obstacle(self):
        """A zombie of that name (ended, not yet waited for by its parent) cannot save."""
        self.settings.kill()
        self.settings.wait()
        stand_in = os.path.join(self.home, "xscreensaver-settings")
        shutil.copy(shutil.which("true"), stand_in)
        zombie = subprocess.Popen([stand_in], **as_user(self.home))
        try:
            time.sleep(0.2)  # ended; not reaped while nothing waits for it
            with open(f"/proc/{zombie.pid}/stat") as status:
                self.assertEqual(status.read().rsplit(")", 1)[1].split()[0], "Z")
            os.unlink(stand_in)
            run(self.home, "add", check_status=0)
            run(self.home, "remove", check_status=0)
        finally:
            zombie.wait()


if __name__ == "__main__":
    COMMAND = os.path.realpath(sys.argv.pop(1))
    if os.getuid() == 0:
        TEST_USER = next(uid for uid in range(20000 + os.getpid() % 20000, 60000) if not known_user(uid))
        # A copy that user can run, wherever the build tree is (a clone under /root is not theirs to read).
        runnable = tempfile.mkdtemp(prefix="bumpfx-setup-command-")
        os.chmod(runnable, 0o755)
        COMMAND = shutil.copy(COMMAND, os.path.join(runnable, "bumpfx-screensaver"))
        os.chmod(COMMAND, 0o755)
        atexit.register(shutil.rmtree, runnable, True)
    unittest.main(verbosity=2)
