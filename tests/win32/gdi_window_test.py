#!/usr/bin/env python3
"""The Win32 player's GDI display under Wine, on a private X server.

  gdi_window_test.py --player quorbply.exe --helper bars_movie.exe

The helper (run under Wine) writes a movie of four colour bars with our
encoder and the pictures its frames must show. For every row of CASES the
player plays it in a loop with QUORB_DISPLAY=gdi, on a screen of the row's
depth; then:
- a window titled "QuorbPlay" appears;
- paused with space, its client area holds still and shows one of the
  frames: exactly on a 24-bit screen (it shows the 8-bit palette's colours
  as they are), within two 5-bit levels per channel on a 16-bit one (the X
  server widens 5-6-5 pixels its own way); doubled plainly, with every odd
  row black (interlaced), or as the blit library smooths it;
- Enter steps to the next frame, which then stays;
- Escape ends the player with status 0, and the summary reports the
  screen's colours and names exactly how it drew: the kind of buffer, and
  the blit mode when it wrote to the screen through DirectDraw.
Cases marked win31 run with Wine telling the player it is on Windows 3.1
(Win32s): kind 5 then draws through our WING32.DLL, and both kinds keep
their rows bottom-up.

Exit status 0 passed, 1 failed, 77 skipped: a tool is missing or the build
has no back-end named gdi yet. The steps follow tests/sdl/x_session.cpp,
which cannot be built into the Win32 build; controller_test.py runs in the
same set-up. Every wait polls with a generous limit that only bounds a
failure; nothing is timed.
"""
import argparse
import collections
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
BAR_HEIGHT = 88  # rows of bars above the grey strip
# Seconds a step may take before the test gives up on it; Wine's first
# start in a prefix can take long, as it brings the prefix up to date.
STEP_LIMIT = 30
START_LIMIT = 120
SESSION_LIMIT = 60

# Two 5-bit levels: the X server's widening of 5-6-5 pixels, far below the
# differences between the bars.
HIGH_COLOUR_TOLERANCE = 16
SCREEN_COLOURS = {24: 16777216, 16: 65536}
PLAIN, INTERLACED, SMOOTHED = "plain", "interlaced", "smoothed"
DIRECT = "DIBSection with accelerated blitting "
MMX = "{mmx}"  # " using MMX" where the blit library takes its MMX loops

# The summary's display blitter is the whole line after "Display blitter: ".
# A case's system, when given, is the Windows version Wine reports to the
# player (WIN31: Win32s, whose GDI has no DIB sections, so kind 5 takes WinG);
# its dlls, Wine's DLL overrides for the player.
Case = collections.namedtuple("Case", "name depth switches scale picture blitter system dlls",
                              defaults=(None, None))
DOUBLED = ["/W320", "/H240"]
WIN31 = "win31"
CASES = [
    Case("DibSection", 24, [], 1, PLAIN, "DIBSection"),
    Case("DibSectionDoubled", 24, DOUBLED, 2, PLAIN, "DIBSection"),
    Case("StandardDibs", 24, ["/V3"], 1, PLAIN, "Standard Windows DIBs"),
    Case("StandardDibsDoubled", 24, ["/V3", *DOUBLED], 2, PLAIN, "Standard Windows DIBs"),
    # On a 16-bit screen kind 5 writes into the screen through DirectDraw.
    Case("DirectDraw", 16, [], 1, PLAIN, DIRECT + "(16-bit 1x)"),
    Case("DirectDrawDoubled", 16, DOUBLED, 2, PLAIN, DIRECT + "(16-bit 2x%s)" % MMX),
    Case("DirectDrawInterlaced", 16, ["/V128", *DOUBLED], 2, INTERLACED,
         DIRECT + "(16-bit 2x Interlaced%s)" % MMX),
    Case("DirectDrawSmoothed", 16, ["/V256", *DOUBLED], 2, SMOOTHED, DIRECT + "(16-bit 2x Smoothing)"),
    # /V384 keeps it on GDI.
    Case("NoDirectDraw", 16, ["/V384"], 1, PLAIN, "DIBSection"),
    # Xvfb has only its own mode, so the switch to 800x600 is refused: the
    # player plays on as it was.
    Case("DisplayModeRefused", 24, ["/D3"], 1, PLAIN, "DIBSection"),
    # Our WING32.DLL beside the player recommends bottom-up rows; standard
    # DIBs are bottom-up without CreateDIBSection.
    Case("WinG", 24, [], 1, PLAIN, "WinG", WIN31),
    Case("WinGDoubled", 24, DOUBLED, 2, PLAIN, "WinG", WIN31),
    Case("StandardDibsWin31", 24, ["/V3"], 1, PLAIN, "Standard Windows DIBs", WIN31),
    Case("StandardDibsWin31Doubled", 24, ["/V3", *DOUBLED], 2, PLAIN, "Standard Windows DIBs", WIN31),
    # Without any WinG the automatic choice is standard DIBs.
    Case("NoWinG", 24, [], 1, PLAIN, "Standard Windows DIBs", WIN31, "wing32=d"),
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
    """Xvfb with one 640 x 480 screen of depth bits, on a display it picks."""

    def __init__(self, depth=24):
        self.depth = depth
        self.process = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x%d" % self.depth, "-nolisten", "tcp", "-noreset"],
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
        # Wine has a WING32.DLL of its own, which it prefers to the one beside
        # the player; the player is to load ours.
        self.env = self.with_dlls("wing32=n")

    def with_dlls(self, dlls):
        """The environment with these DLL overrides in place of any others
        for the same DLLs."""
        named = {o.split("=")[0]: o for o in self.env.get("WINEDLLOVERRIDES", "").split(";") if o}
        named.update({o.split("=")[0]: o for o in dlls.split(";") if o})
        return dict(self.env, WINEDLLOVERRIDES=";".join(named.values()))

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

    def report_system(self, version):
        """Makes Wine report that Windows version (None: its own) to the
        player alone, in this prefix's registry."""
        key = "HKCU\\Software\\Wine\\AppDefaults\\" + os.path.basename(self.args.player)
        if version:
            command = ["wine", "reg", "add", key, "/v", "Version", "/d", version, "/f"]
        else:
            command = ["wine", "reg", "delete", key, "/v", "Version", "/f"]
        status, out = self.run(command, START_LIMIT)
        if version and status != 0:
            raise Failure("Wine's version for the player could not be set:\n" + out)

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


def load_frames(work, name="frame"):
    frames = []
    for f in range(FRAMES):
        with open(os.path.join(work, "%s-%d.rgb" % (name, f)), "rb") as file:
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


def interlaced(picture, scale):
    """The picture with every odd row black."""
    row = WIDTH * scale * 3
    black = bytes(row)
    return b"".join(picture[y * row:(y + 1) * row] if y % 2 == 0 else black for y in range(HEIGHT * scale))


def same_picture(shown, expected, depth):
    """Exactly the picture; on a 16-bit screen within the tolerance."""
    if len(shown) != len(expected):
        return False
    if shown == expected:
        return True
    if depth != 16:
        return False
    return all(-HIGH_COLOUR_TOLERANCE <= a - b <= HIGH_COLOUR_TOLERANCE for a, b in zip(shown, expected))


def shown_frame(shown, expected, depth):
    """The number of the frame the picture is, or None. expected holds, per
    frame, the pictures that may show it."""
    return next((f for f, looks in enumerate(expected) if any(same_picture(shown, e, depth) for e in looks)), None)


def client_area(pixels, size, scale, expected, depth):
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
            if any(same_picture(first, e[:w * 3], depth) for looks in expected for e in looks):
                shown = part(dx, dy)
                if shown_frame(shown, expected, depth) is not None:
                    return shown
    return part((size[0] - w) // 2, size[1] - h)


def describe(shown, expected, scale, depth):
    """Which frame the picture is closest to and where it first differs."""
    w = WIDTH * scale
    best, best_same, first, e = 0, -1, 0, expected[0][0]
    for f, look in ((f, look) for f, looks in enumerate(expected) for look in looks):
        agree = [same_picture(shown[p:p + 3], look[p:p + 3], depth) for p in range(0, len(look), 3)]
        if sum(agree) > best_same:
            best, best_same, e = f, sum(agree), look
            first = 3 * next((p for p, a in enumerate(agree) if not a), 0)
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


def still_frame(session, window, scale, expected, depth, name):
    """The frame shown once the picture has stopped changing."""
    limit = time.monotonic() + STEP_LIMIT
    while time.monotonic() < limit:
        before = client_area(*session.capture(window), scale, expected, depth)
        time.sleep(0.4)
        after = client_area(*session.capture(window), scale, expected, depth)
        if before != after:
            continue
        time.sleep(0.4)
        again = client_area(*session.capture(window), scale, expected, depth)
        if again != after:
            continue
        frame = shown_frame(after, expected, depth)
        if frame is not None:
            return frame
        raise Failure("the still picture is no frame of the movie (%s; saved as %s)" % (
            describe(after, expected, scale, depth), save_picture(session.work, name, after, scale)))
    raise Failure("the picture never held still: the player is not paused")


def with_seam_of(picture, earlier):
    """The smoothed picture with the row below the bars as the earlier
    picture has it."""
    seam = slice(2 * BAR_HEIGHT * 2 * WIDTH * 3, (2 * BAR_HEIGHT + 1) * 2 * WIDTH * 3)
    return picture[:seam.start] + earlier[seam] + picture[seam.stop:]


def expected_pictures(frames, smoothed, case):
    """Per frame, the pictures that may show it."""
    if case.picture == SMOOTHED:
        # The strip never changes, so a frame after the first is presented
        # as the bars' rectangle only. Smoothing never reads outside the
        # rectangle it draws, so the row that blends the strip with the bars
        # above it keeps what the last whole present drew, from any frame.
        return [[p] + [with_seam_of(p, q) for q in smoothed if q != p] for p in smoothed]
    pictures = [scaled(f, case.scale) for f in frames]
    if case.picture == INTERLACED:
        pictures = [interlaced(p, case.scale) for p in pictures]
    return [[p] for p in pictures]


def run_case(session, movie, expected, blitter, case):
    name, depth, switches, scale = case.name, case.depth, case.switches, case.scale
    output_path = os.path.join(session.work, name + ".out")
    with open(output_path, "wb") as output:
        env = session.with_dlls(getattr(case, "dlls", None) or "")
        player = subprocess.Popen(["wine", session.args.player, windows_path(movie), "/L", "/S", *switches],
                                  env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)

    def player_output():
        with open(output_path, "rb") as f:
            return f.read().decode(errors="replace").replace("\r", "")

    try:
        window = session.find_window(player)
        if not window:
            raise Failure("no window titled QuorbPlay appeared; the player wrote:\n" + player_output())
        session.run(["xdotool", "windowfocus", "--sync", window])

        session.key("space")
        paused = still_frame(session, window, scale, expected, depth, name + "-paused")
        following = (paused + 1) % FRAMES
        session.key("Return")
        limit = time.monotonic() + STEP_LIMIT
        while True:
            shown = client_area(*session.capture(window), scale, expected, depth)
            if shown_frame(shown, expected, depth) == following:
                break
            if time.monotonic() > limit:
                raise Failure("Enter did not step from frame %d to frame %d (%s; saved as %s)" % (
                    paused, following, describe(shown, expected, scale, depth),
                    save_picture(session.work, name + "-step", shown, scale)))
            time.sleep(0.1)
        # One step only, and still paused after it.
        stepped = still_frame(session, window, scale, expected, depth, name + "-stepped")
        if stepped != following:
            raise Failure("after one step from frame %d the window holds frame %d" % (paused, stepped))

        text, lines = end_with_escape(session, player, player_output, blitter)
        if "Screen colors: %d" % SCREEN_COLOURS[depth] not in lines:
            raise Failure("the summary does not report the %d-bit screen:\n%s" % (depth, text))
        print("%s: frame %d, then frame %d after Enter; %s" % (name, paused, following, blitter))
    finally:
        if player.poll() is None:
            player.kill()
            player.wait()


def end_with_escape(session, player, player_output, blitter):
    """Escape ends the player with status 0 and its summary names the
    blitter. The player's output, and its lines stripped."""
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
    return text, lines


def missing_tool():
    for tool in ("Xvfb", "xdotool", "import", "convert", "wine", "wineserver"):
        if not shutil.which(tool):
            return tool
    return None


def run_cases(args, cases, run_case):
    """Brings up an X server and a Wine session of our own per screen depth
    (a case's depth field, else 24), writes the movie with the helper and
    calls run_case(session, movie, case) for every case on the server of
    its depth, a Failure failing that case only. Cases with a system field
    run in a session of their own, with Wine reporting that version to the
    player, taken back afterwards. The exit status."""
    tool = missing_tool()
    if tool:
        print("SKIP: %s is not installed" % tool)
        return SKIP
    # Ended like the players: the server and the Wine session go on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    depths = {}
    for case in cases:
        depths.setdefault((getattr(case, "depth", 24), getattr(case, "system", None)), []).append(case)
    work = tempfile.mkdtemp(prefix="quorb_gdi_")
    movie = os.path.join(work, "bars.Qrb")
    failed = []
    try:
        for (depth, system), cases_at_depth in depths.items():
            x = XServer(depth)
            if not x.start():
                if not os.path.exists(movie):
                    print("SKIP: Xvfb did not start")
                    return SKIP
                # Once it has run at one depth, it should at every depth.
                failed.extend(case[0] for case in cases_at_depth)
                print("FAIL: Xvfb did not start at depth %d" % depth)
                continue
            session = Session(args, x, work)
            try:
                session.wait_for_wine_session_end()
                if not os.path.exists(movie):
                    status, out = session.run(["wine", args.helper, "--has", "gdi"], START_LIMIT)
                    if status == 1:
                        print("SKIP: this build has no display back-end named gdi")
                        return SKIP
                    if status != 0:
                        print("FAIL: the helper did not run under Wine (status %s):\n%s" % (status, out))
                        return 1
                    status, out = session.run(["wine", args.helper, windows_path(work)])
                    if status != 0 or not os.path.exists(movie):
                        print("FAIL: the helper did not write the movie:\n" + out)
                        return 1
                try:
                    # Also without a system: a run killed midway may have left one set.
                    session.report_system(system)
                    for case in cases_at_depth:
                        try:
                            run_case(session, movie, case)
                        except Failure as failure:
                            failed.append(case[0])
                            print("FAIL %s: %s" % (case[0], failure))
                except Failure as failure:
                    failed.extend(case[0] for case in cases_at_depth)
                    print("FAIL: %s" % failure)
            finally:
                if system:
                    session.report_system(None)
                session.wait_for_wine_session_end()
                x.stop()
    finally:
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
    parser.add_argument("--case", action="append", help="run only the named case (may be repeated)")
    args = parser.parse_args()
    cases = [case for case in CASES if not args.case or case.name in args.case]

    mmx = []

    def each(session, movie, case):
        blitter = case.blitter
        if MMX in blitter:
            if not mmx:
                status, out = session.run(["wine", args.helper, "--mmx"])
                if status not in (0, 1):
                    raise Failure("the helper did not say whether the blit library takes MMX loops:\n" + out)
                mmx.append(" using MMX" if status == 0 else "")
            blitter = blitter.replace(MMX, mmx[0])
        expected = expected_pictures(load_frames(session.work), load_frames(session.work, "smoothed"), case)
        run_case(session, movie, expected, blitter, case)

    return run_cases(args, cases, each)


if __name__ == "__main__":
    sys.exit(main())
