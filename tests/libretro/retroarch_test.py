"""The cores in Debian's RetroArch, under an Xvfb of the test's own.

With --max-frames=N RetroArch calls retro_run N times and --max-frames-ss saves the frame the
core handed over last, at its own 320x200 (with video_gpu_screenshot off): the N-th call draws
frame N - 1, counted from 0 as bumpshot counts, so that screenshot must be bumpshot's frame
N - 1 byte for byte and differ from frames N - 2 and N. Then Esc, through RetroArch's keyboard
callback, ends the core as a shutdown request (other keys do not), and the core option bumpfx_87
= N fails the start with the programs' message. RetroArch's home, configuration, options and
histories all live in the test's scratch folder. Skips (77) without RetroArch, Xvfb, xdotool or
ImageMagick.

usage: retroarch_test.py CORE-DIR BUMPSHOT PROGRAM...
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_window_harness import SKIP, Failure, bound_the_run, check, wait_for, x_server_for  # noqa: E402

# The frames each program is held to: the light well away from the centre in each.
FRAME_CASES = {"bumpxy": 51, "bumpdiag": 151, "bumpsoft": 401}


class RetroArch:
    """Debian's retroarch with a configuration, home and working folder in `scratch`."""

    def __init__(self, server, scratch, core_dir):
        self.server = server
        self.scratch = scratch
        self.core_dir = core_dir
        self.home = os.path.join(scratch, "home")
        os.makedirs(self.home, exist_ok=True)
        self.options = os.path.join(scratch, "core-options.cfg")
        self.config = os.path.join(scratch, "retroarch.cfg")
        settings = {
            "video_driver": "gl",  # Mesa's software renderer under Xvfb
            "audio_driver": "null",
            "input_driver": "x",
            "video_gpu_screenshot": "false",  # the core's own frame, not the scaled window
            "config_save_on_exit": "false",
            "input_exit_emulator": "nul",  # Esc is the core's, not RetroArch's quit key
            "load_dummy_on_core_shutdown": "false",  # the core's shutdown ends RetroArch
            "pause_nonactive": "false",
            "libretro_info_path": core_dir,
            "global_core_options": "true",
            "core_options_path": self.options,
        }
        for folder in ("saves", "states", "screenshots", "system", "playlists", "logs"):
            os.makedirs(os.path.join(scratch, folder), exist_ok=True)
        settings.update(savefile_directory=os.path.join(scratch, "saves"),
                        savestate_directory=os.path.join(scratch, "states"),
                        screenshot_directory=os.path.join(scratch, "screenshots"),
                        system_directory=os.path.join(scratch, "system"),
                        playlist_directory=os.path.join(scratch, "playlists"),
                        content_history_dir=os.path.join(scratch, "playlists"))
        with open(self.config, "w") as config:
            config.writelines(f'{key} = "{value}"\n' for key, value in settings.items())
        self.set_options({})

    def set_options(self, options):
        with open(self.options, "w") as file:
            file.writelines(f'{key} = "{value}"\n' for key, value in options.items())

    def environment(self):
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "87", "LD_PRELOAD")}
        env.update(DISPLAY=self.server.display, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        return env

    def start(self, program, *arguments):
        core = os.path.join(self.core_dir, f"{program}_libretro.so")
        return subprocess.Popen(["retroarch", "--verbose", f"--config={self.config}", "-L", core, *arguments],
                                env=self.environment(), cwd=self.scratch, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def run(self, program, *arguments, seconds=60):
        """Exit code and standard error of a run that must end by itself."""
        child = self.start(program, *arguments)
        try:
            _, err = child.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            raise Failure(f"retroarch still running with {program} {seconds} s later")
        return child.returncode, err.decode(errors="replace")

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self.environment(), capture_output=True,
                                text=True, timeout=10)
        return result.stdout.strip() if result.returncode == 0 else None


def rgb_of(path, scratch):
    """The picture at `path` as 8-bit RGB bytes, and its size, through ImageMagick."""
    raw = os.path.join(scratch, "picture.rgb")
    size = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True,
                          check=True, timeout=30).stdout.strip()
    subprocess.run(["convert", path, "-depth", "8", f"rgb:{raw}"], check=True, timeout=30)
    with open(raw, "rb") as picture:
        return size, picture.read()


def bumpshot_frame(bumpshot, program, frame, scratch):
    path = os.path.join(scratch, f"{program}-{frame}.png")
    subprocess.run([bumpshot, program, str(frame), path], check=True, timeout=60, capture_output=True)
    return rgb_of(path, scratch)[1]


def frames_case(retroarch, bumpshot, program, runs):
    shot = os.path.join(retroarch.scratch, f"retroarch-{program}.png")
    code, err = retroarch.run(program, f"--max-frames={runs}", "--max-frames-ss", f"--max-frames-ss-path={shot}")
    check(code == 0, f"retroarch exits with {code}: {err.strip()[-400:]}")
    check(os.path.exists(shot), "retroarch saved no screenshot")
    size, picture = rgb_of(shot, retroarch.scratch)
    check(size == "320x200", f"the screenshot is {size}, not the core's 320x200")
    check(picture == bumpshot_frame(bumpshot, program, runs - 1, retroarch.scratch),
          f"the screenshot after {runs} runs is not bumpshot's frame {runs - 1}")
    for other in (runs - 2, runs):
        check(picture != bumpshot_frame(bumpshot, program, other, retroarch.scratch),
              f"the screenshot after {runs} runs is bumpshot's frame {other} too: the frames do not tell")


def escape_case(retroarch, program):
    child = retroarch.start(program)
    try:
        window = wait_for(lambda: child.poll() is None and retroarch.xdotool("search", "--onlyvisible", "--pid",
                                                                            str(child.pid)), 20)
        check(child.poll() is None, f"retroarch ended before its window showed (exit {child.returncode})")
        check(window, "no RetroArch window within 20 s")
        window = window.split()[0]
        retroarch.xdotool("mousemove", "--window", window, "5", "5")
        retroarch.xdotool("windowfocus", "--sync", window)
        time.sleep(1)  # frames run
        for key in ("a", "Return", "Up", "1"):  # none of them one of RetroArch's own hotkeys
            retroarch.xdotool("key", key)
        time.sleep(1)
        check(child.poll() is None, f"retroarch ended on keys other than Esc (exit {child.returncode})")
        # Held down: a press and release that land between two frames leave the port at the
        # release, which ends nothing, and a loaded machine can deliver both before the next frame.
        retroarch.xdotool("keydown", "Escape")
        time.sleep(0.5)
        retroarch.xdotool("keyup", "Escape")
        try:
            _, err = child.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("retroarch still running 15 s after Esc")
        err = err.decode(errors="replace")
        check(child.returncode == 0, f"retroarch exits with {child.returncode} after Esc")
        check(f"[{program}] the effect ended with exit code 0" in err, "the core did not end the effect")
        check("SHUTDOWN" in err, "the core's shutdown request is not in RetroArch's log")
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()


def coprocessor_case(retroarch, program):
    retroarch.set_options({"bumpfx_87": "N"})
    try:
        code, err = retroarch.run(program, "--max-frames=5")
    finally:
        retroarch.set_options({})
    check(code != 0, "retroarch runs the core with the co-processor option N")
    check(f"[{program}] Numeric co-processor required" in err, "the programs' message is not in the log")


def main():
    core_dir, bumpshot, programs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    for tool in ("retroarch", "xdotool", "convert", "identify"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (./dev test installs it)")
            return SKIP
    server = x_server_for("for RetroArch")
    if server is None:
        return SKIP
    bound_the_run()
    scratch = tempfile.mkdtemp(prefix="bumpfx-retroarch-")
    retroarch = RetroArch(server, scratch, core_dir)
    missing = [program for program in programs if program not in FRAME_CASES]
    if missing:
        print(f"FAIL: no frame case for {', '.join(missing)} (FRAME_CASES)")
        return 1
    cases = [(f"{program}: {FRAME_CASES[program]} runs give bumpshot's frame {FRAME_CASES[program] - 1}",
              lambda p=program: frames_case(retroarch, bumpshot, p, FRAME_CASES[p]))
             for program in programs]
    cases += [(f"{programs[0]}: Esc ends the core as a shutdown request", lambda: escape_case(retroarch, programs[0])),
              (f"{programs[-1]}: the co-processor option N fails the start",
               lambda: coprocessor_case(retroarch, programs[-1]))]
    failed = 0
    try:
        for title, case in cases:
            try:
                case()
                print(f"ok   {title}")
            except (Failure, subprocess.SubprocessError, OSError) as error:
                failed += 1
                print(f"FAIL {title}: {error}")
    finally:
        server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
