#!/usr/bin/env python3
"""bumpxy run by Debian's xscreensaver itself, in a real X server (Xvfb).

The daemon starts in a temporary HOME whose ~/.xscreensaver holds a few settings and no programs
list (so the stock one), with the build tree first on PATH; then the build tree's
`bumpfx-screensaver add`, as the README tells users, lists the hacks while the daemon runs.
With bumpxy picked as a user picks it (`mode: one`, `selected:` its place, counted from 0),
`xscreensaver-command -activate` blanks the screen: the screen must
show bumpxy's frames (as bumpshot draws them) from the build tree's binary; at the end of its
cycle the daemon must log the hack's end as normal; `xscreensaver-command -deactivate` must end
the hack.

xscreensaver looks for hacks in /usr/libexec/xscreensaver first; as root the daemon runs in a
mount namespace where that folder holds the build tree's programs in place of an installed
package's. xscreensaver launches no hacks for root, so as root the daemon runs as the user nobody; where that
user cannot reach the build tree (a checkout under /root), it runs copies of the build tree's
programs from the test's own folder instead.

usage: xscreensaver_test.py BUILD-BIN-DIR BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no xscreensaver or no X server here).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import (REFRESH_HZ, SKIP, XVFB_SCREEN, Harness, check,  # noqa: E402
                              hand_to_unprivileged, reachable_bin_dir, run_in_x_server, unprivileged, wait_for)

HACK = "bumpxy"
SETUP = "bumpfx-screensaver"
HACKS = "/usr/libexec/xscreensaver"  # where xscreensaver looks first, and an installed package's hacks are
PROGRAMS = ["bumpxy", "bumpdiag", "bumpsoft", SETUP]
# A cycle of a few seconds: the daemon then ends the hack with SIGTERM while it still logs what
# became of it.
SETTINGS = """\
cycle: 0:00:05
lock: False
fade: False
unfade: False
splash: False
timeout: 0:30:00
"""


def list_place(settings, hack):
    """Where `hack` stands in the programs list of `settings`, counted from 1 as -select counts."""
    value = re.search(r"^programs:(.*)", settings.replace("\\\n", " "), re.MULTILINE).group(1)
    entries = [entry for entry in value.split("\\n") if entry.strip()]
    return next(place for place, entry in enumerate(entries, 1) if hack in entry.split())


def build_tree_hacks(bin_dir, scratch):
    """A command prefix that runs the daemon where HACKS shows the build tree's programs in place of
    an installed package's (a mount namespace: root only), every other entry as it is; [] elsewhere."""
    if os.getuid() != 0 or shutil.which("unshare") is None or not os.path.isdir(HACKS):
        return []
    original, hacks = os.path.join(scratch, "installed-hacks"), os.path.join(scratch, "hacks")
    os.mkdir(original)
    os.mkdir(hacks)
    for name in os.listdir(HACKS):
        os.symlink(os.path.join(original, name), os.path.join(hacks, name))
    for name in PROGRAMS[:3]:
        if os.path.lexists(os.path.join(hacks, name)):
            os.unlink(os.path.join(hacks, name))
        os.symlink(os.path.join(bin_dir, name), os.path.join(hacks, name))
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$1" "$2" && mount --bind "$3" "$1" && shift 3 && exec "$@"', "sh",
            HACKS, original, hacks]


class Daemon:
    """xscreensaver in its own HOME, as a user it will launch hacks for."""

    def __init__(self, server, bin_dir, home):
        self.server, self.home = server, home
        self.drop = unprivileged()
        hand_to_unprivileged(home)
        path = os.path.join(home, ".xscreensaver")
        with open(path, "w") as settings:
            settings.write(SETTINGS)
        hand_to_unprivileged(path)
        self.env = {"HOME": home, "DISPLAY": server.display, "LANG": "C.UTF-8",
                    "PATH": bin_dir + ":/usr/local/bin:/usr/bin:/bin"}  # none the daemon's user cannot read
        self.log = os.path.join(home, "xscreensaver.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(build_tree_hacks(bin_dir, os.path.dirname(home)) + self.drop +
                                            ["xscreensaver", "--no-splash", "--verbose"],
                                            env=self.env, cwd=home, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def command(self, *arguments):
        result = subprocess.run(self.drop + ["xscreensaver-command", *arguments], env=self.env,
                                capture_output=True, text=True, timeout=20)
        return result.returncode == 0, (result.stdout + result.stderr).strip()

    def set_up_hacks(self):
        """`bumpfx-screensaver add` as the daemon's user: its one line, and the list it leaves."""
        result = subprocess.run(self.drop + [SETUP, "add"], env=self.env, capture_output=True, text=True,
                                timeout=20)
        check(result.returncode == 0 and result.stderr == "",
              f"{SETUP} add: status {result.returncode}: {result.stdout}{result.stderr}")
        with open(os.path.join(self.home, ".xscreensaver"), encoding="latin-1") as settings:
            return result.stdout, settings.read()

    def log_text(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def close(self):
        if self.process.poll() is None:
            self.command("-exit")
            try:
                self.process.wait(3)
            except subprocess.TimeoutExpired:
                pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


def running_hacks(name, ancestor):
    """(pid, executable) of every process called `name` that `ancestor` started, directly or
    through its children: other tests on the machine may run programs of that name too."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() != name:
                    continue
            pid = int(entry)
            while pid > 1 and pid != ancestor:
                pid = parent_of(pid)
            if pid == ancestor:
                found.append((int(entry), os.path.realpath(f"/proc/{entry}/exe")))
        except (OSError, ValueError, IndexError):  # ended meanwhile
            continue
    return found


def kill_hacks(hacks):
    """SIGKILL to each (pid, executable) of `hacks` that still runs that executable."""
    for pid, executable in hacks:
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == executable:
                os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def screen_frame(harness, started):
    """The frame of the hack that the whole screen (the screensaver's window) shows, letterboxed."""
    width, height = (int(side) for side in XVFB_SCREEN.split("x")[:2])
    give_up = time.monotonic() + 5
    while True:
        shot = harness.screenshot()
        last = int((time.monotonic() - started) * REFRESH_HZ) + 5
        screen, bars = harness.picture(shot, (0, 0, width, height))
        if screen.count(0) < len(screen) or time.monotonic() > give_up:
            break
        time.sleep(0.2)
    check(bars.count(0) == len(bars), "the letterbox bars are not black")
    return harness.matching_frame(screen, last)


def ended(pid):
    """Whether process `pid` ends (or is left a zombie) within 5 s."""
    return wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                    open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z", 5)


def run(bin_dir, bumpshot, server, scratch):
    bin_dir = reachable_bin_dir(bin_dir, PROGRAMS, scratch)
    harness = Harness(os.path.join(bin_dir, HACK), bumpshot, server, scratch)
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    daemon = Daemon(server, bin_dir, home)
    try:
        # The daemon answers commands once it has started.
        ready = wait_for(lambda: daemon.process.poll() is None and daemon.command("-version")[0], 15, 0.2)
        check(ready, f"xscreensaver did not start:\n{daemon.log_text()}")
        said, settings = daemon.set_up_hacks()
        check("xscreensaver is running" in said, f"{SETUP} add did not see the running daemon: {said}")
        place = list_place(settings, HACK)
        print(f"ok   {SETUP} add lists {HACK} at place {place}, after the stock hacks")
        # The daemon reads the file again as it blanks the screen: nothing restarts it.
        activated = time.monotonic()
        with open(os.path.join(daemon.home, ".xscreensaver"), "a") as file:
            file.write(f"mode:\tone\nselected:\t{place - 1}\n")  # as xscreensaver-settings picks one
        ok, said = daemon.command("-activate")
        check(ok, f"xscreensaver-command -activate failed: {said}")
        hacks = wait_for(lambda: running_hacks(HACK, daemon.process.pid), 15, 0.1)
        check(hacks, f"xscreensaver started no {HACK} within 15 s:\n{daemon.log_text()}")
        pid, executable = hacks[0]
        built = os.path.realpath(harness.program_path)
        check(executable == built, f"xscreensaver ran {executable}, not the build tree's {built} "
                                   "(an installed bumpfx comes first on xscreensaver's PATH)")
        print(f"ok   xscreensaver runs {HACK} from the build tree (pid {pid})")

        frame = screen_frame(harness, activated)
        print(f"ok   the screen shows {HACK}'s frame {frame}")

        # Ending a hack at the cycle, the daemon logs "exited normally with SIGTERM" for one that
        # dies of that signal, and "exited abnormally" for an exit, even with status 0.
        end_line = f"child pid {pid} ({HACK}) exited"
        logged = wait_for(lambda: [line for line in daemon.log_text().splitlines() if end_line in line], 10, 0.2)
        check(logged, f"xscreensaver logged no end of {HACK} at its cycle:\n{daemon.log_text()}")
        check(logged[0].endswith(f"{end_line} normally with SIGTERM"), f"xscreensaver logged: {logged[0]}")
        print(f"ok   at the cycle, xscreensaver logs: {logged[0].split(': ', 3)[-1]}")

        ok, said = daemon.command("-deactivate")
        check(ok, f"xscreensaver-command -deactivate failed: {said}")
        check(ended(pid), f"{HACK} still runs 5 s after deactivation")
        print(f"ok   deactivation ends {HACK}")
        log = daemon.log_text()
        check(f"{HACK}:" not in log, f"{HACK} wrote to standard error:\n{log}")
    finally:
        left = running_hacks(HACK, daemon.process.pid)
        daemon.close()
        kill_hacks(left)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, bumpshot = os.path.realpath(sys.argv[1]), sys.argv[2]
    for tool in ("import", "convert"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (./dev installs it)", file=sys.stderr)
            return 1
    for tool in ("xscreensaver", "xscreensaver-command"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (./dev test installs the xscreensaver package)")
            return SKIP
    if unprivileged() is None:
        print("SKIP: running as root, and there is no user nobody (or no setpriv) for xscreensaver, "
              "which launches no hacks for root")
        return SKIP
    return run_in_x_server(f"xscreensaver runs {HACK}", "for xscreensaver",
                           lambda server, scratch: run(bin_dir, bumpshot, server, scratch), shared_scratch=True)

if __name__ == "__main__":
    sys.exit(main())
