#!/usr/bin/env python3
"""One effect program in a real X server (Xvfb), the way a person meets it.

Real key presses go in through xdotool, real screenshots come out through ImageMagick's import,
and the pictures are compared with the frames bumpshot draws off-screen. Checks the title and the
4:3 picture, the colours, the keys that must not stop the program, Esc, the close request,
SIGTERM, SIGINT and SIGHUP (caught from the start, an inherited ignored one left ignored), the
screenshot keys (the files, the title; with bumpxy also a storm of presses under a memory limit and
signals while a file is written), the failures at start, the window's icon (every size of the
package's icons in BUMPFX_ICONS), a renderer the user names, displays of other depths, a 500 MB
address-space limit, and that the program sleeps between frames.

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
from x_window_harness import (ORDINARY_KEYS, SCREEN_H, SCREEN_W, SKIP, Failure, Harness,  # noqa: E402
                              XServer, bound_the_run, check, run_cases, tools_installed, wait_for)

# Displays whose pixels are not four 8-bit channels (16 bits as many VNC sessions are, 10-bit
# channels, an 8-bit palette), how far each 8-bit channel of their screenshots may be from
# bumpshot's frames, and whether the screenshot is of the window alone: on the palette display the
# window has a colormap of its own, which a screenshot of the root would not apply.
OTHER_DEPTHS = [("1600x1200x16", 8, False), ("1600x1200x30", 2, False), ("1600x1200x8", 2, True)]
ADDRESS_SPACE_LIMIT = 500_000 * 1024  # `ulimit -v 500000`
STORM_ADDRESS_SPACE = 300_000 * 1024  # `ulimit -v 300000`, where a thread per press once ran out
STORM_PRESSES = 60
PNG_RGB, PNG_INDEXED = 2, 3  # IHDR colour types


def png_facts(path):
    """Size, colour type and pHYs (x, y, unit; None when absent) of a PNG, read from its chunks,
    and whether the file is whole: chunks up to IEND and nothing after."""
    with open(path, "rb") as image:
        data = image.read()
    facts = {"size": None, "colour": None, "pHYs": None, "complete": False}
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return facts
    position = 8
    while position + 12 <= len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind, body = data[position + 4:position + 8], data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            facts["size"] = (int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big"))
            facts["colour"] = body[9]
        elif kind == b"pHYs":
            facts["pHYs"] = (int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big"), body[8])
        elif kind == b"IEND":
            facts["complete"] = position == len(data)
            break
    return facts


def open_files_in(pid, folder):
    """What the files process `pid` has open in `folder` point at, as /proc shows them: an unnamed
    file reads as FOLDER/#INODE (deleted)."""
    found = []
    try:
        for descriptor in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
            except OSError:
                continue
            if target.startswith(folder + "/"):
                found.append(target)
    except OSError:
        pass
    return found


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

    def screenshot_home(self):
        """A home with no pictures folder, configured or there, and a current folder of its own;
        returns the home's Pictures (not made yet), the current folder and the environment."""
        home = tempfile.mkdtemp(dir=self.scratch, prefix="home-")
        here = tempfile.mkdtemp(dir=self.scratch, prefix="here-")
        env = self.environment(HOME=home, XDG_PICTURES_DIR=None, XDG_CONFIG_HOME=None)
        return os.path.join(home, "Pictures"), here, env

    @staticmethod
    def saved_pictures(pictures):
        return sorted(os.listdir(pictures)) if os.path.isdir(pictures) else []

    def press_and_wait(self, key, pictures, window):
        """Presses `key` and returns the one new file's name once the title names it."""
        before = self.saved_pictures(pictures)
        self.xdotool("key", key)
        new = wait_for(lambda: [n for n in self.saved_pictures(pictures) if n not in before], 5)
        check(len(new) == 1, f"{key}: expected one new file in {pictures} within 5 s, found {new}")
        title = f"{self.name}: saved {new[0]}"
        check(wait_for(lambda: self.xdotool("getwindowname", window) == title, 2),
              f"{key}: the title is {self.xdotool('getwindowname', window)!r}, expected {title!r}")
        return new[0]

    def rgb_pixels(self, path):
        result = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, timeout=60, capture_output=True)
        return result.stdout

    def check_saved_as_bumpshot_draws(self, path, frame, size=None):
        """The file's pixels equal bumpshot's of that frame: the picture at `size`, else the exact frame."""
        drawn = os.path.join(self.scratch, "drawn.png")
        sizing = ["--size", f"{size[0]}x{size[1]}"] if size else []
        subprocess.run([self.bumpshot, *sizing, self.name, str(frame), drawn], check=True, timeout=60)
        check(self.rgb_pixels(path) == self.rgb_pixels(drawn),
              f"{os.path.basename(path)} differs from bumpshot {' '.join(sizing)} {self.name} {frame}")

    def screenshot_keys(self):
        """F12 saves the 4:3 picture at the window's picture size (1280x960 at the least), Shift+F12
        the exact frame with its 5:6 pixels stated, Print Screen as F12; into ~/Pictures, made when
        missing, never the current folder; the title names each file."""
        pictures, here, env = self.screenshot_home()
        child = self.start(env, cwd=here)
        window = self.wait_for_window(child)
        presses = []  # (key, window size, expected file size or None for the exact frame)
        for key, size, expected in (("F12", (1400, 1100), (1400, 1050)), ("shift+F12", (1400, 1100), None),
                                    ("Print", (800, 600), (1280, 960))):
            self.xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
            check(wait_for(lambda: self.geometry(window)[2:] == size, 5), f"the window did not resize to {size}")
            time.sleep(0.1)  # a frame at the new size
            self.focus(window)
            presses.append((key, self.press_and_wait(key, pictures, window), expected))
        check(child.poll() is None, f"{self.name} stopped after the screenshot keys")
        self.xdotool("keydown", "Escape")
        code, out, err = self.finish(child, 5)
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc after screenshots: exit code {code}, expected 0")
        check(os.listdir(here) == [], f"the current folder got {os.listdir(here)}")
        expected_err = "".join(f"{self.name}: saved {os.path.join(pictures, name)}\n" for _, name, _ in presses)
        check(err.decode() == expected_err, f"standard error {err!r}, expected {expected_err!r}")
        for key, name, size in presses:
            pattern = re.escape(self.name) + (r"-(\d+)\.png" if size else r"-(\d+)-320x200\.png")
            match = re.fullmatch(pattern, name)
            check(match, f"{key}: file {name}, expected {pattern}")
            path = os.path.join(pictures, name)
            facts = png_facts(path)
            if size:
                check(facts["size"] == size and facts["colour"] == PNG_RGB,
                      f"{key}: {name} is {facts}, expected 8-bit RGB of {size}")
            else:
                check(facts["size"] == (SCREEN_W, SCREEN_H) and facts["colour"] == PNG_INDEXED,
                      f"{key}: {name} is {facts}, expected the indexed 320x200 frame")
                check(facts["pHYs"] == (6, 5, 0), f"{key}: pHYs {facts['pHYs']}, expected pixels 5 wide to 6 tall")
            self.check_saved_as_bumpshot_draws(path, int(match.group(1)), size)

    def screenshot_storm_limited(self):
        """60 presses 50 ms apart under `ulimit -v 300000`: each is saved or refused in one line,
        the effect goes on, and the title goes back to the program's name."""
        pictures, here, env = self.screenshot_home()
        limit = (STORM_ADDRESS_SPACE, STORM_ADDRESS_SPACE)
        child = self.start(env, cwd=here, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, limit))
        window = self.wait_for_window(child)
        self.focus(window)
        self.xdotool("key", "--delay", "50", *["F12"] * STORM_PRESSES, seconds=30)
        check(child.poll() is None, f"{self.name} stopped during the presses (exit {child.returncode})")
        check(wait_for(lambda: self.xdotool("getwindowname", window) == self.name, 15),
              f"the title stays {self.xdotool('getwindowname', window)!r}")
        self.xdotool("keydown", "Escape")
        code, out, err = self.finish(child, 15)
        self.xdotool("keyup", "Escape")
        check(code == 0, f"Esc after {STORM_PRESSES} presses: exit code {code}, expected 0; {err[-300:]!r}")
        lines = err.decode().splitlines()
        saved = [line for line in lines if line.startswith(f"{self.name}: saved {pictures}/")]
        refused = [line for line in lines if re.fullmatch(re.escape(self.name) + r": cannot save the screenshot of "
                                                          r"frame \d+: .*", line)]
        check(len(saved) + len(refused) == len(lines) == STORM_PRESSES,
              f"{len(lines)} lines for {STORM_PRESSES} presses: {len(saved)} saved, {len(refused)} refused: {lines[:3]}")
        check(len(self.saved_pictures(pictures)) == len(saved), f"{len(saved)} saved, files {self.saved_pictures(pictures)}")
        print(f"{self.name}: {len(saved)} of {STORM_PRESSES} presses saved under ulimit -v")

    def screenshot_signalled(self, number):
        """A signal while a screenshot is being written: it is written under no name, so SIGKILL
        leaves nothing of it, and SIGHUP ends the effect at the next frame with every file whole."""
        pictures, here, env = self.screenshot_home()
        child = self.start(env, cwd=here)
        window = self.wait_for_window(child)
        self.focus(window)
        self.xdotool("key", "F12", "F12", "F12")
        writing = wait_for(lambda: open_files_in(child.pid, pictures), 5, step=0.001)
        check(writing, "no screenshot was seen being written")
        child.send_signal(number)
        code, out, err = self.finish(child, 5)
        check(all(" (deleted)" in target for target in writing), f"a screenshot is written under a name: {writing}")
        names = self.saved_pictures(pictures)
        check(not any(name.startswith(".") for name in names), f"{signal.Signals(number).name} left {names}")
        for name in names:
            check(png_facts(os.path.join(pictures, name))["complete"], f"{name} is not a whole PNG")
        if number == signal.SIGKILL:
            return
        check(code == 0, f"{signal.Signals(number).name} while saving: exit code {code}, expected 0")
        check(len(names) == 3 and err.decode().count(": saved ") == 3,
              f"{signal.Signals(number).name} while saving: files {names}, standard error {err!r}")

    def screenshot_settings_unreadable(self, kind, ending):
        """user-dirs.dirs a FIFO or a link to /dev/urandom (either would hold its reader for ever):
        it is ignored, F12 saves into ~/Pictures, and Esc, SIGTERM or the close request right after
        the press end the program at once, with the file whole and nothing else left."""
        pictures, here, env = self.screenshot_home()
        config = os.path.join(os.path.dirname(pictures), ".config")
        os.mkdir(config)
        settings = os.path.join(config, "user-dirs.dirs")
        if kind == "fifo":
            os.mkfifo(settings)
        else:
            os.symlink("/dev/urandom", settings)
        child = self.start(env, cwd=here)
        window = self.wait_for_window(child)
        self.focus(window)
        self.xdotool("key", "F12")
        if ending == "Esc":
            self.xdotool("keydown", "Escape")
        elif ending == "SIGTERM":
            child.send_signal(signal.SIGTERM)
        else:
            self.server.ask_to_close(window)
        code, out, err = self.finish(child, 3)
        if ending == "Esc":
            self.xdotool("keyup", "Escape")
        check(code == 0, f"{kind}, F12 then {ending}: exit code {code}, expected 0; {err[-300:]!r}")
        names = self.saved_pictures(pictures)
        check(len(names) == 1 and err.decode() == f"{self.name}: saved {os.path.join(pictures, names[0])}\n",
              f"{kind}, F12 then {ending}: files {names}, standard error {err!r}")
        check(png_facts(os.path.join(pictures, names[0]))["complete"], f"{names[0]} is not a whole PNG")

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
        # The X server holds the program's requests meanwhile, so however late this test looks, a
        # program that catches SIGTERM only after making its window is seen not to catch it at all.
        self.server.grab()
        try:
            child = self.start()
            term = 1 << (signal.SIGTERM - 1)
            caught = wait_for(lambda: child.poll() is None and self.caught_signals(child) & term, 5, step=0.001)
            check(caught, "SIGTERM is not caught within 5 s of the start, before the window")
            check(self.server.windows_created() == 0, "SIGTERM was caught only after the window was created")
            child.send_signal(signal.SIGTERM)
        finally:
            self.server.release()
        code, out, err = self.finish(child, 5)
        check(code == 0, f"early SIGTERM: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"early SIGTERM: output {out!r} {err!r}")

    def ignored_signal_stays_ignored(self, number):
        """A shell without job control starts background programs with SIGINT ignored, nohup with
        SIGHUP; the program keeps it so, and still ends on SIGTERM."""
        name = signal.Signals(number).name
        child = self.start(preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
        self.wait_for_window(child)
        check(not self.caught_signals(child) & (1 << (number - 1)), f"the ignored {name} is caught")
        child.send_signal(number)
        time.sleep(0.3)
        check(child.poll() is None, f"an ignored {name} ended {self.name} (exit {child.returncode})")
        child.send_signal(signal.SIGTERM)
        code, out, err = self.finish(child, 2)
        check(code == 0, f"SIGTERM after an ignored {name}: exit code {code}, expected 0")
        check(out == b"" and err == b"", f"SIGTERM after an ignored {name}: output {out!r} {err!r}")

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

    def argb_of(self, path):
        """A PNG's pixels as the 0xAARRGGBB numbers an X window's icon property holds."""
        rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, timeout=60,
                              capture_output=True).stdout
        return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]

    def shown_icons(self, window):
        """The window's _NET_WM_ICON as {size: pixels}, each icon square; set just after frame 0,
        so it gets three seconds to appear."""
        def read():
            result = subprocess.run(["xprop", "-len", "100000000", "-notype", "-id", window,
                                     "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"],
                                    env=self.environment(), capture_output=True, text=True, timeout=10)
            text = result.stdout.strip()
            return text if result.returncode == 0 and text.startswith("_NET_WM_ICON=") else None
        text = wait_for(read, 3)
        check(text is not None, "the window has no icon (no _NET_WM_ICON)")
        items = [int(item) for item in text.split("=", 1)[1].split(",")]
        icons = {}
        while items:
            width, height = items[:2]
            check(width == height and len(items) >= 2 + width * height,
                  f"an icon of {width}x{height} in {len(items)} items")
            icons[width] = items[2:2 + width * height]
            items = items[2 + width * height:]
        return icons

    def window_icon(self):
        """_NET_WM_ICON holds the program's icon at every size the package installs, pixel for pixel."""
        check(shutil.which("xprop") is not None, "xprop is not installed (./dev installs x11-utils)")
        folder = os.environ.get("BUMPFX_ICONS", "")
        built = {}
        for entry in os.listdir(folder) if os.path.isdir(folder) else []:
            path = os.path.join(folder, entry, "apps", f"{self.name}.png")
            if re.fullmatch(r"(\d+)x\1", entry) and os.path.exists(path):
                built[int(entry.split("x")[0])] = self.argb_of(path)
        check(built, f"no icons of {self.name} in BUMPFX_ICONS={folder!r}")
        child = self.start()
        shown = self.shown_icons(self.wait_for_window(child))
        check(sorted(shown) == sorted(built),
              f"the window's icon sizes are {sorted(shown)}, expected {sorted(built)}")
        for size, pixels in built.items():
            differing = sum(1 for a, b in zip(shown[size], pixels) if a != b)
            check(differing == 0, f"the window's {size}x{size} icon differs from the package's in {differing} pixels")
        self.stop_all()

    def through_textures(self):
        """A renderer named by the user (SDL_RENDER_DRIVER): the picture drawn through textures."""
        self.picture_then_esc(self.start(self.environment(SDL_RENDER_DRIVER="opengl")))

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
             ("screenshot keys: 4:3 picture, exact frame, title, ~/Pictures", harness.screenshot_keys),
             ("SIGTERM", lambda: harness.signalled(signal.SIGTERM)),
             ("SIGINT", lambda: harness.signalled(signal.SIGINT)),
             ("SIGHUP", lambda: harness.signalled(signal.SIGHUP)),
             ("SIGTERM before the window", harness.signalled_at_start),
             ("inherited ignored SIGINT stays ignored", lambda: harness.ignored_signal_stays_ignored(signal.SIGINT)),
             ("inherited ignored SIGHUP stays ignored", lambda: harness.ignored_signal_stays_ignored(signal.SIGHUP)),
             ("address space limited to 500 MB", harness.address_space_limited),
             ("the window's icon: the package's, every size", harness.window_icon),
             ("SDL_RENDER_DRIVER=opengl: the picture through textures", harness.through_textures),
             ("displays of depth 16, 30 and 8", harness.other_depths)]
    # The screenshot writer is the desktop host's own, the same for every program: tried once.
    if harness.name == "bumpxy":
        cases += [(f"{STORM_PRESSES} screenshot presses under ulimit -v 300000", harness.screenshot_storm_limited),
                  ("SIGKILL while a screenshot is written: no part left",
                   lambda: harness.screenshot_signalled(signal.SIGKILL)),
                  ("SIGHUP while a screenshot is written: ends with every file whole",
                   lambda: harness.screenshot_signalled(signal.SIGHUP))]
        cases += [(f"user-dirs.dirs {what}: F12 then {ending} ends at once",
                   lambda kind=kind, ending=ending: harness.screenshot_settings_unreadable(kind, ending))
                  for kind, what in (("fifo", "a FIFO"), ("device", "a link to /dev/urandom"))
                  for ending in ("Esc", "SIGTERM", "close")]
    return run_cases(harness, cases, server, scratch)


if __name__ == "__main__":
    sys.exit(main())
