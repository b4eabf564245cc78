#!/usr/bin/env python3
"""bumpxy run by xsecurelock's saver_xscreensaver, in a real X server (Xvfb).

xsecurelock's saver reads the programs list, mode and selected hack of ~/.xscreensaver and runs
that hack from XSECURELOCK_XSCREENSAVER_PATH with -root, in the window it names in
XSCREENSAVER_WINDOW. In a temporary HOME, `bumpfx-screensaver add` lists the hacks and the test
selects bumpxy; the hack folder holds links to the build tree's programs. The saver must list the
three hacks, run bumpxy in the window the test makes (its picture one of bumpshot's frames), and
SIGTERM to the saver's process group, as xsecurelock ends its savers, must end it.

usage: xsecurelock_test.py BUILD-BIN-DIR BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no xsecurelock, xrdb or X server here).
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hack_window_test import HackServer  # noqa: E402
from x_window_harness import SKIP, Harness, check, run_in_x_server, wait_for  # noqa: E402
from xscreensaver_test import ended, kill_hacks, list_place, running_hacks  # noqa: E402

SAVER = "/usr/libexec/xsecurelock/saver_xscreensaver"
HACK = "bumpxy"
PROGRAMS = ("bumpxy", "bumpdiag", "bumpsoft")


def run(bin_dir, bumpshot, server, scratch):
    hacks = os.path.join(scratch, "hacks")
    home = os.path.join(scratch, "home")
    os.mkdir(hacks)
    os.mkdir(home)
    for program in PROGRAMS:
        os.symlink(os.path.join(bin_dir, program), os.path.join(hacks, program))
    env = {"HOME": home, "DISPLAY": server.display, "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
           "XSECURELOCK_XSCREENSAVER_PATH": hacks}
    setup = subprocess.run([os.path.join(bin_dir, "bumpfx-screensaver"), "add"], env=env, capture_output=True,
                           text=True, timeout=20)
    check(setup.returncode == 0, f"bumpfx-screensaver add: {setup.stdout}{setup.stderr}")
    settings_path = os.path.join(home, ".xscreensaver")
    with open(settings_path, encoding="latin-1") as settings:
        place = list_place(settings.read(), HACK)
    with open(settings_path, "a", encoding="latin-1") as settings:
        settings.write(f"mode:\tone\nselected:\t{place - 1}\n")  # the saver counts from 0

    listed = subprocess.run([SAVER, "--list_savers"], env=env, capture_output=True, text=True, timeout=20)
    found = [line.split("\t", 1)[1] for line in listed.stdout.splitlines() if "\t" in line]
    for program in PROGRAMS:
        check(f"{hacks}/{program} -root" in found, f"saver_xscreensaver does not list {program}: {found}")
    print(f"ok   saver_xscreensaver lists {', '.join(PROGRAMS)} from the list bumpfx-screensaver wrote")

    harness = Harness(os.path.join(bin_dir, HACK), bumpshot, server, scratch)
    window = server.make_window(800, 600)
    saver = subprocess.Popen([SAVER], env={**env, "XSCREENSAVER_WINDOW": str(window)}, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    harness.children.append(saver)
    saver.started = time.monotonic()
    try:
        started = wait_for(lambda: running_hacks(HACK, saver.pid), 10, 0.05)
        check(started, f"saver_xscreensaver started no {HACK} within 10 s")
        pid, executable = started[0]
        check(executable == os.path.realpath(harness.program_path), f"the saver ran {executable}")
        time.sleep(0.5)  # its first frames drawn over the window's own background
        frame = harness.check_picture(saver, str(window), (800, 600))
        print(f"ok   saver_xscreensaver runs {HACK} in its window: frame {frame}")
        os.killpg(saver.pid, signal.SIGTERM)  # as xsecurelock ends its savers: the whole group
        check(ended(pid), f"{HACK} still runs 5 s after SIGTERM to the saver's process group")
        print(f"ok   SIGTERM to the saver's process group ends {HACK}")
    finally:
        left = running_hacks(HACK, saver.pid)
        harness.stop_all()
        kill_hacks(left)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, bumpshot = os.path.realpath(sys.argv[1]), sys.argv[2]
    for tool, package in ((SAVER, "xsecurelock"), ("xrdb", "x11-xserver-utils")):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (./dev test installs {package})")
            return SKIP
    return run_in_x_server(f"xsecurelock runs {HACK}", "for xsecurelock's saver",
                           lambda server, scratch: run(bin_dir, bumpshot, server, scratch), make_server=HackServer)

if __name__ == "__main__":
    sys.exit(main())
