#!/usr/bin/env python3
"""Start-up time of the desktop programs, as `./dev bench` reports it: from just before exec to
frame 0 presented in the window, median of 20 launches each, in a private Xvfb at 1600x1200x24
with the window at its default 1280x960. The program reports the moment (steady clock, the same
CLOCK_MONOTONIC as Python's time.monotonic) on standard error when BUMPFX_REPORT_FIRST_FRAME is
set, and is ended with SIGTERM right after.

usage: startup_bench.py BIN-DIR PROGRAM...
"""

import os
import select
import signal
import statistics
import subprocess
import sys
import time

LAUNCHES = 20


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                               "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 10)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            server.kill()
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def launch(path, display):
    """Milliseconds from just before exec to frame 0 presented."""
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(DISPLAY=display, BUMPFX_REPORT_FIRST_FRAME="1")
    started = time.monotonic()
    child = subprocess.Popen([path], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    try:
        line = child.stderr.readline().decode()
        if not line.startswith("frame 0 presented at "):
            raise RuntimeError(f"{path}: {line.strip() or 'no report of frame 0'}")
        return (float(line.split()[4]) - started) * 1000
    finally:
        child.send_signal(signal.SIGTERM)
        child.communicate(timeout=10)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, programs = sys.argv[1], sys.argv[2:]
    server, display = start_xvfb()
    try:
        print(f"\nStart-up: exec to frame 0 presented, {LAUNCHES} launches each (Xvfb 1600x1200x24, window 1280x960)")
        print(f"  {'program':<9} {'median ms':>10} {'min ms':>8} {'max ms':>8}")
        for program in programs:
            times = [launch(os.path.join(bin_dir, program), display) for _ in range(LAUNCHES)]
            print(f"  {program:<9} {statistics.median(times):10.1f} {min(times):8.1f} {max(times):8.1f}")
    finally:
        os.killpg(server.pid, signal.SIGTERM)
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
