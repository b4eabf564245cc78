#!/usr/bin/env python3
"""bumpxy run by Debian's mate-screensaver from its theme file, in a real X server (Xvfb).

mate-screensaver lists the theme files of applications/screensavers/ in the XDG data folders, and
runs only hacks in folders it knows, /usr/libexec/xscreensaver among them. The test puts the build
tree's bumpxy.desktop theme in a data folder of its own (as test-bumpxy.desktop, so an installed
package's theme is not taken instead), naming /usr/libexec/xscreensaver/bumpxy as the package's
does, and runs mate-screensaver in a mount namespace where that folder holds a link to the build
tree's program. It picks the theme in mate-screensaver's settings (GSettings, in a keyfile of the
test's own HOME), starts mate-screensaver on a session bus of its own and blanks the screen: the
screen must show bumpxy's frames, and unblanking must end it.

usage: mate_screensaver_test.py PROGRAM-BINARY BUMPSHOT-BINARY THEME-FILE
Exit code 0 passed, 1 failed, 77 skipped (no mate-screensaver or no X server here).
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import SKIP, Harness, check, end_process_group, run_in_x_server, wait_for  # noqa: E402
from xscreensaver_test import ended, kill_hacks, running_hacks, screen_frame  # noqa: E402

TOOLS = ("mate-screensaver", "mate-screensaver-command", "dbus-daemon", "gsettings", "unshare", "import", "convert")
HACKS = "/usr/libexec/xscreensaver"


def theme_for(theme_file, name):
    """The theme file's text with the hack where the package installs it (the build tree's names
    its own prefix)."""
    with open(theme_file) as theme:
        lines = theme.read().splitlines()
    hack = next(line.split("=", 1)[1].split()[0] for line in lines if line.startswith("TryExec="))
    return "".join(line.replace(hack, f"{HACKS}/{name}") + "\n" for line in lines)


def in_hack_folder(folder, command):
    """`command` in a mount namespace where HACKS is `folder`; user namespaces stand in for root."""
    mapping = [] if os.getuid() == 0 else ["--map-root-user"]
    return (["unshare", "--mount", "--propagation", "private", *mapping, "sh", "-c",
             'mount --bind "$0" "$1" && shift && exec "$@"', folder, HACKS, *command])


def run(program, bumpshot, theme_file, server, scratch):
    name = os.path.basename(program)
    harness = Harness(program, bumpshot, server, scratch)
    data = os.path.join(scratch, "share")
    os.makedirs(os.path.join(data, "applications", "screensavers"))
    # A name of its own, so an installed package's theme of the same name is not picked instead.
    theme_name = f"test-{name}"
    with open(os.path.join(data, "applications", "screensavers", theme_name + ".desktop"), "w") as theme:
        theme.write(theme_for(theme_file, name))
    hacks = os.path.join(scratch, "hacks")
    os.mkdir(hacks)
    os.symlink(program, os.path.join(hacks, name))
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    env = {"HOME": home, "DISPLAY": server.display, "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
           "XDG_DATA_DIRS": f"{data}:/usr/local/share:/usr/share", "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_CURRENT_DESKTOP": "MATE", "GSETTINGS_BACKEND": "keyfile"}
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nosyslog"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    saver = None
    try:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        check(env["DBUS_SESSION_BUS_ADDRESS"], "dbus-daemon gave no address")
        for key, value in (("mode", "single"), ("themes", f"['screensavers-{theme_name}']"), ("lock-enabled", "false")):
            subprocess.run(["gsettings", "set", "org.mate.screensaver", key, value], env=env, check=True, timeout=20)
        log_path = os.path.join(scratch, "mate-screensaver.log")
        with open(log_path, "wb") as log:
            saver = subprocess.Popen(in_hack_folder(hacks, ["mate-screensaver", "--no-daemon", "--debug"]), env=env, stdout=log,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)

        def command(*arguments):
            return subprocess.run(["mate-screensaver-command", *arguments], env=env, capture_output=True,
                                  timeout=20).returncode == 0

        check(wait_for(lambda: saver.poll() is None and command("--query"), 15, 0.2), "mate-screensaver did not start")
        started = time.monotonic()
        check(command("--activate"), "mate-screensaver-command --activate failed")
        hacks = wait_for(lambda: running_hacks(name, saver.pid), 15, 0.1)
        with open(log_path, errors="replace") as log:
            check(hacks, f"mate-screensaver started no {name} within 15 s:\n{log.read()[-3000:]}")
        pid, executable = hacks[0]
        check(executable == os.path.realpath(program), f"mate-screensaver ran {executable}")
        print(f"ok   mate-screensaver runs {name} from its theme file (pid {pid})")
        print(f"ok   the screen shows {name}'s frame {screen_frame(harness, started)}")
        check(command("--deactivate"), "mate-screensaver-command --deactivate failed")
        check(ended(pid), f"{name} still runs 5 s after the screen was unblanked")
        print(f"ok   unblanking ends {name}")
    finally:
        left = running_hacks(name, saver.pid) if saver is not None else []
        for process in (saver, bus):
            if process is not None:
                end_process_group(process)
        kill_hacks(left)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, bumpshot, theme_file = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
    for tool in TOOLS:
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (./dev test installs mate-screensaver and its tools)")
            return SKIP
    probe = subprocess.run(in_hack_folder(tempfile.gettempdir(), ["true"]), capture_output=True, text=True)
    if not os.path.isdir(HACKS) or probe.returncode != 0:
        print(f"SKIP: {HACKS} cannot be replaced in a mount namespace here: {probe.stderr.strip()}")
        return SKIP
    return run_in_x_server(f"mate-screensaver runs {os.path.basename(program)}", "for mate-screensaver",
                           lambda server, scratch: run(program, bumpshot, theme_file, server, scratch))

if __name__ == "__main__":
    sys.exit(main())
