#!/usr/bin/env python3
"""Processor time of the Linux player showing one clip in its window at 1x,
resized to 3x, and full screen at 1920x1080, each on a private X server.

Usage: window_cpu.py PLAYER ENCODER [--rounds N] [--baseline PLAYER]

The modes run in alternating rounds on the same clip (640x480 at 15 frames
a second, made by our encoder); each figure is the player's own user and
system time (the X server's is not counted), and every mode is reported as
a ratio to the 1x figure of the same run. With --baseline another player
(say, an older build) is timed at 1x in the same rounds as well.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def start_x(width, height):
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 1)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def xdotool(display, *words):
    return subprocess.run(["xdotool", *words], env={**os.environ, "DISPLAY": display},
                          capture_output=True, text=True).stdout.strip()


def play(player, clip, mode):
    width, height = (1920, 1080) if mode == "fullscreen" else (2048, 1536)
    server, display = start_x(width, height)
    try:
        env = {**os.environ, "DISPLAY": display, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
               "QUORB_NO_MESSAGE_BOXES": "1", "QUORB_NO_OSD": "1"}
        process = subprocess.Popen([player, clip, "/X0", "/Y0"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        window = ""
        for _ in range(200):
            window = xdotool(display, "search", "--onlyvisible", "--name", "^QuorbPlay").split("\n")[0]
            if window:
                break
            time.sleep(0.05)
        if window:
            xdotool(display, "windowfocus", "--sync", window)
            if mode == "3x":
                xdotool(display, "windowsize", "--sync", window, "1920", "1440")
            elif mode == "fullscreen":
                xdotool(display, "key", "F11")
        _, status, usage = os.wait4(process.pid, 0)
        if status != 0:
            print(f"{mode}: the player ended with status {status}", file=sys.stderr)
        return usage.ru_utime + usage.ru_stime
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("player")
    parser.add_argument("encoder")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--baseline")
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="quorb_window_cpu_")
    try:
        clip = os.path.join(folder, "clip.Qrb")
        subprocess.run([args.encoder, "--synthetic", "sprites", "--size", "640x480", "--fps", "15",
                        "--seconds", str(args.seconds), clip], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        runs = [("1x", args.player, "1x"), ("3x window", args.player, "3x"),
                ("full screen 1920x1080", args.player, "fullscreen")]
        if args.baseline:
            runs.insert(0, ("baseline 1x", args.baseline, "1x"))
        times = {name: [] for name, _, _ in runs}
        for _ in range(args.rounds):
            for name, player, mode in runs:
                times[name].append(play(player, clip, mode))
        reference = min(times["1x"])
        for name, _, _ in runs:
            best = min(times[name])
            print(f"{name:24} best {best:6.2f} s  median {sorted(times[name])[len(times[name]) // 2]:6.2f} s"
                  f"  ratio to 1x {best / reference:5.2f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
