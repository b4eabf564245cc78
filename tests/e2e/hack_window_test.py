#!/usr/bin/env python3
"""One effect program as a screensaver hack, in a real X server (Xvfb).

The test makes the window itself, as a screensaver does, and hands it to the program in
XSCREENSAVER_WINDOW (with -root on the command line, as the screensaver passes it) or with
-window-id. Checks that the picture in that window equals one of bumpshot's frames at two sizes,
that the program opens no window of its own and leaves the window's attributes, properties and
cursor as they were and asks for none of its input events, its CPU share at 1600x1200, that SIGTERM
ends it by that signal and the window's destruction with status 0, that a value naming no window
gives one line and status 1; -window-id in both forms, -root on the root window, --help and
--version without a display; the window destroyed at random moments of the start, the X server
killed, a 32767x32766 window and an 8-bit PseudoColor display.

usage: hack_window_test.py PROGRAM-BINARY BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no X server can be started here).
"""

import ctypes
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import (REFRESH_HZ, SKIP, XVFB_SCREEN, Failure, Harness, XServer,  # noqa: E402
                              bound_the_run, check, run_cases, tools_installed)

VARIABLE = "XSCREENSAVER_WINDOW"
# The events a hack must leave to the screensaver: keys, buttons, pointer motion, crossing and
# focus (a second client asking for button presses on the window is refused outright).
INPUT_EVENTS = (0x3 | 0xC | 0x30 | 0x1FC0 | 0x200000)
# A hack ends by the SIGTERM it is sent, after a tidy end: xscreensaver logs that as "exited
# normally with SIGTERM", and an exit with status 0 as "exited abnormally with status 0".
ENDED_BY_SIGTERM = -signal.SIGTERM
CROSSHAIR_CURSOR = 34  # XC_crosshair in the cursor font: a cursor the program has no reason to pick


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class HackServer(XServer):
    """The X server plus what a screensaver does to its windows: make, size, destroy, inspect."""

    def __init__(self, screen=XVFB_SCREEN):
        super().__init__(screen)
        x = self.xlib
        ulong, void, uint, int_ = ctypes.c_ulong, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int
        x.XCreateSimpleWindow.restype = ulong
        x.XCreateSimpleWindow.argtypes = [void, ulong, int_, int_, uint, uint, uint, ulong, ulong]
        x.XCreateWindow.restype = ulong
        x.XCreateWindow.argtypes = [void, ulong, int_, int_, uint, uint, uint, int_, uint, void, ulong, void]
        x.XCreatePixmap.restype = ulong
        x.XCreatePixmap.argtypes = [void, ulong, uint, uint, uint]
        x.XFreePixmap.argtypes = [void, ulong]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x, name).argtypes = [void, ulong]
        x.XResizeWindow.argtypes = [void, ulong, uint, uint]
        x.XStoreName.argtypes = [void, ulong, ctypes.c_char_p]
        x.XCreateFontCursor.restype = ulong
        x.XCreateFontCursor.argtypes = [void, uint]
        x.XDefineCursor.argtypes = [void, ulong, ulong]
        x.XWarpPointer.argtypes = [void, ulong, ulong, int_, int_, uint, uint, int_, int_]
        x.XGetWindowAttributes.argtypes = [void, ulong, ctypes.POINTER(XWindowAttributes)]
        x.XListProperties.restype = ctypes.POINTER(ulong)
        x.XListProperties.argtypes = [void, ulong, ctypes.POINTER(int_)]
        x.XGetAtomName.restype = ctypes.c_void_p
        x.XGetAtomName.argtypes = [void, ulong]
        x.XGetWindowProperty.argtypes = [void, ulong, ulong, ctypes.c_long, ctypes.c_long, int_, ulong,
                                         ctypes.POINTER(ulong), ctypes.POINTER(int_), ctypes.POINTER(ulong),
                                         ctypes.POINTER(ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [void]
        self.xfixes = ctypes.CDLL("libXfixes.so.3")
        self.xfixes.XFixesQueryVersion.argtypes = [void, ctypes.POINTER(int_), ctypes.POINTER(int_)]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [void]
        major, minor = int_(6), int_(0)
        if not self.xfixes.XFixesQueryVersion(self.connection, ctypes.byref(major), ctypes.byref(minor)):
            self.close()
            raise Failure("the X server has no XFixes, so the cursor cannot be read")

    def make_window(self, width, height, x=50, y=50):
        """A mapped top-level window with a title and a cursor of its own, as a screensaver makes."""
        window = self.xlib.XCreateSimpleWindow(self.connection, self.xlib.XDefaultRootWindow(self.connection),
                                               x, y, width, height, 0, 0, 0x203040)
        self.xlib.XStoreName(self.connection, window, b"screensaver test window")
        cursor = self.xlib.XCreateFontCursor(self.connection, CROSSHAIR_CURSOR)
        self.xlib.XDefineCursor(self.connection, window, cursor)
        self.xlib.XMapWindow(self.connection, window)
        self.xlib.XWarpPointer(self.connection, 0, window, 0, 0, 0, 0, 10, 10)
        self.xlib.XSync(self.connection, 0)
        return window

    def resize(self, window, width, height):
        self.xlib.XResizeWindow(self.connection, window, width, height)
        self.xlib.XSync(self.connection, 0)

    def destroy(self, window):
        self.xlib.XDestroyWindow(self.connection, window)
        self.xlib.XSync(self.connection, 0)

    def dead_window_id(self):
        window = self.make_window(64, 48)
        self.destroy(window)
        return window

    def input_only_window(self):
        """A window that takes input but has no pixels; freed with the connection."""
        root = self.xlib.XDefaultRootWindow(self.connection)
        window = self.xlib.XCreateWindow(self.connection, root, 0, 0, 64, 48, 0, 0, 2, None, 0, None)  # InputOnly
        self.xlib.XSync(self.connection, 0)
        return window

    def pixmap_id(self):
        """A drawable that is no window; left to the server, which frees it with the connection."""
        root = self.xlib.XDefaultRootWindow(self.connection)
        pixmap = self.xlib.XCreatePixmap(self.connection, root, 8, 8, 24)
        self.xlib.XSync(self.connection, 0)
        return pixmap

    def attributes(self, window):
        attributes = XWindowAttributes()
        check(self.xlib.XGetWindowAttributes(self.connection, window, ctypes.byref(attributes)),
              "XGetWindowAttributes failed")
        return attributes

    def state(self, window):
        """What a hack must not change: the window's attributes and every property with its value."""
        a = self.attributes(window)
        fields = {name: getattr(a, name) for name, _ in XWindowAttributes._fields_
                  if name not in ("all_event_masks", "your_event_mask", "visual", "screen")}
        count = ctypes.c_int()
        atoms = self.xlib.XListProperties(self.connection, window, ctypes.byref(count))
        properties = {}
        for i in range(count.value):
            name_pointer = self.xlib.XGetAtomName(self.connection, atoms[i])
            name = ctypes.string_at(name_pointer).decode()
            self.xlib.XFree(name_pointer)
            kind, form, items, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            self.xlib.XGetWindowProperty(self.connection, window, atoms[i], 0, 1 << 16, 0, 0, ctypes.byref(kind),
                                         ctypes.byref(form), ctypes.byref(items), ctypes.byref(after),
                                         ctypes.byref(data))
            size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}.get(form.value, 0)
            properties[name] = (kind.value, form.value, ctypes.string_at(data, items.value * size) if data else b"")
            if data:
                self.xlib.XFree(data)
        if atoms:
            self.xlib.XFree(atoms)
        return fields, properties

    def cursor_shown(self):
        image = self.xfixes.XFixesGetCursorImage(self.connection)
        check(image, "XFixesGetCursorImage failed")
        c = image.contents
        pixels = bytes(ctypes.string_at(c.pixels, c.width * c.height * ctypes.sizeof(ctypes.c_ulong)))
        shown = (c.width, c.height, c.xhot, c.yhot, pixels)
        self.xlib.XFree(image)
        return shown


class HackHarness(Harness):
    def start_in(self, window_text, arguments=("-root",), **environment):
        """The program as the screensaver starts it: the window in the variable, -root as argument."""
        changes = {VARIABLE: window_text, **environment}
        child = subprocess.Popen([self.program_path, *arguments], env=self.environment(**changes),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True)
        child.started = time.monotonic()
        self.children.append(child)
        return child

    def wait_for_start(self, child):
        """Half a second of running: the window shows frames by then (check_picture waits for a
        lit one), and a program that failed has ended."""
        time.sleep(max(0.0, child.started + 0.5 - time.monotonic()))
        if child.poll() is not None:
            raise Failure(f"{self.name} ended (exit {child.returncode}): "
                          f"{child.stderr.read().decode(errors='replace').strip()}")

    # ---- the cases ----

    def picture_follows_the_window(self):
        server = self.server
        window = server.make_window(800, 600)
        before = server.state(window)
        cursor = server.cursor_shown()
        server.windows_created()
        child = self.start_in(hex(window))
        self.wait_for_start(child)
        first = self.check_picture(child, str(window), (800, 600))
        server.resize(window, 1000, 500)  # wider than 4:3: bars left and right
        time.sleep(0.3)  # a few frames at the new size
        second = self.check_picture(child, str(window), (1000, 500))
        check(second > first, f"the picture did not move on (frame {first}, then {second})")
        check(child.poll() is None, f"{self.name} ended (exit {child.returncode})")
        check(server.windows_created() == 0, f"{self.name} opened a window of its own")
        after = server.state(window)
        before[0].update(width=1000, height=500)  # the one change, the test's own
        check(after[0] == before[0], f"the window's attributes changed: {before[0]} -> {after[0]}")
        check(after[1] == before[1], f"the window's properties changed: {sorted(before[1])} -> {sorted(after[1])}")
        check(server.cursor_shown() == cursor, "the cursor over the window changed")
        selected = server.attributes(window).all_event_masks
        check(selected & INPUT_EVENTS == 0, f"{self.name} asks for the window's input events ({selected:#x})")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 2)
        check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"SIGTERM: exit {code}, output {out!r} {err!r}")

    def cpu_at_full_screen(self):
        window = self.server.make_window(1600, 1200, 0, 0)
        child = self.start_in(str(window))
        self.wait_for_start(child)
        self.check_picture(child, str(window), (1600, 1200))
        cpu = self.cpu_share(child, 3.0)
        print(f"{self.name}: {cpu:.3f} of one core over 3 s as a hack in a 1600x1200 window")
        # Sleeping between frames it reads well under half a core; a program that spins reads 1.
        check(cpu < 0.9, f"{self.name} uses {cpu:.2f} of a core: it does not sleep between frames")
        self.server.destroy(window)

    def sigterm(self):
        window = self.server.make_window(640, 480)
        child = self.start_in(str(window))  # decimal, as some screensavers write it
        self.wait_for_start(child)
        child.send_signal(signal.SIGTERM)
        sent = time.monotonic()
        code, out, err = self.finish(child, 2)
        print(f"{self.name}: ended {1000 * (time.monotonic() - sent):.0f} ms after SIGTERM")
        check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"SIGTERM: exit {code}, output {out!r} {err!r}")
        self.server.destroy(window)

    def window_destroyed(self):
        window = self.server.make_window(640, 480)
        child = self.start_in(hex(window))
        self.wait_for_start(child)
        self.server.destroy(window)
        destroyed = time.monotonic()
        code, out, err = self.finish(child, 2)
        print(f"{self.name}: ended {1000 * (time.monotonic() - destroyed):.0f} ms after its window went")
        check((code, out, err) == (0, b"", b""), f"window destroyed: exit {code}, output {out!r} {err!r}")

    def names_no_window(self):
        dead = self.server.dead_window_id()
        not_an_id = "is not a window id (decimal, or hexadecimal after 0x)"
        no_window = "names no window on this display"
        # (the variable's value or None, the arguments, how the line names the window, the reason)
        cases = [("", (), f'{VARIABLE}=""', not_an_id), ("garbage", (), f'{VARIABLE}="garbage"', not_an_id),
                 ("0", (), f'{VARIABLE}="0"', not_an_id), ("0x12g", (), f'{VARIABLE}="0x12g"', not_an_id),
                 ("-1", (), f'{VARIABLE}="-1"', not_an_id),
                 # Control characters come back escaped, so the message stays one line.
                 ("2097152\nabc", (), f'{VARIABLE}="2097152\\nabc"', not_an_id),
                 ("1\x1b[2J", (), f'{VARIABLE}="1\\x1b[2J"', not_an_id),
                 (hex(dead), (), f'{VARIABLE}="{hex(dead)}"', no_window),
                 (str(self.server.pixmap_id()), (), None, no_window),
                 (None, ("-window-id", "x1"), '-window-id "x1"', not_an_id),
                 (None, ("-window-id", str(dead)), f'-window-id "{dead}"', no_window),
                 # The switch names the window even where the variable names another.
                 ("garbage", ("-window-id", hex(dead)), f'-window-id "{hex(dead)}"', no_window),
                 (None, ("-root", "-window-id"), "-window-id needs a window id", "(decimal, or hexadecimal after 0x)"),
                 (str(self.server.input_only_window()), (), None,
                  "names an input-only window, which has no pixels to draw in")]
        self.server.windows_created()
        for text, arguments, named, reason in cases:
            code, out, err = self.finish(self.start_in(text, arguments), 10)
            named = named or f'{VARIABLE}="{text}"'
            expected = f"{self.name}: cannot open a window: {named} {reason}\n".encode()
            case = f"{VARIABLE}={text!r} {' '.join(arguments)}"
            check(code == 1, f"{case}: exit code {code}, expected 1")
            check(out == b"" and err == expected, f"{case}: output {out!r}, {err!r}; expected {expected!r}")
        check(self.server.windows_created() == 0, "a window was created for a variable naming none")

    def window_id_switch(self):
        """-window-id in decimal and in hexadecimal draws into that window, as the variable does."""
        for form in (str, hex):
            window = self.server.make_window(640, 480)
            child = self.start_in(None, ("-window-id", form(window)))
            self.wait_for_start(child)
            self.check_picture(child, str(window), (640, 480))
            check(self.server.windows_created() == 1, f"{self.name} opened a window of its own")
            child.send_signal(signal.SIGTERM)
            code, out, err = self.finish(child, 2)
            check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"-window-id {form(window)}: SIGTERM: exit {code}, "
                                                     f"output {out!r} {err!r}")
            self.server.destroy(window)

    def in_own_server(self, case, screen=XVFB_SCREEN):
        """Runs `case` in an X server of its own, which ends with it."""
        ours = self.server
        self.server = HackServer(screen)
        try:
            case()
        finally:
            self.stop_all()
            self.server.close()
            self.server = ours

    def root_window(self):
        """-root without the variable draws on the root window: the whole screen is the picture
        (an X server of its own, so that no window of another case covers the root)."""
        self.server.windows_created()
        child = self.start_in(None)
        self.wait_for_start(child)
        width, height = (int(side) for side in XVFB_SCREEN.split("x")[:2])
        give_up = time.monotonic() + 3
        while True:
            shot = self.screenshot()
            last = int((time.monotonic() - child.started) * REFRESH_HZ) + 5
            screen, bars = self.picture(shot, (0, 0, width, height))
            if screen.count(0) < len(screen) or time.monotonic() > give_up:
                break
        check(bars.count(0) == len(bars), "the letterbox bars are not black")
        self.matching_frame(screen, last)
        check(self.server.windows_created() == 0, f"{self.name} -root opened a window of its own")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 2)
        check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"-root: SIGTERM: exit {code}, output {out!r} {err!r}")

    def slower_speed(self):
        """--speed 0.25 shows the same frames at a quarter of the rate (on the root window, in a
        server of its own); a --speed that is no speed ends before any window with one line, exit 1."""
        self.server.windows_created()
        child = self.start_in(None, ("-root", "--speed", "0.25"))
        self.wait_for_start(child)
        time.sleep(1.5)
        width, height = (int(side) for side in XVFB_SCREEN.split("x")[:2])
        shot = self.screenshot()
        elapsed = time.monotonic() - child.started
        screen, _ = self.picture(shot, (0, 0, width, height))
        frame = self.matching_frame(screen, int(elapsed * REFRESH_HZ / 4) + 5)
        check(frame >= int(REFRESH_HZ / 4), f"--speed 0.25: frame {frame} after {elapsed:.1f} s")
        child.send_signal(signal.SIGTERM)
        self.finish(child, 2)
        for text in ("2", "0", "half", ""):
            refused = self.start_in(None, ("--speed", text) if text else ("--speed",))
            code, out, err = self.finish(refused, 5)
            said = (f'{self.name}: --speed takes a number above 0 and at most 1 (0.5 is half the rate), '
                    f'not "{text}"\n').encode()
            check((code, out, err) == (1, b"", said), f"--speed {text!r}: exit {code}, output {out!r} {err!r}")
        check(self.server.windows_created() == 0, "a refused --speed opened a window")

    def help_and_version(self):
        """--help and --version answer on standard output, exit 0 and open nothing, even without a
        display; what they print goes nowhere else."""
        self.server.windows_created()
        for arguments, starts in ((["--help"], f"usage: {self.name} [-root] [-window-id ID] [--speed S]\n"),
                                  (["-root", "--version", "--help"], f"{self.name} "),
                                  (["-help"], "usage: ")):
            for display in (None, self.server.display):
                child = subprocess.Popen([self.program_path, *arguments], env=self.environment(DISPLAY=display),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.children.append(child)
                code, out, err = self.finish(child, 5)
                case = f"{' '.join(arguments)} with DISPLAY={display}"
                check((code, err) == (0, b""), f"{case}: exit {code}, standard error {err!r}")
                check(out.decode().startswith(starts), f"{case}: standard output {out!r}")
                if "--version" in arguments:
                    check(re.fullmatch(re.escape(self.name) + r" \d+\.\d+\.\d+\n", out.decode()),
                          f"{case}: version {out!r}")
                else:
                    for part in ("Esc", "F11", "F12", "-window-id", "exit codes", "255"):
                        check(part in out.decode(), f"{case}: the usage does not mention {part}")
        # A name given by exec -a is printed escaped: no terminal sequence, one line.
        for arguments in (["--help"], ["--version"]):
            child = subprocess.Popen(["bump\x1b[31mxy\nname", *arguments], executable=self.program_path,
                                     env=self.environment(DISPLAY=None), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.children.append(child)
            code, out, err = self.finish(child, 5)
            check((code, err) == (0, b"") and b"\x1b" not in out and "bump\\x1b[31mxy\\nname" in out.decode(),
                  f"{arguments[0]} as exec -a names it: exit {code}, output {out[:80]!r}, standard error {err!r}")
        check(self.server.windows_created() == 0, "--help or --version created a window")

    def destroyed_during_start(self):
        """The window destroyed a few milliseconds after the start, a few dozen times at random
        moments: each run ends with 0 and nothing said, or with 1 and the one line for a window
        that was gone before the program looked; never with Xlib's text."""
        rng = random.Random(25)
        outcomes = {}
        for run in range(30):
            window = self.server.make_window(320, 240)
            child = self.start_in(str(window), ())
            time.sleep(max(0.0, child.started + rng.uniform(0.005, 0.06) - time.monotonic()))
            self.server.destroy(window)
            code, out, err = self.finish(child, 5)
            gone_first = f'{self.name}: cannot open a window: {VARIABLE}="{window}" names no window on this display\n'
            check((code, out, err) in ((0, b"", b""), (1, b"", gone_first.encode())),
                  f"run {run}: exit {code}, output {out!r} {err!r}")
            outcomes[code] = outcomes.get(code, 0) + 1
        print(f"{self.name}: window destroyed during start: {outcomes.get(0, 0)} runs ended 0, "
              f"{outcomes.get(1, 0)} ended 1 (gone before the first look)")

    def huge_window(self):
        """A window of 32767x32766 (more than 2^31 bytes of pixels), placed so that its centre is
        the screen's: the picture there, drawn by the processor (one thread: no renderer), and
        SIGTERM still ends it as it should."""
        width, height = (int(side) for side in XVFB_SCREEN.split("x")[:2])
        side_x, side_y = 32767, 32766
        window = self.server.make_window(side_x, side_y, width // 2 - side_x // 2, height // 2 - side_y // 2)
        child = self.start_in(str(window))
        self.wait_for_start(child)
        # The picture goes out as one large image, which a screenshot may catch half drawn: up to
        # five screenshots, the first whole one counts.
        for attempt in range(5):
            time.sleep(0.1 * attempt)
            shot = self.screenshot()
            last = int((time.monotonic() - child.started) * REFRESH_HZ) + 5
            screen, _ = self.picture(shot, (0, 0, width, height))
            try:
                self.matching_frame(screen, last)
                break
            except Failure:
                if attempt == 4:
                    raise
        threads = len(os.listdir(f"/proc/{child.pid}/task"))
        check(threads == 1, f"{self.name} runs {threads} threads in a huge window (a renderer's?)")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 5)
        check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"huge window: SIGTERM: exit {code}, output {out!r} {err!r}")

    def palette_display(self):
        """On an 8-bit PseudoColor display the window keeps its colormap and shows the picture in
        shared cells of it (run in a server of that depth)."""
        window = self.server.make_window(640, 480)
        before = self.server.state(window)
        child = self.start_in(str(window))
        self.wait_for_start(child)
        self.check_picture(child, str(window), (640, 480), tolerance=2)
        after = self.server.state(window)
        check(after == before, f"the window's attributes or properties changed: {before} -> {after}")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 2)
        check((code, out, err) == (ENDED_BY_SIGTERM, b"", b""), f"8-bit display: SIGTERM: exit {code}, output {out!r} {err!r}")

    def server_dies(self):
        """The X server ending under a running hack: one line, exit 1 (run in a server of its own)."""
        window = self.server.make_window(320, 240)
        child = self.start_in(str(window), ())
        self.wait_for_start(child)
        display = self.server.display
        os.killpg(self.server.process.pid, signal.SIGKILL)
        self.server.process.wait()
        self.server.connection = None  # its server is gone: Xlib would end this test on that connection
        code, out, err = self.finish(child, 5)
        expected = f"{self.name}: the connection to the X display {display} was lost\n".encode()
        check((code, out, err) == (1, b"", expected), f"X server killed: exit {code}, output {out!r} {err!r}")

def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, bumpshot = sys.argv[1:]
    if not tools_installed():
        return 1
    try:
        ctypes.CDLL("libXfixes.so.3")
    except OSError:
        print("FAIL: libXfixes.so.3 is missing, so the cursor cannot be read (./dev installs libxfixes3)")
        return 1
    if shutil.which("Xvfb") is None:
        print("SKIP: Xvfb is not installed, so there is no X server to test the hack in")
        return SKIP
    try:
        server = HackServer()
    except (RuntimeError, OSError) as error:
        print(f"SKIP: no X server to test the hack in: {error}")
        return SKIP
    except Failure as error:
        print(f"FAIL: {error}")
        return 1
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-hack-")
    harness = HackHarness(program, bumpshot, server, scratch)
    cases = [("picture at two sizes, window left as it was", harness.picture_follows_the_window),
             ("CPU share at 1600x1200", harness.cpu_at_full_screen),
             ("SIGTERM", harness.sigterm),
             ("window destroyed", harness.window_destroyed),
             ("variable or switch naming no window: one line, exit 1", harness.names_no_window),
             ("-window-id in decimal and hexadecimal", harness.window_id_switch),
             ("-root: the picture on the root window", lambda: harness.in_own_server(harness.root_window)),
             ("--speed: the same frames slower; one that is no speed refused",
              lambda: harness.in_own_server(harness.slower_speed)),
             ("--help and --version: exit 0, no window, no display needed", harness.help_and_version),
             ("window destroyed during start: exit 0 or the one line", harness.destroyed_during_start),
             ("X server killed: one line, exit 1", lambda: harness.in_own_server(harness.server_dies)),
             ("32767x32766 window: the picture at its centre, no renderer",
              lambda: harness.in_own_server(harness.huge_window)),
             ("8-bit PseudoColor display: the picture in the window's own colormap",
              lambda: harness.in_own_server(harness.palette_display, "1600x1200x8"))]
    return run_cases(harness, cases, server, scratch)


if __name__ == "__main__":
    sys.exit(main())
