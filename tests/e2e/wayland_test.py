#!/usr/bin/env python3
"""One effect program as a native Wayland client, under Debian's sway running headless.

sway runs with the headless backend and the pixman renderer (no GPU, no input devices, no
XWayland), as a user other than root, since sway refuses root; the program gets SDL_VIDEODRIVER=
wayland and no DISPLAY. Checks that a grim screenshot of the output equals bumpshot's picture of
one frame at the window's size (4:3, letterboxed in the window sway tiles to the whole output),
the CPU share (the program's own thread, and the whole process with the software OpenGL that
shows its window's pixels), the window's app id (its menu entry's name, where a compositor finds
its icon), and that Esc from a virtual keyboard (wtype) ends the program with status 0.

usage: wayland_test.py PROGRAM-BINARY BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no sway, grim or wtype here, or sway cannot start).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import (REFRESH_HZ, SKIP, Failure, Harness, bound_the_run, check, cpu_shares,  # noqa: E402
                              end_process_group, hand_to_unprivileged, reachable_bin_dir, read_ppm,
                              unprivileged, wait_for)

# Wider than 4:3, so the picture stands between black bars left and right.
OUTPUT_WIDTH, OUTPUT_HEIGHT = 1280, 800
SWAY_CONFIG = f"""\
output HEADLESS-1 resolution {OUTPUT_WIDTH}x{OUTPUT_HEIGHT}
default_border none
xwayland disable
"""
# A virtual keyboard kept the whole run, made before the window: SDL 2.26 crashes on a keyboard
# that a seat gains while its window is open (its keymap is read before it is set up). Its
# keystroke at the end never comes: the test ends it first.
KEYBOARD_HOLDER = ["wtype", "-s", "600000", "-k", "Shift_L"]
ESC_HELD_MS = 400


class Sway:
    """sway, headless, in a runtime folder of its own, as the user `unprivileged()` names."""

    def __init__(self, scratch):
        self.drop = unprivileged()
        self.runtime = os.path.join(scratch, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(scratch, "sway.conf")
        with open(config, "w") as file:
            file.write(SWAY_CONFIG)
        hand_to_unprivileged(self.runtime)
        self.env = {"HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime, "PATH": "/usr/local/bin:/usr/bin:/bin",
                    "LANG": "C.UTF-8", "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.log = os.path.join(scratch, "sway.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(self.drop + ["sway", "-c", config], env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        sockets = wait_for(lambda: self.process.poll() is None and self.sockets(), 10)
        if not sockets:
            self.close()
            raise RuntimeError(f"sway did not start: {self.log_text()[-2000:]}")
        self.env["WAYLAND_DISPLAY"] = sockets[0]
        self.env["SWAYSOCK"] = os.path.join(self.runtime, sockets[1])

    def sockets(self):
        names = os.listdir(self.runtime)
        display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        return (display[0], ipc[0]) if display and ipc else None

    def log_text(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def run(self, *command, timeout=20):
        return subprocess.run(self.drop + list(command), env=self.env, capture_output=True, timeout=timeout)

    def start(self, command, **env):
        return subprocess.Popen(self.drop + command, env={**self.env, **env}, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def message(self, kind):
        result = self.run("swaymsg", "-r", "-t", kind)
        check(result.returncode == 0, f"swaymsg -t {kind} failed: {result.stderr.decode(errors='replace')}")
        return json.loads(result.stdout)

    def node_of(self, pid):
        """The node of sway's tree for the window it shows for process `pid`, or None."""
        nodes = [self.message("get_tree")]
        while nodes:
            node = nodes.pop()
            if node.get("pid") == pid and node.get("visible"):
                return node
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def window_of(self, pid):
        """The rectangle of the window sway shows for process `pid`, or None."""
        node = self.node_of(pid)
        if node is None:
            return None
        rect = node["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def keyboards(self):
        return [i for i in self.message("get_inputs") if i.get("type") == "keyboard"]

    def screenshot(self):
        result = self.run("grim", "-t", "ppm", "-")
        check(result.returncode == 0, f"grim failed: {result.stderr.decode(errors='replace')}")
        return read_ppm(result.stdout)

    def close(self):
        end_process_group(self.process)


def rgb_of(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True,
                          timeout=60).stdout


def run(program, bumpshot, sway, scratch):
    harness = Harness(program, bumpshot, None, scratch)
    harness.children.append(sway.start(KEYBOARD_HOLDER))
    check(wait_for(sway.keyboards, 5), "wtype's virtual keyboard did not appear in sway's inputs")
    child = sway.start([program], SDL_VIDEODRIVER="wayland")
    child.started = time.monotonic()
    harness.children.append(child)
    try:
        check_the_run(harness, sway, child)
    finally:
        harness.stop_all()


def check_the_run(harness, sway, child):
    name, bumpshot, scratch = harness.name, harness.bumpshot, harness.scratch
    box = wait_for(lambda: child.poll() is None and sway.window_of(child.pid), 10)
    if child.poll() is not None:
        raise Failure(f"{name} ended with {child.returncode} before its window appeared: "
                      f"{child.stderr.read().decode(errors='replace').strip()}")
    check(box == (0, 0, OUTPUT_WIDTH, OUTPUT_HEIGHT), f"the window is {box}, not the whole output")
    # Wayland windows carry no icon of their own: the compositor takes it from the menu entry
    # named as the window's app id, NAME.desktop.
    app_id = sway.node_of(child.pid).get("app_id")
    check(app_id == name, f"the window's app id is {app_id!r}, not {name!r} as its menu entry {name}.desktop")
    print(f"ok   {name}: the window's app id names its menu entry, {name}.desktop")
    time.sleep(0.3)  # the first frames on their way to the screen

    width, height, data = sway.screenshot()
    last = int((time.monotonic() - child.started) * REFRESH_HZ) + 5
    check((width, height) == (OUTPUT_WIDTH, OUTPUT_HEIGHT), f"grim's picture is {width}x{height}")
    screen, bars = harness.picture((width, data), box)
    check(bars.count(0) == len(bars), "the letterbox bars are not black")
    frame = harness.matching_frame(screen, last)
    expected = os.path.join(scratch, "expected.png")
    subprocess.run([bumpshot, "--size", f"{width}x{height}", name, str(frame), expected], check=True, timeout=60)
    drawn = rgb_of(expected)
    differing = sum(1 for i in range(0, len(data), 3) if data[i:i + 3] != drawn[i:i + 3])
    check(differing == 0, f"the screenshot differs from bumpshot --size {width}x{height} {name} {frame} "
                          f"in {differing} pixels")
    print(f"ok   {name}: the screenshot equals bumpshot --size {width}x{height} {name} {frame}")

    own, whole = cpu_shares([(child.pid, child.pid), child.pid], 3.0)
    print(f"{name}: {own:.3f} of one core over 3 s under sway in its own thread, {whole:.3f} in all")
    # The software OpenGL's threads may take a core or more to show the pixels; the program's own
    # thread sleeps between frames, and one that spins reads close to 1.
    check(own < 0.5, f"{name} uses {own:.2f} of a core in its own thread: it does not sleep between frames")

    check(child.poll() is None, f"{name} ended before Esc (status {child.returncode})")
    harness.children.append(sway.start(["wtype", "-P", "Escape", "-s", str(ESC_HELD_MS), "-p", "Escape"]))
    code, out, err = harness.finish(child, 3)
    check(code == 0, f"Esc: exit code {code}, expected 0")
    check(out == b"" and err == b"", f"Esc: output {out!r} {err!r}")
    print(f"ok   {name}: Esc from the virtual keyboard ends it, status 0")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, bumpshot = sys.argv[1:]
    if shutil.which("convert") is None:
        print("FAIL: convert is not installed (./dev installs it)", file=sys.stderr)
        return 1
    for tool in ("sway", "swaymsg", "grim", "wtype"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (./dev test installs the sway, grim and wtype packages)")
            return SKIP
    if unprivileged() is None:
        print("SKIP: running as root, and there is no user nobody (or no setpriv) for sway, which refuses root")
        return SKIP
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-wayland-")
    os.chmod(scratch, 0o755)  # sway's user reaches its runtime folder inside
    try:
        name = os.path.basename(program)
        program = os.path.join(reachable_bin_dir(os.path.dirname(os.path.realpath(program)), [name], scratch), name)
        try:
            sway = Sway(scratch)
        except (RuntimeError, OSError) as error:
            print(f"SKIP: sway cannot run here: {error}")
            return SKIP
        try:
            run(program, bumpshot, sway, scratch)
        finally:
            sway.close()
        print("1 passed, 0 failed")
        return 0
    except Failure as error:
        print(f"FAIL {os.path.basename(program)} under sway: {error}")
        print("0 passed, 1 failed")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
