#!/usr/bin/env python3
"""bumpxy run by Debian's xscreensaver itself, in a real X server (Xvfb).

The daemon starts in a temporary HOME whose ~/.xscreensaver names the hacks with the lines the
README gives users, and the build tree first on PATH. `xscreensaver-command -activate` blanks the
screen: the screen must show bumpxy's frames (as bumpshot draws them) from the build tree's
binary; at the end of its cycle the daemon must log the hack's end as normal; `xscreensaver-command
-deactivate` must end the hack.

xscreensaver launches no hacks for root, so as root the daemon runs as the user nobody; where that
user cannot reach the build tree (a checkout under /root), it runs copies of the build tree's
programs from the test's own folder instead.

usage: xscreensaver_test.py BUILD-BIN-DIR BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no xscreensaver or no X server here).
"""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import (REFRESH_HZ, SKIP, XVFB_SCREEN, Failure, Harness, XServer,  # noqa: E402
                              bound_the_run, check, wait_for)

HACK = "bumpxy"
# What a user adds to the programs list of ~/.xscreensaver (README, "As a screensaver").
PROGRAM_LINES = ["bumpxy -root", "bumpdiag -root", "bumpsoft -root"]
# A cycle of a few seconds: the daemon then ends the hack with SIGTERM while it still logs what
# became of it.
SETTINGS = """\
mode: one
cycle: 0:00:05
selected: 0
lock: False
fade: False
unfade: False
splash: False
timeout: 0:30:00
"""


def xscreensaver_file():
    """~/.xscreensaver with `selected: 0`, the first of our lines: bumpxy."""
    lines = "".join(f"  {line} \\n\\\n" for line in PROGRAM_LINES)
    return SETTINGS + "programs:\t\\\n" + lines.rstrip("\\\n") + "\n"


class Daemon:
    """xscreensaver in its own HOME, as a user it will launch hacks for."""

    def __init__(self, server, bin_dir, home):
        self.server, self.home = server, home
        self.drop = []
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(home, nobody.pw_uid, nobody.pw_gid)
            self.drop = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        path = os.path.join(home, ".xscreensaver")
        with open(path, "w") as settings:
            settings.write(xscreensaver_file())
        if self.drop:
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        self.env = {"HOME": home, "DISPLAY": server.display, "LANG": "C.UTF-8",
                    "PATH": bin_dir + ":/usr/local/bin:/usr/bin:/bin"}  # none the daemon's user cannot read
        self.log = os.path.join(home, "xscreensaver.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(self.drop + ["xscreensaver", "--no-splash", "--verbose"],
                                            env=self.env, cwd=home, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def command(self, *arguments):
        result = subprocess.run(self.drop + ["xscreensaver-command", *arguments], env=self.env,
                                capture_output=True, text=True, timeout=20)
        return result.returncode == 0, (result.stdout + result.stderr).strip()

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


def running_hacks(name, display):
    """(pid, executable) of every process called `name` on `display`: the window tests may run
    the same program on their own X servers meanwhile, and those are not ours to wait for or end."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() != name:
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                shown_on = [v[8:] for v in environ.read().split(b"\0") if v.startswith(b"DISPLAY=")]
            # the daemon may name the screen too (":5.0")
            if not any(v == display.encode() or v.startswith(display.encode() + b".") for v in shown_on):
                continue
            found.append((int(entry), os.path.realpath(f"/proc/{entry}/exe")))
        except OSError:
            continue
    return found


def reachable_bin_dir(bin_dir, scratch):
    """`bin_dir`, or a copy of its programs that the user nobody can run when it cannot run them there."""
    if os.getuid() != 0:
        return bin_dir
    nobody = pwd.getpwnam("nobody")
    probe = subprocess.run(["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups",
                            "test", "-x", os.path.join(bin_dir, HACK)], capture_output=True)
    if probe.returncode == 0:
        return bin_dir
    copies = os.path.join(scratch, "bin")
    os.mkdir(copies)
    for program in PROGRAM_LINES:
        name = program.split()[0]
        shutil.copy2(os.path.join(bin_dir, name), copies)
    print(f"note: the user nobody cannot reach {bin_dir}; xscreensaver runs copies from {copies}")
    return copies


def run(bin_dir, bumpshot, server, scratch):
    bin_dir = reachable_bin_dir(bin_dir, scratch)
    harness = Harness(os.path.join(bin_dir, HACK), bumpshot, server, scratch)
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    daemon = Daemon(server, bin_dir, home)
    before = {pid for pid, _ in running_hacks(HACK, server.display)}
    try:
        # The daemon answers commands once it has started.
        ready = wait_for(lambda: daemon.process.poll() is None and daemon.command("-version")[0], 15, 0.2)
        check(ready, f"xscreensaver did not start:\n{daemon.log_text()}")
        activated = time.monotonic()
        ok, said = daemon.command("-activate")
        check(ok, f"xscreensaver-command -activate failed: {said}")
        hacks = wait_for(lambda: [h for h in running_hacks(HACK, server.display) if h[0] not in before], 15, 0.1)
        check(hacks, f"xscreensaver started no {HACK} within 15 s:\n{daemon.log_text()}")
        pid, executable = hacks[0]
        built = os.path.realpath(harness.program_path)
        check(executable == built, f"xscreensaver ran {executable}, not the build tree's {built} "
                                   "(an installed bumpfx comes first on xscreensaver's PATH)")
        print(f"ok   xscreensaver runs {HACK} from the build tree (pid {pid})")

        # The screen is xscreensaver's window, 1600x1200 at the origin.
        width, height = (int(side) for side in XVFB_SCREEN.split("x")[:2])
        give_up = time.monotonic() + 5
        while True:
            shot = harness.screenshot()
            last = int((time.monotonic() - activated) * REFRESH_HZ) + 5
            screen, bars = harness.picture(shot, (0, 0, width, height))
            if screen.count(0) < len(screen) or time.monotonic() > give_up:
                break
            time.sleep(0.2)
        check(bars.count(0) == len(bars), "the letterbox bars are not black")
        frame = harness.matching_frame(screen, last)
        print(f"ok   the screen shows {HACK}'s frame {frame}")

        # Ending a hack at the cycle, the daemon logs "exited normally with SIGTERM" for one that
        # dies of that signal, and "exited abnormally" for an exit, even with status 0.
        ended = f"child pid {pid} ({HACK}) exited"
        logged = wait_for(lambda: [line for line in daemon.log_text().splitlines() if ended in line], 10, 0.2)
        check(logged, f"xscreensaver logged no end of {HACK} at its cycle:\n{daemon.log_text()}")
        check(logged[0].endswith(f"{ended} normally with SIGTERM"), f"xscreensaver logged: {logged[0]}")
        print(f"ok   at the cycle, xscreensaver logs: {logged[0].split(': ', 3)[-1]}")

        ok, said = daemon.command("-deactivate")
        check(ok, f"xscreensaver-command -deactivate failed: {said}")
        ended = wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
                         open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z", 5)
        check(ended, f"{HACK} still runs 5 s after deactivation")
        print(f"ok   deactivation ends {HACK}")
        log = daemon.log_text()
        check(f"{HACK}:" not in log, f"{HACK} wrote to standard error:\n{log}")
    finally:
        daemon.close()
        for pid, _ in running_hacks(HACK, server.display):
            if pid not in before:
                os.kill(pid, signal.SIGKILL)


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
    if os.getuid() == 0 and (shutil.which("setpriv") is None or not any(
            entry.pw_name == "nobody" for entry in pwd.getpwall())):
        print("SKIP: running as root, and there is no user nobody (or no setpriv) for xscreensaver, "
              "which launches no hacks for root")
        return SKIP
    if shutil.which("Xvfb") is None:
        print("SKIP: Xvfb is not installed, so there is no X server for xscreensaver")
        return SKIP
    try:
        server = XServer()
    except (RuntimeError, OSError) as error:
        print(f"SKIP: no X server for xscreensaver: {error}")
        return SKIP
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-xscreensaver-")
    os.chmod(scratch, 0o755)  # the daemon's user reaches its HOME inside
    try:
        run(bin_dir, bumpshot, server, scratch)
        print("1 passed, 0 failed")
        return 0
    except Failure as error:
        print(f"FAIL xscreensaver runs {HACK}: {error}")
        print("0 passed, 1 failed")
        return 1
    finally:
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
