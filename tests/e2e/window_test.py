#!/usr/bin/env python3
"""One effect program in a real X server (Xvfb), the way a person meets it.

Real key presses go in through xdotool, real screenshots come out through ImageMagick's import,
and the pictures are compared with the frames bumpshot draws off-screen. Checks the title and the
4:3 picture, the colours, the keys that must not stop the program, Esc, the close request,
SIGTERM and SIGINT (caught from the start, an inherited ignored one left ignored), the failures at
start, displays of other depths, a 500 MB address-space limit, and that the program sleeps between
frames.

usage: window_test.py PROGRAM-BINARY BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no X server can be started here).
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import (ORDINARY_KEYS, SKIP, Failure, Harness, XServer,  # noqa: E402
                              bound_the_run, check, run_cases, tools_installed, wait_for)

# Displays whose pixels are not four 8-bit channels (16 bits as many VNC sessions are, 10-bit
# channels, an 8-bit palette), how far each 8-bit channel of their screenshots may be from
# bumpshot's frames, and whether the screenshot is of the window alone: on the palette display the
# window has a colormap of its own, which a screenshot of the root would not apply.
OTHER_DEPTHS = [("1600x1200x16", 8, False), ("1600x1200x30", 2, False), ("1600x1200x8", 2, True)]
ADDRESS_SPACE_LIMIT = 500_000 * 1024  # `ulimit -v 500000`


class WindowHarness(Harness):
    """The harness with the cases of a program in a window of its own."""

    def no_display(self):
        dead_display = ":" + str(int(self.server.display[1:]) + 50)
        for display, reason in ((None, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
                                (dead_display, f"the display cannot be opened (DISPLAY={dead_display}, "
                                               f"WAYLAND_DISPLAY=unset)")):
            code, out, err = self.finish(self.start(self.environment(DISPLAY=display)), 10)
            check(code == 1, f"DISPLAY={display}: exit code {code}, expected 1")
            check(out == b"", f"DISPLAY={display}: standard output {out!r}")
            expected = f"{self.name}: cannot open a window: {reason}\n".encode()
            check(err == expected, f"DISPLAY={display}: standard error {err!r}, expected {expected!r}")

    def keys_cpu_and_esc(self):
        child = self.start()
        window = self.wait_for_window(child)
        first = self.check_picture(child, window, (1280, 960))
        self.focus(window)
        for key in ORDINARY_KEYS:
            self.xdotool("key", key)
        time.sleep(0.3)
        check(child.poll() is None, f"{self.name} stopped after ordinary keys (exit {child.returncode})")
        cpu = self.cpu_share(child, 3.0)
        print(f"{self.name}: {cpu:.3f} of one core over 3 s while running")
        # Sleeping between frames it reads 0.03 to 0.25; a program that spins reads close to 1.
        check(cpu < 0.5, f"{self.name} uses {cpu:.2f} of a core: it does not sleep between frames")
        second = self.check_picture(child, window, (1280, 960))
        check(second > first, f"the picture did not move on (frame {first}, then {second})")
        self.xdotool("keydown", "Escape")
        pressed = time.monotonic()
        code, out, err = self.finish(child, 2)
        print(f"{self.name}: ended {1000 * (time.monotonic() - pressed):.0f} ms after Esc went down")
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"Esc: output {out!r} {err!r}")

    def resized_then_closed(self):
        child = self.start()
        window = self.wait_for_window(child)
        self.xdotool("windowsize", "--sync", window, "1400", "900")
        check(wait_for(lambda: self.geometry(window)[2:] == (1400, 900), 5), "the window did not resize")
        time.sleep(0.2)  # a few frames at the new size
        self.check_picture(child, window, (1400, 900))
        self.server.ask_to_close(window)
        code, out, err = self.finish(child, 2)
        check(code == 0, f"close request: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"close request: output {out!r} {err!r}")

    def screenshot_keys(self):
        """F12 and Print Screen save the frame on screen; bumpshot draws the same bytes."""
        pictures = os.path.join(self.scratch, "pictures")
        os.makedirs(pictures, exist_ok=True)
        child = self.start(self.environment(XDG_PICTURES_DIR=pictures))
        window = self.wait_for_window(child)
        self.focus(window)
        saved = []
        # A picture being written has a hidden name until it is complete.
        finished = lambda: sorted(name for name in os.listdir(pictures) if not name.startswith("."))
        for key in ("F12", "Print"):
            self.xdotool("key", key)
            check(wait_for(lambda: len(finished()) == len(saved) + 1, 5),
                  f"{key}: no new picture in the pictures folder within 5 s: {os.listdir(pictures)}")
            saved = finished()
        check(child.poll() is None, f"{self.name} stopped after the screenshot keys")
        self.xdotool("keydown", "Escape")
        code, out, err = self.finish(child, 2)
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc after screenshots: exit code {code}, expected 0")
        names = [name for name in saved if re.fullmatch(re.escape(self.name) + r"-\d+\.png", name)]
        check(len(names) == 2, f"expected two pictures named {self.name}-FRAME.png, found {saved}")
        expected_err = "".join(f"{self.name}: saved {os.path.join(pictures, name)}\n"
                               for name in sorted(names, key=lambda n: int(n[len(self.name) + 1:-4])))
        check(err.decode() == expected_err, f"standard error {err!r}, expected {expected_err!r}")
        for name in names:
            frame = name[len(self.name) + 1:-4]
            drawn = os.path.join(self.scratch, "drawn.png")
            subprocess.run([self.bumpshot, self.name, frame, drawn], check=True, timeout=60)
            with open(drawn, "rb") as a, open(os.path.join(pictures, name), "rb") as b:
                check(a.read() == b.read(), f"{name} differs from bumpshot's frame {frame}")

    def signalled(self, number):
        child = self.start()
        self.wait_for_window(child)
        child.send_signal(number)
        code, out, err = self.finish(child, 2)
        check(code == 0, f"{signal.Signals(number).name}: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"{signal.Signals(number).name}: output {out!r} {err!r}")

    @staticmethod
    def caught_signals(child):
        with open(f"/proc/{child.pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16)
        return 0

    def signalled_at_start(self):
        """SIGTERM as soon as the program catches it, which is before it opens its window: the
        effect still ends as Esc ends it."""
        self.server.windows_created()
        child = self.start()
        term = 1 << (signal.SIGTERM - 1)
        caught = wait_for(lambda: child.poll() is None and self.caught_signals(child) & term, 5, step=0.001)
        check(caught, "SIGTERM is not caught within 5 s of the start")
        check(self.server.windows_created() == 0, "SIGTERM was caught only after the window was created")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 5)
        check(code == 0, f"early SIGTERM: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"early SIGTERM: output {out!r} {err!r}")

    def ignored_signal_stays_ignored(self):
        """A shell without job control starts background programs with SIGINT ignored; the
        program keeps it so, and still ends on SIGTERM."""
        child = self.start(preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        self.wait_for_window(child)
        check(not self.caught_signals(child) & (1 << (signal.SIGINT - 1)), "the ignored SIGINT is caught")
        child.send_signal(signal.SIGINT)
        time.sleep(0.3)
        check(child.poll() is None, f"an ignored SIGINT ended {self.name} (exit {child.returncode})")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 2)
        check(code == 0, f"SIGTERM after an ignored SIGINT: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"SIGTERM after an ignored SIGINT: output {out!r} {err!r}")

    def picture_then_esc(self, child, tolerance=0, window_shot=False):
        window = self.wait_for_window(child)
        self.check_picture(child, window, (1280, 960), tolerance, window_shot)
        self.focus(window)
        self.xdotool("keydown", "Escape")
        code, out, err = self.finish(child, 2)
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"Esc: output {out!r} {err!r}")

    def address_space_limited(self):
        """`ulimit -v 500000`: the window and its picture need a small part of it."""
        limit = (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT)
        self.picture_then_esc(self.start(preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, limit)))

    def other_depths(self):
        """The picture on displays whose pixels are not four 8-bit channels, each its own Xvfb."""
        ours = self.server
        for screen, tolerance, window_shot in OTHER_DEPTHS:
            self.server = XServer(screen)
            try:
                self.picture_then_esc(self.start(), tolerance, window_shot)
            except Failure as failure:
                raise Failure(f"{screen}: {failure}")
            finally:
                self.stop_all()
                self.server.close()
                self.server = ours


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, bumpshot = sys.argv[1:]
    if not tools_installed():
        return 1
    if shutil.which("Xvfb") is None:
        print("SKIP: Xvfb is not installed, so there is no X server to test the window in")
        return SKIP
    try:
        server = XServer()
    except (RuntimeError, OSError) as error:
        print(f"SKIP: no X server to test the window in: {error}")
        return SKIP
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-e2e-")
    harness = WindowHarness(program, bumpshot, server, scratch)
    cases = [("87=N: no window, exit 255", harness.coprocessor_absent),
             ("no display: one line, exit 1", harness.no_display),
             ("picture, ordinary keys, CPU, Esc", harness.keys_cpu_and_esc),
             ("resized picture, close request", harness.resized_then_closed),
             ("screenshot keys: exact PNG of the frame on screen", harness.screenshot_keys),
             ("SIGTERM", lambda: harness.signalled(signal.SIGTERM)),
             ("SIGINT", lambda: harness.signalled(signal.SIGINT)),
             ("SIGTERM before the window", harness.signalled_at_start),
             ("inherited ignored SIGINT stays ignored", harness.ignored_signal_stays_ignored),
             ("address space limited to 500 MB", harness.address_space_limited),
             ("displays of depth 16, 30 and 8", harness.other_depths)]
    return run_cases(harness, cases, server, scratch)


if __name__ == "__main__":
    sys.exit(main())
