#!/usr/bin/env python3
"""The Win32 player's GDI display under Wine, on a private X server.

  gdi_window_test.py --player quorbply.exe --helper bars_movie.exe

The helper (run under Wine) writes a movie of four colour bars with our
encoder and the pictures its frames must show. For every row of CASES the
player plays it in a loop with QUORB_DISPLAY=gdi; then:
- a window titled "QuorbPlay" appears;
- paused with space, its client area holds still and shows one of the
  frames exactly (a 24-bit screen shows the 8-bit palette's colours as
  they are);
- Enter steps to the next frame, which then stays;
- Escape ends the player with status 0, and the summary names the kind of
  buffer it drew with.

Exit status 0 passed, 1 failed, 77 skipped: a tool is missing or the build
has no back-end named gdi yet. The steps follow tests/sdl/x_session.cpp,
which cannot be built into the Win32 build; controller_test.py runs in the
same set-up. Every wait polls with a generous limit that only bounds a
failure; nothing is timed.
"""
import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WIDTH, HEIGHT, FRAMES = 160, 120, 4  # as bars_movie writes it
# Seconds a step may take before the test gives up on it; Wine's first
# start in a prefix can take long, as it brings the prefix up to date.
STEP_LIMIT = 30
START_LIMIT = 120
SESSION_LIMIT = 60

# name, switches, scale, the summary's display blitter
CASES = [
    ("DibSection", [], 1, "DIBSection"),
    ("DibSectionDoubled", ["/W320", "/H240"], 2, "DIBSection"),
    ("StandardDibs", ["/V3"], 1, "Standard Windows DIBs"),
    ("StandardDibsDoubled", ["/V3", "/W320", "/H240"], 2, "Standard Windows DIBs"),
]


class Failure(Exception):
    pass


def windows_path(path):
    # Wine's drive Z: is the Unix root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def title_pattern(title):
    """An xdotool search pattern matching exactly that title."""
    return "^%s$" % "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title)


class XServer:
    """Xvfb with one 640 x 480 screen of 24 bits, on a display it picks."""

    def __init__(self):
        self.process = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        limit = time.monotonic() + STEP_LIMIT
        while not number.endswith(b"\n") and time.monotonic() < limit:
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            return False
        self.display = ":" + number.decode().strip()
        return True

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STEP_LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


class Session:
    def __init__(self, args, x, work):
        self.args = args
        self.x = x
        self.work = work
        self.env = dict(os.environ, DISPLAY=x.display, WINEDEBUG="-all", QUORB_DISPLAY="gdi",
                        QUORB_NO_MESSAGE_BOXES="1")

    def run(self, command, limit=STEP_LIMIT):
        """A command's exit status and output; None when it ran out of time."""
        try:
            done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=limit)
        except subprocess.TimeoutExpired:
            return None, ""
        return done.returncode, done.stdout.decode(errors="replace")

    def wait_for_wine_session_end(self):
        # The session's desktop lives on the X server of whoever started it:
        # a session still running from other tests (with no display, or
        # another one) would keep our window off this server. So ours starts
        # afresh, and ends while this server still runs.
        status, _ = self.run(["wineserver", "-w"], SESSION_LIMIT)
        if status is None:
            print("note: a Wine session of this prefix is still running; its desktop may be elsewhere")

    def key(self, keys):
        self.run(["xdotool", "key", "--clearmodifiers", keys])

    def find_window(self, player, title="QuorbPlay"):
        """A shown window of exactly that title, while player runs."""
        limit = time.monotonic() + START_LIMIT
        while time.monotonic() < limit and player.poll() is None:
            status, out = self.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern(title)])
            ids = out.split()
            if status == 0 and ids:
                return ids[0]
            time.sleep(0.2)
        return None

    def capture(self, window):
        """The window's pixels as red, green, blue bytes, and its size."""
        status, out = self.run(["xdotool", "getwindowgeometry", window])
        size = None
        for line in out.splitlines():
            if "Geometry:" in line:
                w, h = line.split("Geometry:")[1].strip().split("x")
                size = (int(w), int(h))
        path = os.path.join(self.work, "shot.rgb")
        status, _ = self.run(["import", "-window", window, "-depth", "8", "rgb:" + path])
        if status != 0 or not size or not os.path.exists(path):
            raise Failure("the window could not be captured")
        with open(path, "rb") as f:
            pixels = f.read()
        os.remove(path)
        if len(pixels) != size[0] * size[1] * 3:
            raise Failure("the capture has %d bytes for a window of %dx%d" % (len(pixels), *size))
        return pixels, size


def load_frames(work):
    frames = []
    for f in range(FRAMES):
        with open(os.path.join(work, "frame-%d.rgb" % f), "rb") as file:
            frames.append(file.read())
    return frames


def scaled(frame, scale):
    """The frame with every pixel repeated scale times across and down."""
    if scale == 1:
        return frame
    rows = []
    for y in range(HEIGHT):
        row = frame[y * WIDTH * 3:(y + 1) * WIDTH * 3]
        wide = b"".join(row[x * 3:x * 3 + 3] * scale for x in range(WIDTH))
        rows.extend([wide] * scale)
    return b"".join(rows)


def client_area(pixels, size, scale, expected):
    """The client area's pixels: the whole X window (Wine leaves the frame
    to the window manager), else the frame-sized part of it that shows a
    frame, should Wine draw the frame itself."""
    w, h = WIDTH * scale, HEIGHT * scale
    if size == (w, h):
        return pixels
    if size[0] < w or size[1] < h:
        raise Failure("the window is %dx%d, smaller than the picture's %dx%d" % (*size, w, h))

    def part(dx, dy):
        return b"".join(pixels[((dy + y) * size[0] + dx) * 3:((dy + y) * size[0] + dx + w) * 3] for y in range(h))

    for dy in range(size[1] - h + 1):
        for dx in range(size[0] - w + 1):
            first = pixels[(dy * size[0] + dx) * 3:(dy * size[0] + dx + w) * 3]
            if any(first == e[:w * 3] for e in expected):
                shown = part(dx, dy)
                if shown in expected:
                    return shown
    return part((size[0] - w) // 2, size[1] - h)


def describe(shown, expected, scale):
    """Which frame the picture is closest to and where it first differs."""
    w = WIDTH * scale
    best, best_same, first = 0, -1, 0
    for f, e in enumerate(expected):
        same = sum(1 for p in range(0, len(e), 3) if shown[p:p + 3] == e[p:p + 3])
        if same > best_same:
            best, best_same = f, same
            first = next((p for p in range(0, len(e), 3) if shown[p:p + 3] != e[p:p + 3]), 0)
    e = expected[best]
    return "closest frame %d: %d of %d pixels agree; first difference at (%d, %d): %s shown, %s expected" % (
        best, best_same, len(e) // 3, (first // 3) % w, (first // 3) // w, tuple(shown[first:first + 3]),
        tuple(e[first:first + 3]))


def save_picture(work, name, shown, scale):
    path = os.path.join(work, name + ".png")
    raw = path + ".rgb"
    with open(raw, "wb") as f:
        f.write(shown)
    subprocess.run(["convert", "-size", "%dx%d" % (WIDTH * scale, HEIGHT * scale), "-depth", "8", "rgb:" + raw,
                    path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(raw)
    return path


def still_frame(session, window, scale, expected, name):
    """The frame shown once the picture has stopped changing."""
    limit = time.monotonic() + STEP_LIMIT
    while time.monotonic() < limit:
        before = client_area(*session.capture(window), scale, expected)
        time.sleep(0.4)
        after = client_area(*session.capture(window), scale, expected)
        if before != after:
            continue
        time.sleep(0.4)
        again = client_area(*session.capture(window), scale, expected)
        if again != after:
            continue
        if after in expected:
            return expected.index(after)
        raise Failure("the still picture is no frame of the movie (%s; saved as %s)" % (
            describe(after, expected, scale), save_picture(session.work, name, after, scale)))
    raise Failure("the picture never held still: the player is not paused")


def run_case(session, movie, frames, case):
    name, switches, scale, blitter = case
    expected = [scaled(f, scale) for f in frames]
    output_path = os.path.join(session.work, name + ".out")
    with open(output_path, "wb") as output:
        player = subprocess.Popen(["wine", session.args.player, windows_path(movie), "/L", "/S", *switches],
                                  env=session.env, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT)

    def player_output():
        with open(output_path, "rb") as f:
            return f.read().decode(errors="replace").replace("\r", "")

    try:
        window = session.find_window(player)
        if not window:
            raise Failure("no window titled QuorbPlay appeared; the player wrote:\n" + player_output())
        session.run(["xdotool", "windowfocus", "--sync", window])

        session.key("space")
        paused = still_frame(session, window, scale, expected, name + "-paused")
        following = (paused + 1) % FRAMES
        session.key("Return")
        limit = time.monotonic() + STEP_LIMIT
        while client_area(*session.capture(window), scale, expected) != expected[following]:
            if time.monotonic() > limit:
                raise Failure("Enter did not step from frame %d to frame %d" % (paused, following))
            time.sleep(0.1)
        # One step only, and still paused after it.
        stepped = still_frame(session, window, scale, expected, name + "-stepped")
        if stepped != following:
            raise Failure("after one step from frame %d the window holds frame %d" % (paused, stepped))

        session.key("Escape")
        try:
            status = player.wait(STEP_LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure("Escape did not end the player")
        text = player_output()
        if status != 0:
            raise Failure("the player ended with status %d; it wrote:\n%s" % (status, text))
        lines = [line.strip() for line in text.splitlines()]
        if "Display blitter: " + blitter not in lines:
            raise Failure("the summary does not name the blitter %r:\n%s" % (blitter, text))
        if "Screen colors: 16777216" not in lines:
            raise Failure("the summary does not report the 24-bit screen:\n%s" % text)
        print("%s: frame %d, then frame %d after Enter; %s" % (name, paused, following, blitter))
    finally:
        if player.poll() is None:
            player.kill()
            player.wait()


def missing_tool():
    for tool in ("Xvfb", "xdotool", "import", "convert", "wine", "wineserver"):
        if not shutil.which(tool):
            return tool
    return None


def run_cases(args, cases, run_case):
    """Brings up the X server and a Wine session of our own, writes the movie
    with the helper and calls run_case(session, movie, case) for every case,
    a Failure failing that case only. The exit status."""
    tool = missing_tool()
    if tool:
        print("SKIP: %s is not installed" % tool)
        return SKIP
    # Ended like the players: the server and the Wine session go on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    x = XServer()
    if not x.start():
        print("SKIP: Xvfb did not start")
        return SKIP
    work = tempfile.mkdtemp(prefix="quorb_gdi_")
    session = Session(args, x, work)
    failed = []
    try:
        session.wait_for_wine_session_end()
        status, out = session.run(["wine", args.helper, "--has", "gdi"], START_LIMIT)
        if status == 1:
            print("SKIP: this build has no display back-end named gdi")
            return SKIP
        if status != 0:
            print("FAIL: the helper did not run under Wine (status %s):\n%s" % (status, out))
            return 1
        status, out = session.run(["wine", args.helper, windows_path(work)])
        if status != 0:
            print("FAIL: the helper did not write the movie:\n" + out)
            return 1
        movie = os.path.join(work, "bars.Qrb")
        for case in cases:
            try:
                run_case(session, movie, case)
            except Failure as failure:
                failed.append(case[0])
                print("FAIL %s: %s" % (case[0], failure))
    finally:
        session.wait_for_wine_session_end()
        x.stop()
        if failed:
            print("pictures and output kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("failed: " + ", ".join(failed))
        return 1
    print("all %d cases passed" % len(cases))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--helper", required=True)
    args = parser.parse_args()

    def each(session, movie, case):
        run_case(session, movie, load_frames(session.work), case)

    return run_cases(args, CASES, each)


if __name__ == "__main__":
    sys.exit(main())
