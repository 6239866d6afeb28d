#!/usr/bin/env python3
"""The GDI back-end's recorded system calls, under Wine on a private X server.

  gdi_calls_test.py --calls-test gdi_calls_test.exe

Runs the GoogleTest program on a 16-bit Xvfb screen of its own, where
Wine's DirectDraw offers the primary surface that kind 5 writes into, in a
Wine session started on that server. Exit status 0 passed, 1 failed, 77
skipped (a tool is missing or Xvfb did not start). The X server and the
session come from gdi_window_test.py.
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gdi_window_test import SKIP, START_LIMIT, Session, XServer, missing_tool  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls-test", required=True)
    args = parser.parse_args()
    tool = missing_tool()
    if tool:
        print("SKIP: %s is not installed" % tool)
        return SKIP
    x = XServer(16)
    if not x.start():
        print("SKIP: Xvfb did not start")
        return SKIP
    try:
        session = Session(args, x, None)
        session.wait_for_wine_session_end()
        try:
            status, out = session.run(["wine", args.calls_test], START_LIMIT)
        finally:
            session.wait_for_wine_session_end()
    finally:
        x.stop()
    print(out)
    if status != 0:
        print("FAIL: %s ended with status %s" % (args.calls_test, status))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
