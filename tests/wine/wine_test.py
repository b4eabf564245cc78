#!/usr/bin/env python3
"""The Windows programs and screensavers under Wine, the way a Windows user meets them.

Takes the Windows tree the windows_tree test cross-builds (as `./dev windows` does), makes one Wine
prefix in a temporary folder and runs everything in an Xvfb of its own: first the installer (setup.exe
/S, the licence, the installed .scr, uninstall.exe /S; reinstall and uninstall while a program and a
saver run, a restart after; /D= folders) while the prefix is new; each program's icon loaded at every
size; the test-only frame writer's frames held byte for byte
against bumpshot's; each program's window (title, picture against bumpshot's frames at its opening
size, full screen and resized, ordinary keys, CPU share, Esc, the close request, 87=N) and its .scr
running full screen (pointer jitter, a key); then, once, Alt+F4, the screenshot keys against
bumpshot's pictures, the screensaver ended by a real move, its settings box (with and without an
owner), its preview in a stand-in preview window and the previews it refuses, the program's X window
destroyed from outside, 144 DPI, and the screensaver on two monitors (Xephyr in the Xvfb).

usage: wine_test.py SOURCE-DIR BUMPSHOT-BINARY
Exit code 0 passed, 1 failed, 77 skipped (no Wine, MinGW-w64 or X server here).
"""

import ctypes
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below would leave a cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import x_window_harness  # noqa: E402  the X server, screenshots and frame matching of the Linux window tests
from x_window_harness import Failure, check, wait_for  # noqa: E402

SKIP = 77
PROGRAMS = ["bumpxy", "bumpdiag", "bumpsoft"]
EXACT_FRAMES = [0, 1, 3, 7099, 10**6]
ORDINARY_KEYS = x_window_harness.ORDINARY_KEYS  # ctrl+c and ctrl+Break among them
FULL_SCREEN = (1600, 1200)  # the harness's Xvfb screen
ENDING_SECONDS = 2  # from Esc, a close request or the screensaver's end to the process's end, at most


def wine_loader():
    """Debian's 64-bit loader itself: the `wine` wrapper warns about a missing wine32 on every start."""
    return "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else shutil.which("wine")


class Wine:
    """One prefix, made once, whose wineserver belongs to the test's own X server."""

    def __init__(self, server, scratch):
        self.server = server
        self.loader = wine_loader()
        self.prefix = os.path.join(scratch, "prefix")
        # A home of the test's own: a new prefix links its Pictures folder to the home's, and the
        # screenshot key writes there.
        self.home = os.path.join(scratch, "home")
        os.makedirs(self.home)
        started = time.monotonic()
        result = subprocess.run(["wineboot", "-i"], env=self.environment(), capture_output=True, timeout=120)
        self.boot_seconds = time.monotonic() - started
        check(result.returncode == 0, f"wineboot -i failed: {result.stderr.decode(errors='replace')[-400:]}")
        # The first program in a new prefix starts Wine's own desktop and services; here, so that no
        # case pays for it. (No pipes: those processes would inherit and hold them.)
        subprocess.run([self.loader, "cmd", "/c", "exit"], env=self.environment(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def environment(self, **changes):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "87", "LD_PRELOAD") and not k.startswith("WINE")}
        # C.UTF-8, which every Debian has: Wine reads the arguments' letters beyond ASCII in it.
        env.update(DISPLAY=self.server.display, WINEPREFIX=self.prefix, WINEDEBUG="-all", HOME=self.home,
                   LC_ALL="C.UTF-8", XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   WINEDLLOVERRIDES="mscoree,mshtml=")  # no offer to install Mono or Gecko
        env.update(changes)
        return env

    def server_pid(self):
        """The wineserver of this prefix, which does part of every program's work (each wait, each
        message), so a program that spins can show its load there rather than in its own process."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/comm") as comm:
                    if not comm.read().startswith("wineserver"):
                        continue
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if f"WINEPREFIX={self.prefix}".encode() in environ.read().split(b"\0"):
                        return int(entry)
            except OSError:
                continue
        return None

    def run(self, *command, seconds=60):
        """A Windows program run to its end: exit code and standard output as text."""
        return self.outcome(*command, seconds=seconds)[:2]

    def outcome(self, *command, seconds=60):
        """A Windows program run to its end: exit code, standard output and error as text."""
        result = subprocess.run([self.loader, *command], env=self.environment(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=seconds)
        return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")

    def run_script(self, folder, lines):
        """Lines run by cmd as a batch file, as a user would type them (no quoting added): exit code,
        standard output and error."""
        script = os.path.join(folder, "script.cmd")
        with open(script, "w", newline="\r\n") as text:
            text.write("@echo off\n" + "".join(line + "\n" for line in lines))
        return self.outcome("cmd", "/c", windows_path(script))

    def unix_path(self, windows_path):
        result = subprocess.run(["winepath", "-u", windows_path], env=self.environment(), capture_output=True,
                                text=True, timeout=30)
        return result.stdout.strip()

    def registry_values(self, key):
        """The values under a registry key as name -> text, or None when there is no such key."""
        code, out = self.run("reg", "query", key)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            fields = line.split(None, 2)
            if len(fields) == 3 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2].strip()
        return values

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.environment(), capture_output=True, timeout=30)


class WineHarness(x_window_harness.Harness):
    """The X-window harness, with the program started through Wine and found by its title alone
    (Wine's X windows carry no process id)."""

    def __init__(self, program_path, bumpshot, server, scratch, wine):
        super().__init__(program_path, bumpshot, server, scratch)
        self.name = os.path.splitext(os.path.basename(program_path))[0]
        self.wine = wine

    def environment(self, **changes):
        return self.wine.environment(**{"DISPLAY": self.server.display, **changes})

    def titled_windows(self, visible=False):
        listed = self.xdotool("search", *(["--onlyvisible"] if visible else []), "--name", f"^{self.name}$")
        return set((listed or "").split())

    def start(self, env=None, arguments=(), program=None, cwd=None):
        earlier = self.titled_windows()
        # Files, not pipes: processes Wine starts on the side (its desktop, services) inherit the
        # standard handles and would hold a pipe open well after the program has ended.
        out = tempfile.TemporaryFile(dir=self.scratch)
        err = tempfile.TemporaryFile(dir=self.scratch)
        command = [self.wine.loader, *(program if isinstance(program, list) else [program or self.program_path]),
                   *arguments]
        child = subprocess.Popen(command, env=env or self.environment(), cwd=cwd, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err, start_new_session=True)
        child.out, child.err = out, err
        child.started = time.monotonic()
        child.earlier_windows = earlier
        self.children.append(child)
        return child

    def finish(self, child, seconds):
        """Exit code, standard output and error of `child`, which must end within `seconds`."""
        try:
            child.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} still running {seconds} s later")
        return child.returncode, self.output(child.out), self.output(child.err)

    @staticmethod
    def output(file):
        file.seek(0)
        return file.read()

    def wait_for_window(self, child):
        def found():
            if child.poll() is not None:
                raise Failure(f"{self.name} ended (exit {child.returncode}) before its window appeared: "
                              f"{self.output(child.err).decode(errors='replace').strip()[-400:]}")
            # Only a new window: one of a case before may still be on its way out.
            new = self.titled_windows(visible=True) - child.earlier_windows
            return sorted(new)[0] if new else None
        window = wait_for(found, 20)
        check(window, f"no window titled {self.name} within 20 s")
        return window

    def stop_all(self):
        super().stop_all()
        # A killed loader (or cmd) can leave its Windows process behind; a window of this name
        # would then be taken for the next case's.
        def gone():
            return not self.titled_windows()
        if not wait_for(gone, 3):
            self.wine.close()
            check(wait_for(gone, 10), f"a window titled {self.name} outlived its process")

    # ---- the cases ----

    def picture_keys_cpu_and_esc(self):
        child = self.start()
        window = self.wait_for_window(child)
        started = time.monotonic()
        first = self.check_picture(child, window, (1280, 960))
        print(f"{self.name}: window shown {started - child.started:.2f} s after the start")
        self.focus(window)
        for key in ORDINARY_KEYS:
            self.xdotool("key", key)
        time.sleep(0.3)
        check(child.poll() is None, f"{self.name} stopped after ordinary keys (exit {child.returncode})")
        server = self.wine.server_pid()
        check(server is not None, "no wineserver found for the prefix")
        cpu, server_cpu = x_window_harness.cpu_shares([child.pid, server], 3.0)
        print(f"{self.name}: {cpu:.3f} of one core over 3 s while running under Wine, "
              f"and its wineserver {server_cpu:.3f}")
        # Sleeping between frames the two read about 0.1; a program that spins reads close to 1.
        check(cpu + server_cpu < 0.5,
              f"{self.name} and its wineserver use {cpu + server_cpu:.2f} of a core: it does not sleep between frames")
        second = self.check_picture(child, window, (1280, 960))
        check(second > first, f"the picture did not move on (frame {first}, then {second})")
        print(f"{self.name}: frame {second} on screen {time.monotonic() - child.started:.2f} s after the start")
        self.xdotool("keydown", "Escape")
        pressed = time.monotonic()
        code, out, _ = self.finish(child, ENDING_SECONDS)
        print(f"{self.name}: ended {time.monotonic() - pressed:.2f} s after Esc went down")
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc: exit code {code}, expected 0")
        check(out == b"", f"Esc: standard output {out!r}")

    def full_screen_then_closed(self, measure_cpu=False):
        """Alt+Enter: the borderless full screen, the picture at that second size (and, measured,
        the CPU it costs); F11 back; the picture in a wider window; then the close button's request."""
        child = self.start()
        window = self.wait_for_window(child)
        self.focus(window)
        self.xdotool("key", "alt+Return")
        check(wait_for(lambda: self.geometry(window)[2:] == FULL_SCREEN, 5),
              f"Alt+Enter: the window is {self.geometry(window)[2:]}, not the screen's {FULL_SCREEN}")
        time.sleep(0.2)  # a few frames at the new size
        self.check_picture(child, window, FULL_SCREEN)
        if measure_cpu:
            cpu, server_cpu = x_window_harness.cpu_shares([child.pid, self.wine.server_pid()], 3.0)
            print(f"{self.name}: {cpu:.3f} of one core over 3 s full screen at {FULL_SCREEN[0]}x{FULL_SCREEN[1]} "
                  f"under Wine, and its wineserver {server_cpu:.3f}")
        self.xdotool("key", "F11")
        check(wait_for(lambda: self.geometry(window)[2:] == (1280, 960), 5),
              f"F11: the window is {self.geometry(window)[2:]} after leaving full screen, not 1280x960")
        check(child.poll() is None, f"{self.name} stopped on the full-screen keys")
        self.xdotool("windowsize", "--sync", window, "1400", "900")
        check(wait_for(lambda: self.geometry(window)[2:] == (1400, 900), 5), "the window did not resize")
        time.sleep(0.2)  # a few frames at the new size: bars beside the picture now
        self.check_picture(child, window, (1400, 900))
        self.server.ask_to_close(window)
        code, out, _ = self.finish(child, ENDING_SECONDS)
        check(code == 0, f"close request: exit code {code}, expected 0")
        check(out == b"", f"close request: standard output {out!r}")

    def alt_f4(self):
        child = self.start()
        window = self.wait_for_window(child)
        self.focus(window)
        self.xdotool("key", "alt+F4")
        code, _, _ = self.finish(child, ENDING_SECONDS)
        check(code == 0, f"Alt+F4: exit code {code}, expected 0")

    def coprocessor_absent(self):
        # Wine passes no variable whose name starts with a digit on from Linux; a Windows user sets
        # it in cmd, so the test does too. (cmd makes X windows of Wine's own, so no count of new
        # windows here: exit code 255 comes only from the check before the window.)
        folder, exe = os.path.split(self.program_path)
        child = self.start(program=["cmd", "/c", f"set 87=N&& {exe}"], cwd=folder)
        code, out, _ = self.finish(child, 20)
        check(code == 255, f"87=N: exit code {code}, expected 255")
        check(out == b"Numeric co-processor required\r\n", f"87=N: standard output {out!r}")

    def screensaver(self, ending, saver=None):
        """The .scr with /s (the built one, or `saver`): full screen; pointer jitter and the first
        sight of the pointer leave it running, then `ending` ("key" or "move", a real move of the
        pointer) ends it."""
        saver = saver or os.path.splitext(self.program_path)[0] + ".scr"
        self.xdotool("mousemove", "800", "600")  # before the start: where the screensaver first sees it
        child = self.start(arguments=["/s"], program=saver)
        window = self.wait_for_window(child)
        check(wait_for(lambda: self.geometry(window)[2:] == FULL_SCREEN, 5),
              f"/s: the window is {self.geometry(window)[2:]}, not the screen's {FULL_SCREEN}")
        time.sleep(0.3)
        self.xdotool("mousemove", "803", "602")  # within the slack
        time.sleep(0.5)
        check(child.poll() is None, f"/s ended on {child.returncode} at a jitter of the pointer")
        if ending == "key":
            self.check_picture(child, window, FULL_SCREEN)
            self.xdotool("windowfocus", "--sync", window)
            self.xdotool("key", "a")
        else:
            self.xdotool("mousemove", "900", "700")
        code, out, _ = self.finish(child, ENDING_SECONDS)
        check(code == 0, f"/s ended by a {ending}: exit code {code}, expected 0")
        check(out == b"", f"/s: standard output {out!r}")

    def settings(self, arguments):
        """The .scr with no switch or /c: a small box titled with the name, saying there is nothing
        to set; its OK (Enter) ends the program with 0."""
        saver = os.path.splitext(self.program_path)[0] + ".scr"
        child = self.start(arguments=arguments, program=saver)
        box = self.wait_for_window(child)
        display_name = self.name.capitalize()  # the .scr's string 1, as the Screen Saver list shows it
        check(self.xdotool("getwindowname", box) == display_name,
              f"settings: the box is titled {self.xdotool('getwindowname', box)!r}, not {display_name!r}")
        time.sleep(0.3)
        check(child.poll() is None, f"settings: ended with {child.returncode} before its box was answered")

        def answered():
            # A key sent before the box has taken the focus is lost; another one follows.
            self.xdotool("key", "--window", box, "Return")
            return child.poll() is not None or time.sleep(0.3)
        wait_for(answered, 5)
        code, out, _ = self.finish(child, ENDING_SECONDS)
        check(code == 0, f"settings: exit code {code} after OK, expected 0")
        check(out == b"", f"settings: standard output {out!r}")

    def preview_refused(self, number):
        """/p with a window that is no child window (65568 is the desktop's on Windows): one line, exit 1."""
        saver = os.path.splitext(self.program_path)[0] + ".scr"
        code, out, err = self.finish(self.start(arguments=["/p", number], program=saver), 10)
        expected = (f"{self.name}: cannot open a window: /p {number} names no preview: "
                    "that window is not a child window\n")
        check(code == 1, f"/p {number}: exit code {code}, expected 1")
        check(err.decode(errors="replace") == expected and out == b"", f"/p {number}: output {out!r} {err!r}")

    def speed_refused(self):
        """A --speed that is no speed: one line on standard error and exit 1, no window."""
        for text in ("2", "half"):
            code, out, err = self.finish(self.start(arguments=("--speed", text)), ENDING_SECONDS)
            said = f'{self.name}: --speed takes a number above 0 and at most 1 (0.5 is half the rate), not "{text}"\n'
            check((code, out, err.decode(errors="replace")) == (1, b"", said),
                  f"--speed {text}: exit {code}, output {out!r} {err!r}")

    def x_window_destroyed(self):
        """The program's X window destroyed by another X client: the run ends with 0."""
        child = self.start()
        window = self.wait_for_window(child)
        time.sleep(0.3)
        xlib = self.server.xlib
        xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XDestroyWindow(self.server.connection, int(window))
        xlib.XSync(self.server.connection, 0)
        code, out, _ = self.finish(child, ENDING_SECONDS)
        check(code == 0, f"X window destroyed: exit code {code}, expected 0")
        check(out == b"", f"X window destroyed: standard output {out!r}")

    def sharp_at_144_dpi(self):
        """With the prefix's LogPixels at 144 (a display scaled to 150 %) the window still opens at
        1280x960 real pixels with the crisp picture, and Esc ends it."""
        key = r"HKCU\Control Panel\Desktop"
        self.wine.run("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
        self.wine.close()  # Wine reads the DPI as its server starts
        try:
            child = self.start()
            window = self.wait_for_window(child)
            self.check_picture(child, window, (1280, 960))
            self.xdotool("keydown", "Escape")
            code, _, _ = self.finish(child, ENDING_SECONDS)
            self.xdotool("keyup", "Escape")
            check(code == 0, f"Esc at 144 DPI: exit code {code}, expected 0")
        finally:
            self.stop_all()
            self.wine.run("reg", "delete", key, "/v", "LogPixels", "/f")
            self.wine.close()

    def screenshot_keys(self):
        """F12 saves the 4:3 picture at the window's picture size, but at least 1280x960 (a smaller
        window's too; full screen, through Print Screen, 1600x1200), Shift+F12 the exact frame with
        the pixels' shape in pHYs: in the Pictures folder, with bumpshot --size WxH's and bumpshot's
        pixels, the window's title naming the file (not in full screen). The folder is named with
        letters beyond ASCII, as many users' are."""
        folders = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
        self.wine.run("reg", "add", folders, "/v", "My Pictures", "/t", "REG_EXPAND_SZ", "/d",
                      r"%USERPROFILE%\Bilder Jürgen", "/f")
        try:
            self.screenshots_saved()
        finally:
            self.stop_all()
            self.wine.run("reg", "add", folders, "/v", "My Pictures", "/t", "REG_EXPAND_SZ", "/d",
                          r"%USERPROFILE%\Pictures", "/f")

    def screenshots_saved(self):
        child = self.start()
        window = self.wait_for_window(child)
        self.focus(window)

        def saved():
            lines = self.output(child.err).decode(errors="replace").splitlines()
            return [line.split(" saved ", 1)[1] for line in lines if line.startswith(f"{self.name}: saved ")]

        def resized(width, height):
            self.xdotool("windowsize", "--sync", window, str(width), str(height))
            check(wait_for(lambda: self.geometry(window)[2:] == (width, height), 5), "the window did not resize")

        def full_screen():
            self.xdotool("key", "alt+Return")
            check(wait_for(lambda: self.geometry(window)[2:] == FULL_SCREEN, 5), "Alt+Enter: no full screen")

        # (what is done first, the key, the picture's size or None for the exact frame)
        presses = [(None, "F12", (1280, 960)), (None, "shift+F12", None),
                   (lambda: resized(800, 600), "F12", (1280, 960)), (full_screen, "Print", FULL_SCREEN)]
        for before, key, size in presses:
            if before:
                before()
                time.sleep(0.2)  # a few frames at the new size
            count = len(saved())
            self.xdotool("key", key)
            check(wait_for(lambda: len(saved()) == count + 1, 5),
                  f"{key}: no picture saved within 5 s: {self.output(child.err)[-300:]!r}")
            check("Bilder Jürgen" in saved()[-1], f"{key}: saved as {saved()[-1]}, not in the Pictures folder")
            path = self.wine.unix_path(saved()[-1])
            name = os.path.basename(path)
            # The title says so for three seconds, as on Linux; full screen shows no title and keeps it.
            news = f"{self.name}: saved {name}"
            if size == FULL_SCREEN:
                check(not wait_for(lambda: self.xdotool("getwindowname", window) == news, 1),
                      f"{key} in full screen: the title became {news!r}")
            else:
                check(wait_for(lambda: self.xdotool("getwindowname", window) == news, 2),
                      f"{key}: the title is {self.xdotool('getwindowname', window)!r}, expected {news!r}")
            # PROGRAM-FRAME.png, and PROGRAM-FRAME-320x200.png for the exact frame, as on Linux
            named = re.fullmatch(re.escape(self.name) + r"-(\d+)(-320x200)?\.png", name)
            check(named and bool(named.group(2)) == (size is None), f"{key}: saved as {name}")
            frame = named.group(1)
            drawn = os.path.join(self.scratch, "drawn.png")
            size_options = ["--size", f"{size[0]}x{size[1]}"] if size else []
            subprocess.run([self.bumpshot, *size_options, self.name, frame, drawn], check=True, timeout=60)
            check(decoded(path) == decoded(drawn), f"{key}: {name} has other pixels than bumpshot's frame {frame}")
            if size is None:
                shape = pixel_shape(path)
                check(shape == (6, 5, 0), f"{key}: pHYs gives {shape}, not 6 by 5 pixels of an unknown unit")
        check(child.poll() is None, f"{self.name} stopped after the screenshot keys")
        self.xdotool("keydown", "Escape")
        code, _, _ = self.finish(child, ENDING_SECONDS)
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc after screenshots: exit code {code}, expected 0")

    def preview(self, preview_parent):
        """The .scr with /p in a stand-in of the settings' preview window, which checks it draws
        there until the window goes away and then ends with 0."""
        saver = "Z:" + (os.path.splitext(self.program_path)[0] + ".scr").replace("/", "\\")
        child = self.start(arguments=[saver], program=preview_parent)
        code, out, _ = self.finish(child, 10)
        check(code == 0, f"/p: {out.decode(errors='replace').strip()} (exit {code})")


def decoded(path):
    """A picture file's size and 8-bit RGB pixels, whatever its PNG colour type."""
    result = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=60)
    size = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True, check=True,
                          timeout=60).stdout
    return size, result.stdout


def pixel_shape(path):
    """A PNG's pHYs: pixels a unit across and down, and the unit (0, 0, 0 without one)."""
    with open(path, "rb") as png:
        data = png.read()
    position = 8
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"pHYs":
            return struct.unpack(">IIB", data[position + 8:position + 17])
        position += 12 + length
    return 0, 0, 0


class NestedXServer:
    """Xephyr in the test's Xvfb with two monitors side by side, 1280x1024 and 1024x768: RandR off
    and Xinerama on, which Wine reads as two monitors."""

    SCREENS = [(0, 0, 1280, 1024), (1280, 0, 1024, 768)]

    def __init__(self, outer):
        read_end, write_end = os.pipe()
        screens = [argument for box in self.SCREENS for argument in ("-screen", f"{box[2]}x{box[3]}")]
        self.process = subprocess.Popen(
            ["Xephyr", "-displayfd", str(write_end), "-extension", "RANDR", "+xinerama", *screens,
             "-nolisten", "tcp"], pass_fds=[write_end], env={**os.environ, "DISPLAY": outer.display},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()  # Xephyr writes it once it takes clients
        if not number:
            self.close()
            raise Failure("Xephyr did not start")
        self.display = ":" + number

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(10)


def every_monitor(wine, program_path, bumpshot, server, scratch):
    """/s with two monitors of two sizes: one picture on each, equal to bumpshot's frames, and a
    key ends it with 0. The wineserver moves to the nested server for it, and back after."""
    nested = NestedXServer(server)
    wine.close()  # a wineserver keeps the display it started with
    harness = WineHarness(program_path, bumpshot, nested, scratch, wine)
    try:
        saver = os.path.splitext(program_path)[0] + ".scr"
        child = harness.start(arguments=["/s"], program=saver)
        window = harness.wait_for_window(child)
        width = max(x + w for x, _, w, _ in NestedXServer.SCREENS)
        height = max(y + h for _, y, _, h in NestedXServer.SCREENS)
        check(wait_for(lambda: harness.geometry(window) == (0, 0, width, height), 5),
              f"/s: the window is {harness.geometry(window)}, not both monitors' 0,0 {width}x{height}")
        time.sleep(0.3)
        shot = harness.screenshot()
        last = int((time.monotonic() - child.started) * x_window_harness.REFRESH_HZ) + 5
        for number, monitor in enumerate(NestedXServer.SCREENS, 1):
            screen, bars = harness.picture(shot, monitor)
            check(bars.count(0) == len(bars), f"monitor {number}: the letterbox bars are not black")
            try:
                harness.matching_frame(screen, last)
            except Failure as error:
                raise Failure(f"monitor {number}: {error}")
        harness.xdotool("windowfocus", "--sync", window)
        harness.xdotool("key", "a")
        code, out, _ = harness.finish(child, ENDING_SECONDS)
        check(code == 0, f"/s on two monitors ended by a key: exit code {code}, expected 0")
    finally:
        harness.stop_all()
        wine.close()
        nested.close()


UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\bumpfx"
SCREEN_SAVER_KEY = r"HKCU\Control Panel\Desktop"
FOLDER, SYSTEM = r"C:\Program Files\bumpfx", r"C:\windows\system32"
MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\bumpfx"
RUNNING_REFUSED = 2  # the exit code of an installer or uninstaller that found a program running


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def installed_files(wine, folder=FOLDER):
    """Every file the installer puts in place, Windows path -> Unix path."""
    installed = ([rf"{folder}\{p}.exe" for p in PROGRAMS] + [rf"{SYSTEM}\{p}.scr" for p in PROGRAMS] +
                 [rf"{MENU}\{p.capitalize()}.lnk" for p in PROGRAMS] + [rf"{MENU}\README.lnk"] +
                 [rf"{folder}\{name}" for name in ("README.txt", "LICENSE.txt", "uninstall.exe")])
    return {path: wine.unix_path(path) for path in installed}


def install(wine, installer, scratch, folder=None):
    """setup.exe /S (with /D=folder, typed as README.txt says: last, no quotes) through cmd, as a user
    would type it: exit code and standard error."""
    line = f'"{windows_path(installer)}" /S' + (f" /D={folder}" if folder else "")
    code, _, err = wine.run_script(scratch, [line])
    return code, err


def uninstall_and_wait(wine, scratch, docs, folder=FOLDER, through_start=True):
    """uninstall.exe /S run the way README.txt (in `docs`) gives for waiting until it has finished:
    its own lines (for `folder`), in a batch file ending with the uninstaller's exit code. Not
    `through_start`, the copy is run straight from the batch file (which waits for it too), so
    that it writes to the batch's standard error: `start` gives it none, and Wine's cmd no console."""
    with open(os.path.join(docs, "README.txt"), encoding="utf-8") as readme:
        text = readme.read()
    recipe = re.search(r"To wait for it[^:]*:\n\n((?:  [^\n]*\n)+)", text)
    check(recipe, "README.txt says nowhere how to wait for uninstall.exe /S")
    lines = [line.strip().replace(FOLDER, folder) for line in recipe.group(1).splitlines()]
    started = [number for number, line in enumerate(lines) if line.startswith("start ")]
    check(started, f"README.txt's lines for waiting start no uninstaller: {lines}")
    if not through_start:
        lines[started[0]] = re.sub(r'^start "" /wait ', "", lines[started[0]])
    lines.insert(started[0] + 1, "set code=%ERRORLEVEL%")
    code, _, err = wine.run_script(scratch, lines + ["exit %code%"])
    return code, err


def file_states(files):
    """Each file's size and time of change, None for one not there."""
    return {path: (os.stat(unix).st_size, os.stat(unix).st_mtime_ns) if os.path.exists(unix) else None
            for path, unix in files.items()}


def set_screen_saver(wine, value):
    code, _ = wine.run("reg", "add", SCREEN_SAVER_KEY, "/v", "SCRNSAVE.EXE", "/t", "REG_SZ", "/d", value, "/f")
    check(code == 0, f"reg add {SCREEN_SAVER_KEY} SCRNSAVE.EXE: exit code {code}")


def installed_and_removed(wine, installer, harness, docs):
    """setup.exe /S in the test's new prefix puts the programs, the screensavers, the shortcuts, the
    licence as LICENSE has it and the Uninstall entry in place; the installed .scr /s runs;
    uninstall.exe /S removes them all, and the Screen Saver setting that named one of them."""
    version = re.fullmatch(r"bumpfx-(.+)-windows-x86_64-setup\.exe", os.path.basename(installer)).group(1)
    with open(installer, "rb") as setup:
        digest = hashlib.sha256(setup.read()).hexdigest().upper()
    manifest = os.path.join(os.path.dirname(installer), "winget", "bumpfx.bumpfx.installer.yaml")
    with open(manifest) as text:
        check(f"InstallerSha256: {digest}" in text.read(), f"{manifest} names another installer than {installer}")
    code, _ = wine.run(installer, "/S")
    check(code == 0, f"setup.exe /S: exit code {code}")
    folder, menu = FOLDER, MENU
    files = installed_files(wine)
    missing = [path for path, unix in files.items() if not os.path.isfile(unix)]
    check(not missing, f"setup.exe /S did not install {missing}")
    licence_as_read(files[rf"{folder}\LICENSE.txt"], docs)
    with open(files[rf"{folder}\uninstall.exe"], "rb") as uninstaller:
        check(f"Uninstall bumpfx {version}\0".encode("utf-16-le") in uninstaller.read(),
              f"uninstall.exe does not describe itself as Uninstall bumpfx {version}")
    for program in PROGRAMS:  # a shortcut holds its target's path, in UTF-16 or the ANSI code page
        with open(files[rf"{menu}\{program.capitalize()}.lnk"], "rb") as link:
            target = rf"{folder}\{program}.exe"
            data = link.read()
        check(target.encode("utf-16-le") in data or target.encode() in data,
              f"the shortcut {program}.lnk does not start {target}")
        check(b"system32" not in data.lower() and "system32".encode("utf-16-le") not in data.lower(),
              f"the shortcut {program}.lnk starts in the system folder, not the program's")
    entry = wine.registry_values(UNINSTALL_KEY)
    check(entry is not None, f"setup.exe /S made no {UNINSTALL_KEY}")
    expected = {"DisplayName": "bumpfx", "DisplayVersion": version, "Publisher": "the bumpfx authors",
                "DisplayIcon": rf"{folder}\{PROGRAMS[0]}.exe,0", "InstallLocation": folder,
                "UninstallString": rf'"{folder}\uninstall.exe"',
                "QuietUninstallString": rf'"{folder}\uninstall.exe" /S'}
    wrong = {name: entry.get(name) for name, value in expected.items() if entry.get(name) != value}
    check(not wrong, f"the Uninstall entry has {wrong}, expected {expected}")
    payload = sum(os.path.getsize(unix) for path, unix in files.items()
                  if not path.endswith((".lnk", "uninstall.exe")))
    size_kb = int(entry.get("EstimatedSize", "0"), 16)
    check(abs(size_kb * 1024 - payload) < payload // 20, f"EstimatedSize {size_kb} KB, installed {payload} bytes")
    harness.screensaver("key", saver=rf"{SYSTEM}\{PROGRAMS[0]}.scr")
    set_screen_saver(wine, rf"C:\Windows\System32\{PROGRAMS[-1].upper()}.SCR")  # as chosen, in any case
    wine.run(rf"{folder}\uninstall.exe", "/S")  # it runs on from a copy of itself, so wait for the files
    left = lambda: [path for path, unix in files.items() if os.path.exists(unix)]
    check(wait_for(lambda: not left(), 20, step=0.2), f"uninstall.exe /S left {left()}")
    for path in (folder, menu):
        check(not os.path.exists(wine.unix_path(path)), f"uninstall.exe /S left the folder {path}")
    check(wait_for(lambda: wine.registry_values(UNINSTALL_KEY) is None, 10, step=0.5),
          f"uninstall.exe /S left {UNINSTALL_KEY}")
    setting = (wine.registry_values(SCREEN_SAVER_KEY) or {}).get("SCRNSAVE.EXE")
    check(setting is None, f"uninstall.exe /S left the Screen Saver setting {setting}, a removed file")


def licence_as_read(installed, docs):
    """LICENSE.txt and the installer's licence page: the MIT text of LICENSE, with CRLF line ends."""
    with open(os.path.join(docs, "..", "..", "..", "LICENSE"), "rb") as licence:
        expected = licence.read().replace(b"\n", b"\r\n")
    check(expected.startswith(b"MIT License"), "LICENSE is not the MIT text")
    with open(installed, "rb") as text:
        check(text.read() == expected, "the installed LICENSE.txt is not LICENSE's text with CRLF")
    with open(os.path.join(docs, "installer.nsi"), encoding="utf-8") as script:
        page = re.search(r'MUI_PAGE_LICENSE "([^"]+)"', script.read())
    check(page, "the installer shows no licence page")
    with open(page.group(1), "rb") as text:
        check(text.read() == expected, f"the licence page shows {page.group(1)}, not LICENSE's text")


def running_copies(wine, installer, harnesses, scratch, docs):
    """With a program and an installed screensaver running, a silent reinstall and uninstall both fail
    with exit code 2 naming them and change no file; nothing is left for a restart to finish
    (wineboot -r); closed, the reinstall and the uninstall succeed, the uninstall ending only
    when it has finished, and a Screen Saver setting that names another saver stays."""
    code, _ = install(wine, installer, scratch)
    check(code == 0, f"setup.exe /S: exit code {code}")
    files = installed_files(wine)
    program, saver = harnesses[2], harnesses[0]
    for harness, child in ((program, program.start(program=rf"{FOLDER}\{program.name}.exe")),
                           (saver, saver.start(program=rf"{SYSTEM}\{saver.name}.scr", arguments=["/s"]))):
        harness.wait_for_window(child)
    before = file_states(files)
    for what, run in (("setup.exe /S", lambda: install(wine, installer, scratch)),
                      ("uninstall.exe /S", lambda: uninstall_and_wait(wine, scratch, docs, through_start=False))):
        code, err = run()
        check(code == RUNNING_REFUSED, f"{what} with {program.name}.exe and {saver.name}.scr running: "
                                       f"exit code {code}, expected {RUNNING_REFUSED}")
        named = [name for name in (f"{program.name}.exe", f"{saver.name}.scr") if name not in err]
        check(not named, f"{what} refused without naming {named}: {err.strip()!r}")
        changed = [path for path, state in file_states(files).items() if state != before[path]]
        check(not changed, f"{what} refused but changed {changed}")
        check(wine.registry_values(UNINSTALL_KEY) is not None, f"{what} refused but removed {UNINSTALL_KEY}")
    for harness in (program, saver):
        harness.stop_all()
    set_screen_saver(wine, rf"{SYSTEM}\another.scr")
    code, _ = install(wine, installer, scratch)
    check(code == 0, f"setup.exe /S once they were closed: exit code {code}")
    result = subprocess.run(["wineboot", "-r"], env=wine.environment(), capture_output=True, timeout=120)
    check(result.returncode == 0, f"wineboot -r: exit code {result.returncode}")
    lost = [path for path, unix in files.items() if not os.path.isfile(unix)]
    check(not lost, f"after a restart, {lost} are gone")
    code, err = uninstall_and_wait(wine, scratch, docs)
    check(code == 0, f"uninstall.exe /S, waited for: exit code {code}: {err.strip()!r}")
    left = [path for path, unix in files.items() if os.path.exists(unix)]
    check(not left, f"uninstall.exe /S, waited for, returned before removing {left}")
    check(wine.registry_values(UNINSTALL_KEY) is None, f"uninstall.exe /S, waited for, left {UNINSTALL_KEY}")
    setting = (wine.registry_values(SCREEN_SAVER_KEY) or {}).get("SCRNSAVE.EXE")
    check(setting == rf"{SYSTEM}\another.scr", f"uninstall.exe /S changed another saver's setting to {setting}")


def chosen_folders(wine, installer, scratch, docs):
    """/D= a folder: the programs go there; the uninstall removes the folders above it that the
    install made, and keeps one that was there before, each emptied."""
    before = wine.unix_path(r"C:\Tools")
    os.makedirs(before, exist_ok=True)
    for folder, made, kept in ((r"C:\bumpfx test\new folder\bumpfx", r"C:\bumpfx test", None),
                               (r"C:\Tools\bumpfx", r"C:\Tools\bumpfx", r"C:\Tools")):
        code, err = install(wine, installer, scratch, folder)
        check(code == 0, f"setup.exe /S /D={folder}: exit code {code}: {err.strip()!r}")
        files = installed_files(wine, folder)
        missing = [path for path, unix in files.items() if not os.path.isfile(unix)]
        check(not missing, f"setup.exe /S /D={folder} did not install {missing}")
        code, err = uninstall_and_wait(wine, scratch, docs, folder)
        check(code == 0, f"uninstall.exe /S of {folder}: exit code {code}: {err.strip()!r}")
        check(not os.path.exists(wine.unix_path(made)), f"uninstall.exe /S of {folder} left {made}")
        check(kept is None or os.path.isdir(wine.unix_path(kept)),
              f"uninstall.exe /S of {folder} removed {kept}, a folder the install did not make")


def icon_entries(bin_folder, program):
    """The entries of a program's .ico as (pixels, bytes)."""
    with open(os.path.join(bin_folder, "..", "programs", "icons", program, program + ".ico"), "rb") as icon:
        data = icon.read()
    count = struct.unpack("<HHH", data[:6])[2]
    entries = []
    for number in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * number:22 + 16 * number])
        entries.append((width or 256, data[offset:offset + size]))
    return entries


def png_icons(bin_folder, installer):
    """Every entry of each program's .ico a PNG; the 256-pixel one in the programs and the installer."""
    big = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\1\0\0\0\1\0"
    for program in PROGRAMS:
        entries = icon_entries(bin_folder, program)
        for width, entry in entries:
            check(entry.startswith(big[:8]), f"{program}.ico: its {width}-pixel entry is not a PNG")
        check(any(entry.startswith(big) for _, entry in entries), f"{program}.ico has no 256-pixel PNG entry")
        with open(os.path.join(bin_folder, program + ".exe"), "rb") as exe:
            check(big in exe.read(), f"{program}.exe carries no 256-pixel PNG icon")
    with open(installer, "rb") as setup:
        check(big in setup.read(), "the installer carries no 256-pixel PNG icon")


def icons_load(wine, bin_folder):
    """Windows's icon loader (Wine's here) reads each program's icon at every size its .ico holds."""
    for program in PROGRAMS:
        sizes = [width for width, _ in icon_entries(bin_folder, program)]
        code, out = wine.run(os.path.join(bin_folder, "icon_sizes.exe"),
                             windows_path(os.path.join(bin_folder, program + ".exe")), *map(str, sizes))
        expected = "".join(f"{size} {size}x{size}\n" for size in sizes)
        check(code == 0 and out.replace("\r\n", "\n") == expected,
              f"{program}.exe's icon loaded as {out.split()!r} (exit {code}), expected {expected.split()!r}")


def exact_frames(wine, frame_writer, bumpshot, scratch):
    """The frame writer's PGMs under Wine against bumpshot's on Linux, byte for byte."""
    folder = os.path.join(scratch, "frames")
    os.makedirs(folder)
    for program in PROGRAMS:
        result = subprocess.run([wine.loader, frame_writer, program, "Z:" + folder.replace("/", "\\"),
                                 *map(str, EXACT_FRAMES)], env=wine.environment(), capture_output=True,
                                timeout=120)
        check(result.returncode == 0, f"frame_writer {program}: exit {result.returncode}: "
                                      f"{result.stderr.decode(errors='replace')[-400:]}")
        for number in EXACT_FRAMES:
            linux = os.path.join(folder, f"linux-{program}-{number}.pgm")
            subprocess.run([bumpshot, program, str(number), linux], check=True, timeout=60)
            with open(linux, "rb") as expected, open(os.path.join(folder, f"{program}-{number}.pgm"), "rb") as got:
                expected_bytes, got_bytes = expected.read(), got.read()
            differing = sum(a != b for a, b in zip(expected_bytes, got_bytes))
            check(len(got_bytes) == len(expected_bytes) and differing == 0,
                  f"{program} frame {number} under Wine differs from bumpshot's: {len(got_bytes)} bytes "
                  f"against {len(expected_bytes)}, {differing} differing")


def tree_version(bin_folder):
    """The project's version as the Windows tree was configured with it."""
    with open(os.path.join(bin_folder, "..", "CMakeCache.txt")) as cache:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read(), re.M).group(1)


def executables_as_shipped(bin_folder, version):
    """Only DLLs every Windows has; each .scr the same file as its .exe; a manifest declaring
    per-monitor DPI awareness; the settings box's text."""
    allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "winmm.dll", "shell32.dll", "ole32.dll"}
    for program in PROGRAMS:
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(bin_folder, program + ".exe")],
                              capture_output=True, text=True, check=True).stdout
        dlls = {line.split()[-1].lower() for line in dump.splitlines() if "DLL Name:" in line}
        check(dlls and dlls <= allowed, f"{program}.exe imports {sorted(dlls - allowed)}, not only system DLLs")
        with open(os.path.join(bin_folder, program + ".exe"), "rb") as exe, \
                open(os.path.join(bin_folder, program + ".scr"), "rb") as scr:
            exe_bytes = exe.read()
            check(exe_bytes == scr.read(), f"{program}.scr is not the same file as {program}.exe")
        check(re.search(rb"<dpiAwareness[^>]*>PerMonitorV2[,<]", exe_bytes),
              f"{program}.exe has no manifest declaring PerMonitorV2")
        # The string table: the settings box says what the saver is, its version and where it is from.
        about = f"{program.capitalize()} {version}\n\n"
        check(about.encode("utf-16-le") in exe_bytes and f"Part of bumpfx {version}".encode("utf-16-le") in exe_bytes,
              f"{program}.exe's settings text does not name {program.capitalize()} {version} and bumpfx")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, bumpshot = sys.argv[1:]
    missing = [tool for tool in ("wineboot", "wineserver", "x86_64-w64-mingw32-g++-posix", "Xvfb")
               if shutil.which(tool) is None]
    if missing or wine_loader() is None:
        print(f"SKIP: {', '.join(missing) or 'wine'} not installed (./dev test installs wine, wine64, "
              "g++-mingw-w64-x86-64-posix and xvfb), so the Windows programs cannot be built or run")
        return SKIP
    for tool in ("xdotool", "import", "convert", "identify", "x86_64-w64-mingw32-objdump", "makensis", "Xephyr",
                 "winepath"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (./dev installs it)", file=sys.stderr)
            return 1
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Failure("the test took over 400 s")))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.alarm(400)
    started = time.monotonic()
    bin_folder = os.path.join(source, "build-windows", "bin")
    try:
        check(os.path.isfile(os.path.join(bin_folder, "frame_writer.exe")),
              f"no Windows tree in {os.path.dirname(bin_folder)}: the windows_tree test builds it")
        executables_as_shipped(bin_folder, tree_version(bin_folder))
        installer = os.path.join(bin_folder, "..", f"bumpfx-{tree_version(bin_folder)}-windows-x86_64-setup.exe")
        check(os.path.isfile(installer), f"the Windows tree made no {os.path.basename(installer)}")
        png_icons(bin_folder, installer)
    except Failure as error:
        print(f"FAIL: {error}")
        return 1
    try:
        server = x_window_harness.XServer()
    except (RuntimeError, OSError) as error:
        print(f"SKIP: no X server to run Wine in: {error}")
        return SKIP
    scratch = tempfile.mkdtemp(prefix="bumpfx-wine-")
    wine = None
    failed, passed = 0, 0
    harnesses = []
    try:
        wine = Wine(server, scratch)
        print(f"Wine prefix made in {wine.boot_seconds:.1f} s")
        harnesses = [WineHarness(os.path.join(bin_folder, program + ".exe"), bumpshot, server, scratch, wine)
                     for program in PROGRAMS]
        # First, while the prefix is new.
        installer = os.path.realpath(installer)
        docs = os.path.join(bin_folder, "..", "packaging", "windows")
        cases = [("installer: setup.exe /S, the licence, the installed .scr /s, uninstall.exe /S",
                  lambda: installed_and_removed(wine, installer, harnesses[0], docs)),
                 ("installer: reinstall and uninstall refused while a program and a saver run, a restart after",
                  lambda: running_copies(wine, installer, harnesses, scratch, docs)),
                 ("installer: /D= new nested folders removed, an earlier one kept",
                  lambda: chosen_folders(wine, installer, scratch, docs)),
                 ("icons: each program's icon loads at every size of its .ico",
                  lambda: icons_load(wine, bin_folder)),
                 ("frames 0, 1, 3, 7099 and 10^6 equal bumpshot's",
                  lambda: exact_frames(wine, os.path.join(bin_folder, "frame_writer.exe"), bumpshot, scratch))]
        for program, harness in zip(PROGRAMS, harnesses):
            cases += [(f"{program}: 87=N: message, exit 255", harness.coprocessor_absent),
                      (f"{program}: picture, ordinary keys, CPU, Esc", harness.picture_keys_cpu_and_esc),
                      (f"{program}: full screen and resized pictures, close request",
                       lambda h=harness: h.full_screen_then_closed(measure_cpu=h is harnesses[0])),
                      (f"{program}: screensaver /s, ended by a key", lambda h=harness: h.screensaver("key"))]
        # What the host does alike for every program, once each.
        cases += [("bumpdiag: Alt+F4", harnesses[1].alt_f4),
                  ("bumpxy: F12, Shift+F12 and Print Screen save bumpshot's pictures", harnesses[0].screenshot_keys),
                  ("bumpsoft: screensaver /s, ended by a move", lambda: harnesses[2].screensaver("move")),
                  ("bumpxy: screensaver /c, nothing to set", lambda: harnesses[0].settings(["/c"])),
                  ("bumpxy: screensaver /c:1234, an owner that is no window: the box alone",
                   lambda: harnesses[0].settings(["/c:1234"])),
                  ("bumpdiag: screensaver without a switch, nothing to set", lambda: harnesses[1].settings([])),
                  ("bumpsoft: screensaver /p in a preview window",
                   lambda: harnesses[2].preview(os.path.join(bin_folder, "preview_parent.exe"))),
                  ("bumpsoft: /p 65568, the desktop's window: refused", lambda: harnesses[2].preview_refused("65568")),
                  ("bumpsoft: /p 1234, no window: refused", lambda: harnesses[2].preview_refused("1234")),
                  ("bumpdiag: its X window destroyed from outside: exit 0", harnesses[1].x_window_destroyed),
                  ("bumpxy: --speed that is no speed: one line, exit 1", harnesses[0].speed_refused),
                  # These two restart the wineserver, so they come last.
                  ("bumpxy: at 144 DPI, the same window and picture", harnesses[0].sharp_at_144_dpi),
                  ("bumpsoft: screensaver /s on two monitors, a picture on each",
                   lambda: every_monitor(wine, harnesses[2].program_path, bumpshot, server, scratch))]
        for title, case in cases:
            case_started = time.monotonic()
            try:
                case()
                passed += 1
                print(f"ok   {title} ({time.monotonic() - case_started:.1f} s)")
            except Exception as error:  # a broken case is reported and the others still run
                failed += 1
                print(f"FAIL {title}: {error}")
            finally:
                for harness in harnesses:
                    harness.stop_all()
    except Failure as error:
        failed += 1
        print(f"FAIL: {error}")
    finally:
        for harness in harnesses:
            harness.stop_all()
        if wine is not None:
            wine.close()
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{passed} passed, {failed} failed, {time.monotonic() - started:.1f} s in all")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
