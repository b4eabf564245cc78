"""The X-window harness the window, hack, xscreensaver and Wine tests share.

A private Xvfb (XServer) with the little Xlib that xdotool cannot do; a Harness that starts a
program in it, finds its window, photographs it with ImageMagick's import and holds the picture
against the frames bumpshot draws off-screen; the checks every such test makes (87=N, the CPU
share); running as the user nobody where root cannot (xscreensaver, sway); and the frame of a
test run: the tools it needs, the bound of a run, its cases in turn or one case in an X server.
Imported by path: each test puts this folder first on sys.path.
"""

import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
SCREEN_W, SCREEN_H = 320, 200
REFRESH_HZ = 70.086
XVFB_SCREEN = "1600x1200x24"
ORDINARY_KEYS = ["a", "z", "1", "space", "Return", "Tab", "BackSpace", "F1", "Up", "Left",
                 "shift+x", "alt+x", "ctrl+c", "ctrl+Break", "Pause"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, seconds, step=0.05):
    """Polls `condition` until it returns something true or `seconds` pass; returns its last value."""
    give_up = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= give_up:
            return value
        time.sleep(step)


class XServer:
    """A private Xvfb on a free display number, and a little Xlib for what xdotool cannot do."""

    def __init__(self, screen=XVFB_SCREEN):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        number = b""
        give_up = time.monotonic() + 10
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n") and time.monotonic() < give_up and self.process.poll() is None:
            try:
                number += os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.02)
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XInternAtom.restype = ctypes.c_ulong
        self.xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                         ctypes.c_void_p]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XPending.argtypes = [ctypes.c_void_p]
        self.xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xlib.XGrabServer.argtypes = [ctypes.c_void_p]
        self.xlib.XUngrabServer.argtypes = [ctypes.c_void_p]
        self.connection = self.xlib.XOpenDisplay(self.display.encode())
        if not self.connection:
            self.close()
            raise RuntimeError("cannot connect to Xvfb on " + self.display)
        # Told of every top-level window created from now on.
        substructure_notify = 1 << 19
        self.xlib.XSelectInput(self.connection, self.xlib.XDefaultRootWindow(self.connection),
                               substructure_notify)
        self.xlib.XSync(self.connection, 1)

    def grab(self):
        """Holds every other client's requests (a window to be created among them) until release()."""
        self.xlib.XGrabServer(self.connection)
        self.xlib.XSync(self.connection, 0)

    def release(self):
        self.xlib.XUngrabServer(self.connection)
        self.xlib.XSync(self.connection, 0)

    def windows_created(self):
        """How many top-level windows were created since the last call."""
        create_notify = 16
        event = (ctypes.c_long * 24)()
        self.xlib.XSync(self.connection, 0)
        created = 0
        while self.xlib.XPending(self.connection):
            self.xlib.XNextEvent(self.connection, event)
            created += ctypes.c_int.from_buffer(event).value == create_notify
        return created

    def ask_to_close(self, window):
        """What a window manager sends when the close button is clicked: WM_DELETE_WINDOW."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        message = ClientMessage()
        message.type = 33  # ClientMessage
        message.window = int(window)
        message.message_type = self.xlib.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = self.xlib.XInternAtom(self.connection, b"WM_DELETE_WINDOW", 0)
        check(self.xlib.XSendEvent(self.connection, int(window), 0, 0, ctypes.byref(message)) != 0,
              "XSendEvent failed")
        self.xlib.XSync(self.connection, 0)

    def close(self):
        if getattr(self, "connection", None):
            self.xlib.XCloseDisplay(self.connection)
            self.connection = None
        end_process_group(self.process)


def end_process_group(process):
    """SIGTERM to the process group `process` leads, SIGKILL when it is still there 5 s later."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class Harness:
    """One program in an XServer: its processes, its window, and its picture against bumpshot's frames."""

    def __init__(self, program_path, bumpshot_path, server, scratch):
        self.program_path = program_path
        self.name = os.path.basename(program_path)
        self.bumpshot = bumpshot_path
        self.server = server
        self.scratch = scratch
        self.children = []
        self.frames = []  # bumpshot's frames 0, 1, ... as RGB bytes, grown on demand

    # ---- processes ----

    def environment(self, **changes):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "87", "LD_PRELOAD")}
        env["DISPLAY"] = self.server.display
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start(self, env=None, preexec_fn=None, cwd=None):
        child = subprocess.Popen([self.program_path], env=env or self.environment(), cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=preexec_fn)
        child.started = time.monotonic()
        self.children.append(child)
        return child

    def finish(self, child, seconds):
        """Exit code, standard output and error of `child`, which must end within `seconds`."""
        try:
            out, err = child.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name} still running {seconds} s later")
        return child.returncode, out, err

    def stop_all(self):
        for child in self.children:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()

    def xdotool(self, *arguments, seconds=10):
        result = subprocess.run(["xdotool", *arguments], env=self.environment(), capture_output=True,
                                text=True, timeout=seconds)
        return result.stdout.strip() if result.returncode == 0 else None

    # ---- the window ----

    def wait_for_window(self, child):
        def found():
            if child.poll() is not None:
                raise Failure(f"{self.name} ended before its window appeared (exit {child.returncode}): "
                              f"{child.stderr.read().decode(errors='replace').strip()}")
            # Only this child's windows: the window of the case before may still be on its way out.
            listed = self.xdotool("search", "--onlyvisible", "--pid", str(child.pid)) or ""
            titled = [w for w in listed.split() if self.xdotool("getwindowname", w) == self.name]
            return titled[0] if titled else None
        window = wait_for(found, 10)
        check(window, f"no window titled {self.name} within 10 s")
        return window

    def geometry(self, window):
        fields = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])

    def focus(self, window):
        self.xdotool("mousemove", "--window", window, "5", "5")
        self.xdotool("windowfocus", "--sync", window)

    def screenshot(self, window="root"):
        path = os.path.join(self.scratch, "root.ppm")
        subprocess.run(["import", "-window", window, "-depth", "8", f"ppm:{path}"], env=self.environment(),
                       check=True, timeout=20, capture_output=True)
        with open(path, "rb") as image:
            width, _, pixels = read_ppm(image.read())
        return width, pixels

    # ---- pictures ----

    def captured_frames(self, last):
        """bumpshot's frames 0 to `last`, drawn by the memory host, as 320x200 RGB bytes each."""
        first = len(self.frames)
        if first <= last:
            # Only the frames not captured yet: a slow machine makes `last` large, and decoding
            # every frame again for each screenshot would make it slower still.
            gif = os.path.join(self.scratch, "frames.gif")
            rgb = os.path.join(self.scratch, "frames.rgb")
            # One image per frame (by default a GIF holds every other one, to play at true speed),
            # each the raw 320x200 frame (by default a GIF is 4:3).
            subprocess.run([self.bumpshot, "--every-frame", "--size", "320x200", self.name, f"{first}-{last}", gif], check=True,
                           timeout=60)
            # Images after the first hold only what changed: coalescing gives the whole frames.
            subprocess.run(["convert", gif, "-coalesce", "-depth", "8", f"rgb:{rgb}"], check=True, timeout=60)
            with open(rgb, "rb") as frames:
                data = frames.read()
            size = SCREEN_W * SCREEN_H * 3
            check(len(data) == (last + 1 - first) * size, "bumpshot gave the wrong number of frames")
            self.frames += [data[i:i + size] for i in range(0, len(data), size)]
        return self.frames

    @staticmethod
    def letterbox(width, height):
        if width * 3 > height * 4:
            picture_width, picture_height = height * 4 // 3, height
        else:
            picture_width, picture_height = width, width * 3 // 4
        return (width - picture_width) // 2, (height - picture_height) // 2, picture_width, picture_height

    def picture(self, shot, window_box):
        """The 320x200 screen read back from the screenshot at each screen pixel's centre, plus
        every pixel of the letterbox bars that lies on a sampled row or column."""
        root_width, data = shot
        wx, wy, ww, wh = window_box
        px, py, pw, ph = self.letterbox(ww, wh)
        columns = [wx + px + (2 * x + 1) * pw // (2 * SCREEN_W) for x in range(SCREEN_W)]
        rows = [wy + py + (2 * y + 1) * ph // (2 * SCREEN_H) for y in range(SCREEN_H)]
        screen = bytearray()
        for row in rows:
            line = data[row * root_width * 3:(row + 1) * root_width * 3]
            for column in columns:
                screen += line[column * 3:column * 3 + 3]
        bars = bytearray()
        for row in range(wy, wy + wh, 7):
            line = data[row * root_width * 3:(row + 1) * root_width * 3]
            for column in list(range(wx, wx + px)) + list(range(wx + px + pw, wx + ww)):
                bars += line[column * 3:column * 3 + 3]
            if not (wy + py <= row < wy + py + ph):
                bars += line[wx * 3:(wx + ww) * 3]
        return bytes(screen), bytes(bars)

    def matching_frame(self, screen, last, tolerance=0):
        """The captured frame that the screen equals, row for row; the frame number moves on while
        the screenshot is taken, so every frame up to `last` is a candidate. With a `tolerance`
        (displays with fewer or more bits a channel) every channel of the frame must be within
        `tolerance` of the screen instead; the newest candidates are tried first."""
        row_bytes = SCREEN_W * 3
        shown_rows = [screen[y * row_bytes:(y + 1) * row_bytes] for y in range(SCREEN_H)]
        lit = sum(1 for i in range(0, len(screen), 3) if screen[i:i + 3] != b"\0\0\0")
        check(lit > SCREEN_W * SCREEN_H // 20, f"the picture is blank ({lit} lit pixels)")
        frames = self.captured_frames(last)[:last + 1]
        if tolerance:
            def close(shown, row):
                return shown == row or not any(abs(a - b) > tolerance for a, b in zip(shown, row))

            best, best_rows = None, -1
            for number in range(len(frames) - 1, -1, -1):
                frame = frames[number]
                rows = sum(close(shown_rows[y], frame[y * row_bytes:(y + 1) * row_bytes]) for y in range(SCREEN_H))
                if rows == SCREEN_H:
                    return number
                if rows > best_rows:
                    best, best_rows = number, rows
            raise Failure(f"no frame of {self.name} up to {last} is within {tolerance} of the window on every "
                          f"channel; the closest, frame {best}, is within it on {best_rows} of {SCREEN_H} rows")
        best, best_rows = None, -1
        for number, frame in enumerate(frames):
            equal = sum(shown_rows[y] == frame[y * row_bytes:(y + 1) * row_bytes] for y in range(SCREEN_H))
            if equal > best_rows:
                best, best_rows = number, equal
        check(best_rows == SCREEN_H,
              f"no frame of {self.name} up to {last} matches the window; the closest, frame {best}, "
              f"matches {best_rows} of {SCREEN_H} rows")
        return best

    def check_picture(self, child, window, expected_size, tolerance=0, window_shot=False):
        box = self.geometry(window)
        check(box[2:] == expected_size, f"window is {box[2]}x{box[3]}, expected {expected_size}")
        if window_shot:
            box = (0, 0) + box[2:]
        # A screenshot read while the window is being drawn holds rows of two frames; on a busy
        # machine that happens now and then, so a torn shot is taken again, up to three times.
        for attempt in range(3):
            # The window may show before its first frame does; a blank picture gets three seconds.
            give_up = time.monotonic() + 3
            while True:
                shot = self.screenshot(window if window_shot else "root")
                last = int((time.monotonic() - child.started) * REFRESH_HZ) + 5
                screen, bars = self.picture(shot, box)
                if screen.count(0) < len(screen) or time.monotonic() > give_up:
                    break
            check(bars.count(0) == len(bars), "the letterbox bars are not black")
            try:
                return self.matching_frame(screen, last, tolerance)
            except Failure:
                if attempt == 2:
                    raise

    # ---- checks the program tests share ----

    def coprocessor_absent(self):
        self.server.windows_created()
        code, out, err = self.finish(self.start(self.environment(**{"87": "N"})), 10)
        check(code == 255, f"87=N: exit code {code}, expected 255")
        check(out == b"Numeric co-processor required\r\n", f"87=N: standard output {out!r}")
        check(err == b"", f"87=N: standard error {err!r}")
        check(self.server.windows_created() == 0, "87=N: a window was created")

    @staticmethod
    def cpu_share(child, seconds):
        return cpu_shares([child.pid], seconds)[0]


def demanded_seconds(pid, thread=None):
    """The processor time the live threads of process `pid` (or its thread `thread` alone) have
    asked for so far, by thread id, in seconds: the time each ran plus the time it waited in a run
    queue for a core, as the scheduler keeps them in /proc/PID/task/TID/schedstat. On a busy
    machine a program that spins waits for a core instead of running, so only the sum keeps the
    meaning the time it ran has on an idle machine."""
    demanded = {}
    for tid in [thread] if thread else os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                on_cpu, waiting = schedstat.read().split()[:2]
        except FileNotFoundError:  # the thread ended meanwhile
            continue
        demanded[int(tid)] = (int(on_cpu) + int(waiting)) / 1e9
    return demanded


def cpu_shares(targets, seconds):
    """Each target's demanded processor time over `seconds` as a share of one core: a program that
    spins reads about 1 however busy the machine is, one that sleeps between frames stays small. A
    target is a pid (the whole process) or a (pid, tid) pair (that thread alone)."""
    def demanded(target):
        return demanded_seconds(*target) if isinstance(target, tuple) else demanded_seconds(target)

    start, start_wall = [demanded(target) for target in targets], time.monotonic()
    time.sleep(seconds)
    end = [demanded(target) for target in targets]
    wall = time.monotonic() - start_wall
    # A thread started meanwhile counts from its start.
    return [sum(total - before.get(tid, 0.0) for tid, total in after.items()) / wall
            for before, after in zip(start, end)]


def read_ppm(data):
    """(width, height, RGB bytes) of a binary 8-bit PPM: "P6", width, height, maxval, one
    whitespace byte, then the pixels."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while position < len(data) and not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    check(fields[0] == b"P6" and fields[3] == b"255", "the screenshot is not an 8-bit PPM")
    return int(fields[1]), int(fields[2]), data[position + 1:]


def unprivileged():
    """The command prefix that runs a program as the user nobody while the test runs as root
    (xscreensaver launches no hacks for root, sway refuses to run as root): [] when not root,
    None when there is no such user or no setpriv."""
    if os.getuid() != 0:
        return []
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if shutil.which("setpriv") is None:
        return None
    return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]


def hand_to_unprivileged(path):
    """Makes `path` the user nobody's when the test runs as root, so what runs as that user owns it."""
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(path, nobody.pw_uid, nobody.pw_gid)


def reachable_bin_dir(bin_dir, programs, scratch):
    """`bin_dir`, or a folder in `scratch` with copies of its `programs` where the user nobody
    (see unprivileged()) cannot run them there (a checkout under /root)."""
    drop = unprivileged()
    if not drop:
        return bin_dir
    probe = subprocess.run(drop + ["test", "-x", os.path.join(bin_dir, programs[0])], capture_output=True)
    if probe.returncode == 0:
        return bin_dir
    copies = os.path.join(scratch, "bin")
    os.makedirs(copies, exist_ok=True)
    for program in programs:
        shutil.copy2(os.path.join(bin_dir, program), copies)
    print(f"note: the user nobody cannot reach {bin_dir}; running copies from {copies}")
    return copies


def tools_installed():
    """The tools the window tests drive and photograph the programs with; says which one is missing."""
    for tool in ("xdotool", "import", "convert"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (./dev installs it)", file=sys.stderr)
            return False
    return True


def bound_the_run():
    """Ends the test after 100 s, well before ctest's own timeout, so that every process started
    here is still cleaned up; SIGTERM from ctest ends it too."""
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Failure("the test took over 100 s")))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.alarm(100)


def x_server_for(what, make_server=XServer):
    """An X server of the test's own (Xvfb), or None after saying why the test skips."""
    if shutil.which("Xvfb") is None:
        print(f"SKIP: Xvfb is not installed, so there is no X server {what}")
        return None
    try:
        return make_server()
    except (RuntimeError, OSError) as error:
        print(f"SKIP: no X server {what}: {error}")
        return None


def run_in_x_server(title, what, case, make_server=XServer, shared_scratch=False):
    """One case, `case(server, scratch)`, in an X server of its own (a skip where none can be
    started) and a scratch folder (readable by other users when `shared_scratch`); reports it
    under `title` and returns the exit status."""
    server = x_server_for(what, make_server)
    if server is None:
        return SKIP
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-e2e-")
    if shared_scratch:
        os.chmod(scratch, 0o755)
    try:
        case(server, scratch)
        print("1 passed, 0 failed")
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as error:
        print(f"FAIL {title}: {error}")
        print("0 passed, 1 failed")
        return 1
    finally:
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)


def run_cases(harness, cases, server, scratch):
    """Runs each (title, case) in turn, a failure reported without stopping the others, then
    closes the X server and the scratch folder; returns the exit status."""
    failed = 0
    try:
        for title, case in cases:
            try:
                case()
                print(f"ok   {harness.name}: {title}")
            except Exception as error:  # a broken case is reported and the others still run
                failed += 1
                print(f"FAIL {harness.name}: {title}: {error}")
            finally:
                harness.stop_all()
    finally:
        harness.stop_all()
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0
