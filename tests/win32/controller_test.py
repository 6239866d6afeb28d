#!/usr/bin/env python3
"""The /# controller hand-off of the Win32 player, under Wine on a private X server.

  controller_test.py --player quorbply.exe --helper bars_movie.exe --controller controller.exe

For every row of CASES the controller (run under Wine) opens its window
with the case's title and answer to the identify message and starts the
player on the colour bars movie, looping, with /# naming that window. Then:
- the player's window appears, owned by the controller when the player
  keeps it, a window of its own when not: as the controller finds it
  through Win32, and as the X server has it (transient for the
  controller's window);
- Escape ends the player with status 0;
- the identify message came exactly once when the title is a controller's,
  never otherwise;
- the controller got exactly one WM_COPYDATA, code 4660, holding the
  hand-off text and the 16 zero bytes after it, or none at all when it
  answered that it takes care of everything itself;
- the information text is on the terminal only when the window's title is
  no controller's; with message boxes on, its box is owned by the
  controller, and the hand-off waits until Enter has closed it.

The X server, the Wine session and the movie come from gdi_window_test.py.
Exit status 0 passed, 1 failed, 77 skipped. Every wait polls with a generous
limit that only bounds a failure; nothing is timed.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from gdi_window_test import (SKIP, START_LIMIT, STEP_LIMIT, Failure, run_cases, title_pattern,  # noqa: E402
                             windows_path)

HAND_OFF = b"QuorbPlay - V3.1r  Copyright (C) the QuorbPly project"
HAND_OFF_BYTES = HAND_OFF + bytes(16)
INFORMATION_CAPTION = "QuorbPlay - V3.1r"
INFORMATION = [INFORMATION_CAPTION, "QuorbPlay plays Quorbel video files: palettised animation in",
               "Questions and reports: the QuorbPly project's issue tracker."]
TAKES_OVER = 8995

Case = collections.namedtuple("Case", "name title answer boxes identifies relation hand_off information")
CASES = [
    # The player keeps the controller: parent and hand-off, but no
    # information box, as the controller shows its own.
    Case("KeepsItsRole", "Quorbel for Windows", 0, False, 1, "owned", True, False),
    # The controller takes care of everything: the player forgets it.
    Case("TakesCareOfEverything", "Quorbel for Windows 2.0", TAKES_OVER, False, 1, "top-level", False, False),
    # Any other window is not asked, but is the parent and hears the hand-off.
    Case("NoController", "Some Editor", TAKES_OVER, False, 0, "owned", True, True),
    Case("NoControllerWithBoxes", "Some Editor", TAKES_OVER, True, 0, "owned", True, True),
]


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace").replace("\r", "")
    except FileNotFoundError:
        return ""


def wait_for_line(path, word, process):
    """The first line of the report beginning with word, once written."""
    limit = time.monotonic() + START_LIMIT
    while time.monotonic() < limit:
        for line in read_text(path).splitlines():
            if line.split(" ", 1)[0] == word:
                return line
        if process.poll() is not None:
            break
        time.sleep(0.1)
    return None


def x_owner(session, window):
    """The X window the window is transient for, as Wine marks an owned
    window for the window manager; None when it is not."""
    status, out = session.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"])
    found = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
    return int(found.group(1), 16) if found else None


def check_x_owner(session, window, what, case, details):
    owner = x_owner(session, window)
    status, out = session.run(["xdotool", "search", "--name", title_pattern(case.title)])
    controllers = [int(w) for w in out.split()] if status == 0 else []
    if case.relation == "owned" and owner not in controllers:
        raise Failure("on the X server %s is not the controller's (transient for %s, the controller is %s)" % (
            what, owner, controllers) + details())
    if case.relation == "top-level" and owner is not None:
        raise Failure("on the X server %s is transient for %s" % (what, owner) + details())


def run_case(session, movie, case):
    report_path = os.path.join(session.work, case.name + ".report")
    output_path = os.path.join(session.work, case.name + ".out")
    env = dict(session.env)
    if case.boxes:
        del env["QUORB_NO_MESSAGE_BOXES"]
    with open(output_path, "wb") as output:
        controller = subprocess.Popen(
            ["wine", session.args.controller, windows_path(report_path), case.title, str(case.answer),
             windows_path(session.args.player), windows_path(movie), "/L"],
            env=env, stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)

    def details():
        return "\nthe controller's report:\n%s\nthe player wrote:\n%s" % (read_text(report_path),
                                                                      read_text(output_path))

    try:
        seen = wait_for_line(report_path, "window", controller)
        if not seen:
            raise Failure("the controller never saw the player's window" + details())
        if seen != "window " + case.relation:
            raise Failure("the player's window is %s, not %s" % (seen.split(" ", 1)[1], case.relation) + details())
        window = session.find_window(controller)
        if not window:
            raise Failure("no window titled QuorbPlay appeared on the X server" + details())
        check_x_owner(session, window, "the player's window", case, details)
        session.run(["xdotool", "windowfocus", "--sync", window])
        session.key("Escape")

        if case.boxes:
            box = session.find_window(controller, INFORMATION_CAPTION)
            if not box:
                raise Failure("no information box appeared" + details())
            check_x_owner(session, box, "the information box", case, details)
            if "copydata" in read_text(report_path):
                raise Failure("the hand-off came while the information box was open" + details())
            session.run(["xdotool", "windowfocus", "--sync", box])
            session.key("Return")
        try:
            controller.wait(STEP_LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure("the player did not end" + details())
        if controller.returncode != 0:
            raise Failure("the controller ended with status %d" % controller.returncode + details())

        lines = read_text(report_path).splitlines()
        asked = [line for line in lines if line.startswith("identify ")]
        if asked != ["identify 0 0"] * case.identifies:
            raise Failure("%d identify messages expected, with no parameters" % case.identifies + details())
        copies = [line.split(" ")[1:] for line in lines if line.startswith("copydata ")]
        expected = [["0", "4660", str(len(HAND_OFF_BYTES)), HAND_OFF_BYTES.hex()]] if case.hand_off else []
        if copies != expected:
            raise Failure("%s expected" % ("one hand-off" if case.hand_off else "no WM_COPYDATA") + details())
        if lines[-1:] != ["exit 0"]:
            raise Failure("the player did not end with status 0" + details())
        shown = [line.strip() for line in read_text(output_path).splitlines()]
        if any(line.startswith("[error]") for line in shown):
            raise Failure("the player reported an error" + details())
        if [line in shown for line in INFORMATION] != [case.information] * len(INFORMATION):
            raise Failure("the information text was %sexpected on the terminal" % (
                "" if case.information else "not ") + details())
        print("%s: window %s, %d identify, %d hand-off, information %s" % (
            case.name, case.relation, len(asked), len(copies), "shown" if case.information else "left out"))
    finally:
        # The controller ends the player once its input closes.
        controller.stdin.close()
        try:
            controller.wait(STEP_LIMIT)
        except subprocess.TimeoutExpired:
            controller.kill()
            controller.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--controller", required=True)
    args = parser.parse_args()
    if not shutil.which("xprop"):
        print("SKIP: xprop is not installed")
        return SKIP
    return run_cases(args, CASES, run_case)


if __name__ == "__main__":
    sys.exit(main())
