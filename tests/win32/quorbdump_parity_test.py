#!/usr/bin/env python3
"""The Windows quorbdump against the native one, on encoder-made files.

  quorbdump_parity_test.py --native-tools DIR --win32-dump quorbdump.exe --corpus DIR

Makes a set of files with the native quorbenc (odd sizes, ring frames,
height scaling, tracks of every format, untimed) and takes the encoder-made
seeds of the fuzz corpus; then runs info, md5 (one and two passes), audio
for every track, frames and check with both builds, the Windows one under
Wine, and compares: the text output line for line (Windows ends its lines
with CR LF), the WAV files byte for byte, the PNG frames pixel for pixel
(the two builds compress them differently). Identical output shows that
both builds decode alike. Exit status 0 passed, 1 failed, 77 skipped (no
Wine).
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install"))
from images import read_png  # noqa: E402

SKIP = 77
LIMIT = 300

# name: quorbenc arguments after --synthetic
MADE = {
    "sprites-odd-ring-2tracks": ["sprites", "--size", "62x46", "--frames", "6", "--ring", "--sound", "tone",
                                 "--tracks", "2", "--sound-bits", "8", "--sound-channels", "1",
                                 "--sound-rate", "11025"],
    "cycle-double-chirp": ["cycle", "--size", "64x48", "--frames", "8", "--double", "--sound", "chirp"],
    "scroll-interlace-plain": ["scroll", "--size", "96x40", "--frames", "6", "--interlace", "--sound", "noise",
                               "--plain-sound", "--sound-channels", "1"],
    "noise-untimed": ["noise", "--size", "40x30", "--frames", "4", "--fps", "0"],
    "sprites-full-size": ["sprites", "--size", "320x240", "--frames", "3", "--sound", "silence"],
}


class Failure(Exception):
    pass


def run(command, cwd, env=None):
    """Exit status, output and errors. Through files, not pipes: programs
    that Wine starts for its session inherit the handles and may outlive
    the command."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=LIMIT).returncode
        out.seek(0)
        err.seek(0)
        return status, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def png_pixels(path):
    """Width, height and red, green, blue pixels of a PNG."""
    with open(path, "rb") as f:
        return read_png(f.read())


def compare_text(what, native, windows):
    native_lines = native.splitlines()
    windows_lines = windows.replace("\r\n", "\n").splitlines()
    if native_lines != windows_lines:
        first = next((i for i, (a, b) in enumerate(zip(native_lines, windows_lines)) if a != b),
                     min(len(native_lines), len(windows_lines)))
        raise Failure("%s: line %d differs:\n  native:  %s\n  Windows: %s" % (
            what, first + 1, native_lines[first] if first < len(native_lines) else "(none)",
            windows_lines[first] if first < len(windows_lines) else "(none)"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native-tools", required=True)
    parser.add_argument("--win32-dump", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    if not shutil.which("wine"):
        print("SKIP: wine is not installed")
        return SKIP
    encoder = os.path.abspath(os.path.join(args.native_tools, "quorbenc", "quorbenc"))
    native = os.path.abspath(os.path.join(args.native_tools, "quorbdump", "quorbdump"))
    windows = os.path.abspath(args.win32_dump)
    env = dict(os.environ, WINEDEBUG="-all", DISPLAY="")
    work = tempfile.mkdtemp(prefix="quorb_parity_")
    failed = []
    try:
        files = []
        for name, synthetic in MADE.items():
            status, _, err = run([encoder, "--quiet", "--synthetic", *synthetic, name + ".Qrb"], work)
            if status != 0:
                print("FAIL: quorbenc did not make %s:\n%s" % (name, err))
                return 1
            files.append(name + ".Qrb")
        for seed in sorted(glob.glob(os.path.join(args.corpus, "*.seed"))):
            name = "seed-" + os.path.basename(seed)[:-5] + ".Qrb"
            shutil.copy(os.path.abspath(seed), os.path.join(work, name))
            files.append(name)

        def both(words, what):
            n = run([native, *words], work)
            w = run(["wine", windows, *words], work, env)
            if n[0] != w[0]:
                raise Failure("%s: exit status %d natively, %d under Wine\n%s%s" % (what, n[0], w[0], n[2], w[2]))
            compare_text(what, n[1], w[1])
            return n

        for name in files:
            try:
                info = both(["info", name], "info " + name)
                both(["md5", name], "md5 " + name)
                both(["md5", name, "--loops", "2"], "md5 --loops 2 " + name)
                tracks = [line.split()[1] for line in info[1].splitlines() if line.startswith("Track ")]
                for t in tracks:
                    n = run([native, "audio", name, "--track", t, "native.wav"], work)
                    w = run(["wine", windows, "audio", name, "--track", t, "windows.wav"], work, env)
                    if n[0] != 0 or w[0] != 0:
                        raise Failure("audio %s track %s: status %d natively, %d under Wine\n%s%s" % (
                            name, t, n[0], w[0], n[2], w[2]))
                    with open(os.path.join(work, "native.wav"), "rb") as a, \
                            open(os.path.join(work, "windows.wav"), "rb") as b:
                        if a.read() != b.read():
                            raise Failure("audio %s track %s: the WAV files differ" % (name, t))
                for build, folder in ((native, "native"), (windows, "windows")):
                    command = [build] if build == native else ["wine", build]
                    status, _, err = run([*command, "frames", name, folder], work, env)
                    if status != 0:
                        raise Failure("frames %s (%s): status %d\n%s" % (name, folder, status, err))
                pictures = sorted(os.listdir(os.path.join(work, "native")))
                if pictures != sorted(os.listdir(os.path.join(work, "windows"))):
                    raise Failure("frames %s: the builds wrote different files" % name)
                for picture in pictures:
                    if png_pixels(os.path.join(work, "native", picture)) != \
                            png_pixels(os.path.join(work, "windows", picture)):
                        raise Failure("frames %s: %s differs" % (name, picture))
                for folder in ("native", "windows"):
                    shutil.rmtree(os.path.join(work, folder))
                print("%s: the same (%d tracks, %d frames)" % (name, len(tracks), len(pictures)))
            except Failure as failure:
                failed.append(name)
                print("FAIL %s" % failure)
        try:
            both(["check", *files], "check")
        except Failure as failure:
            failed.append("check")
            print("FAIL %s" % failure)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("failed: " + ", ".join(failed))
        return 1
    print("all %d files alike" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
