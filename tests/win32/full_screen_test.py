#!/usr/bin/env python3
"""The Win32 player's full-screen kinds under Wine, on a private X server.

  full_screen_test.py --player quorbply.exe --helper bars_movie.exe --library-test full_screen_library_test.exe

For every row of CASES the player plays the colour bars movie in a loop
with the row's display switch, through our own DISPDIB.DLL. That library
shows its 320 x 240 or 320 x 200 mode on a topmost window covering the
screen, at the largest whole multiple that fits, centred, with black
around it; a frame sent to it lands centred in the mode, while the direct
kind decodes into the mode's display memory at its top-left corner. Then:
- a window of the player with no title covers the 640 x 480 screen;
- paused with space, the screen holds still and shows exactly one of the
  frames, doubled, where the mode puts it, black everywhere else; Enter
  steps to the next frame, which then stays: the keyboard reaches the
  player although the full-screen window has the focus;
- a task switch (an X window of another program takes the focus, which
  hands the screen back to the desktop: the library blanks it) and back
  (a click on the full-screen window) brings back exactly the picture
  shown before, while still paused: the frame sent again, or the saved
  display memory put back;
- Escape ends the player with status 0, and the summary names the kind.
The last row runs the GoogleTest program given, which talks to the library
and to full-screen buffers directly, on the same X server, as Wine makes no
windows without one; it must end with status 0.

The X server, the Wine session and the movie come from gdi_window_test.py.
Exit status 0 passed, 1 failed, 77 skipped. Every wait polls with a generous
limit that only bounds a failure; nothing is timed.
"""
import argparse
import collections
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from gdi_window_test import (FRAMES, HEIGHT, SKIP, START_LIMIT, STEP_LIMIT, WIDTH, Failure,  # noqa: E402
                             end_with_escape, load_frames, run_cases, scaled, windows_path)

SCREEN = (640, 480)  # the size gdi_window_test's X server has
MODE_WIDTH = 320
SCALE = 2  # the largest whole multiple of either mode that fits the screen

# origin: where the buffer's top-left corner lands in the mode: a sent
# frame (the buffer's width x its height) centred, the direct kind's
# display memory at (0, 0). Kind 1 pads a 120-row video to 204 rows.
Case = collections.namedtuple("Case", "name switches blitter mode_height origin")
CASES = [
    Case("FullScreen240", ["/V1"], "Full screen 320x240", 240, ((MODE_WIDTH - WIDTH) // 2, (240 - 204) // 2)),
    Case("FullScreen200", ["/V2", "/B"], "Full screen 320x200", 200,
         ((MODE_WIDTH - WIDTH) // 2, (200 - HEIGHT) // 2)),
    Case("FullScreenDirect", ["/V2"], "Full screen 320x200 direct", 200, (0, 0)),
]
Program = collections.namedtuple("Program", "name")
LIBRARY_TEST = Program("LibraryTest")


def frame_place(case):
    """The screen rectangle the video's frame covers: x, y, width, height."""
    x = (SCREEN[0] - MODE_WIDTH * SCALE) // 2 + case.origin[0] * SCALE
    y = (SCREEN[1] - case.mode_height * SCALE) // 2 + case.origin[1] * SCALE
    return x, y, WIDTH * SCALE, HEIGHT * SCALE


def screen_picture(frame, case):
    """The whole screen showing the frame: black but for the doubled frame."""
    x, y, w, h = frame_place(case)
    screen = bytearray(SCREEN[0] * SCREEN[1] * 3)
    picture = scaled(frame, SCALE)
    for row in range(h):
        start = ((y + row) * SCREEN[0] + x) * 3
        screen[start:start + w * 3] = picture[row * w * 3:(row + 1) * w * 3]
    return bytes(screen)


def capture_screen(session):
    """The root window's pixels as red, green, blue bytes."""
    path = os.path.join(session.work, "screen.rgb")
    status, _ = session.run(["import", "-window", "root", "-depth", "8", "rgb:" + path])
    if status != 0 or not os.path.exists(path):
        raise Failure("the screen could not be captured")
    with open(path, "rb") as f:
        pixels = f.read()
    os.remove(path)
    if len(pixels) != SCREEN[0] * SCREEN[1] * 3:
        raise Failure("the screen capture has %d bytes" % len(pixels))
    return pixels


def region(pixels, place):
    x, y, w, h = place
    return b"".join(pixels[((y + row) * SCREEN[0] + x) * 3:((y + row) * SCREEN[0] + x + w) * 3] for row in range(h))


def save_screen(session, name, pixels):
    path = os.path.join(session.work, name + ".png")
    raw = path + ".rgb"
    with open(raw, "wb") as f:
        f.write(pixels)
    subprocess.run(["convert", "-size", "%dx%d" % SCREEN, "-depth", "8", "rgb:" + raw, path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(raw)
    return path


def find_full_screen_window(session, player):
    """The player's untitled window covering the screen."""
    limit = time.monotonic() + START_LIMIT
    while time.monotonic() < limit and player.poll() is None:
        _, out = session.run(["xdotool", "search", "--onlyvisible", "--classname", "^quorbply\\.exe$"])
        for window in out.split():
            _, name = session.run(["xdotool", "getwindowname", window])
            _, geometry = session.run(["xdotool", "getwindowgeometry", window])
            if name.strip() == "" and "Position: 0,0" in geometry and "Geometry: %dx%d" % SCREEN in geometry:
                return window
        time.sleep(0.2)
    return None


def wait_for(session, what, test, name):
    """Polls the screen until test(pixels) holds; the last capture."""
    limit = time.monotonic() + STEP_LIMIT
    while True:
        pixels = capture_screen(session)
        if test(pixels):
            return pixels
        if time.monotonic() > limit:
            raise Failure("%s (screen saved as %s)" % (what, save_screen(session, name, pixels)))
        time.sleep(0.1)


def still_frame(session, expected, name):
    """The frame on the screen once it has stopped changing."""
    limit = time.monotonic() + STEP_LIMIT
    while time.monotonic() < limit:
        before = capture_screen(session)
        time.sleep(0.4)
        after = capture_screen(session)
        if before != after:
            continue
        time.sleep(0.4)
        if capture_screen(session) != after:
            continue
        if after in expected:
            return expected.index(after)
        raise Failure("the still screen shows no frame of the movie where the mode puts it (saved as %s)" %
                      save_screen(session, name, after))
    raise Failure("the screen never held still: the player is not paused")


def task_switch(session, window, case, expected, frame):
    """Another program's window takes the focus, then the full-screen one
    is clicked: the same picture must come back."""
    place = frame_place(case)
    black = bytes(place[2] * place[3] * 3)
    # Off the picture, in the screen's bottom-right corner.
    other = subprocess.Popen(["xmessage", "-name", "quorb_other", "-geometry", "+%d+%d" % (SCREEN[0] - 60, SCREEN[1] - 30),
                              "other"], env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        limit = time.monotonic() + STEP_LIMIT
        ids = []
        while not ids and time.monotonic() < limit:
            _, out = session.run(["xdotool", "search", "--onlyvisible", "--classname", "^quorb_other$"])
            ids = out.split()
            time.sleep(0.1)
        if not ids:
            raise Failure("the other program's window did not appear")
        session.run(["xdotool", "windowfocus", "--sync", ids[0]])
        wait_for(session, "switching away did not hand the screen back (the picture stayed)",
                 lambda pixels: region(pixels, place) == black, case.name + "-away")
    finally:
        other.terminate()
        other.wait()
    session.run(["xdotool", "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 2), "click", "1"])
    session.run(["xdotool", "windowfocus", "--sync", window])
    wait_for(session, "switching back did not bring frame %d back exactly" % frame,
             lambda pixels: pixels == expected[frame], case.name + "-back")


def run_case(session, movie, case):
    expected = [screen_picture(f, case) for f in load_frames(session.work)]
    output_path = os.path.join(session.work, case.name + ".out")
    with open(output_path, "wb") as output:
        player = subprocess.Popen(["wine", session.args.player, windows_path(movie), "/L", "/S", *case.switches],
                                  env=session.env, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT)

    def player_output():
        with open(output_path, "rb") as f:
            return f.read().decode(errors="replace").replace("\r", "")

    try:
        window = find_full_screen_window(session, player)
        if not window:
            raise Failure("no full-screen window appeared; the player wrote:\n" + player_output())
        session.run(["xdotool", "windowfocus", "--sync", window])
        wait_for(session, "the screen never showed a frame where the mode puts it",
                 lambda pixels: pixels in expected, case.name + "-first")

        session.key("space")
        paused = still_frame(session, expected, case.name + "-paused")
        following = (paused + 1) % FRAMES
        session.key("Return")
        wait_for(session, "Enter did not step from frame %d to frame %d" % (paused, following),
                 lambda pixels: pixels == expected[following], case.name + "-step")
        stepped = still_frame(session, expected, case.name + "-stepped")
        if stepped != following:
            raise Failure("after one step from frame %d the screen holds frame %d" % (paused, stepped))

        task_switch(session, window, case, expected, following)

        end_with_escape(session, player, player_output, case.blitter)
        print("%s: frame %d, frame %d after Enter and again after a task switch; %s" % (
            case.name, paused, following, case.blitter))
    finally:
        if player.poll() is None:
            player.kill()
            player.wait()


def run_program(session, case):
    status, out = session.run(["wine", session.args.library_test], START_LIMIT)
    if status != 0:
        raise Failure("%s ended with status %s:\n%s" % (session.args.library_test, status, out))
    print("%s: %s" % (case.name, out.strip().splitlines()[-1] if out.strip() else "passed"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--library-test", required=True)
    parser.add_argument("--case", action="append", help="run only the named case (may be repeated)")
    args = parser.parse_args()
    # The other program of the task switch.
    if not shutil.which("xmessage"):
        print("SKIP: xmessage is not installed")
        return SKIP
    library = os.path.join(os.path.dirname(os.path.abspath(args.player)), "DISPDIB.DLL")
    if not os.path.exists(library):
        print("FAIL: no DISPDIB.DLL beside the player")
        return 1
    cases = [case for case in CASES + [LIBRARY_TEST] if not args.case or case.name in args.case]
    return run_cases(args, cases, lambda session, movie, case: (
        run_program(session, case) if case is LIBRARY_TEST else run_case(session, movie, case)))


if __name__ == "__main__":
    sys.exit(main())
