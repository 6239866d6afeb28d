"""Figures of the web page against the native decoder, measured in one run:
decode speed (ns per pixel over a whole file, the page's own timing and the
same code built natively, in alternating rounds), the size of what the page
downloads, and the time from navigation to the first frame in a fresh
browser. Prints a small report; asserts nothing.

  measure_page.py --page build/web --quorbenc PATH --native PATH [--rounds N]"""

import argparse
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from page_driver import Page  # noqa: E402

FILES = {
    "sprites-320x240.Qrb": ["--synthetic", "sprites", "--size", "320x240", "--seconds", "20", "--sound", "tone"],
    "noise-640x480.Qrb": ["--synthetic", "noise", "--size", "640x480", "--seconds", "4"],
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--quorbenc", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="qweb-measure-")
    try:
        for name, options in FILES.items():
            subprocess.run([args.quorbenc, "--quiet", *options, os.path.join(folder, name)], check=True)
        speeds = {name: {"native": [], "browser": []} for name in FILES}
        page = Page(args.page, folder)
        try:
            for _ in range(args.rounds):
                for name in FILES:
                    out = subprocess.run([args.native, os.path.join(folder, name)], check=True,
                                         capture_output=True, text=True).stdout
                    speeds[name]["native"].append(float(out.split()[-1]))
                    state = page.open("file=%s&dump=speed" % name, settle=("done", "error"), limit=300)
                    if state != "done":
                        raise RuntimeError(page.text("message"))
                    speeds[name]["browser"].append(float(page.text("decode-speed")))
        finally:
            page.close()
        print("Decode speed, ns per pixel (best / median of %d rounds):" % args.rounds)
        for name, runs in speeds.items():
            n, b = runs["native"], runs["browser"]
            print("  %-22s native %.3f / %.3f   browser %.3f / %.3f   browser/native %.2f (medians)"
                  % (name, min(n), statistics.median(n), min(b), statistics.median(b),
                     statistics.median(b) / statistics.median(n)))

        print("Downloaded files (bytes, and gzip -9 as a server may send them):")
        total = total_gzip = 0
        for entry in sorted(os.listdir(args.page)):
            with open(os.path.join(args.page, entry), "rb") as f:
                data = f.read()
            packed = len(gzip.compress(data, 9))
            total, total_gzip = total + len(data), total_gzip + packed
            print("  %-14s %8d %8d" % (entry, len(data), packed))
        print("  %-14s %8d %8d" % ("total", total, total_gzip))

        first = []
        name = next(iter(FILES))
        for _ in range(args.rounds):
            fresh = Page(args.page, folder)
            try:
                fresh.open("file=" + name, settle=("playing", "ended", "error"))
                first.append(float(fresh.evaluate("document.body.dataset.firstFrameMs")))
            finally:
                fresh.close()
        print("Time to the first frame of %s (%d bytes), fresh browser, from navigation: "
              "best %.1f ms, median %.1f ms" % (name, os.path.getsize(os.path.join(folder, name)), min(first),
                                               statistics.median(first)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
