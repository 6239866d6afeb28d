"""The web page in headless Chromium on files made by our encoder: its frame
and audio dumps equal what quorbdump writes, its keys show the frames the
inspector wrote, and damaged or foreign files get their message.

Run as: web_page_test.py --page DIR --quorbenc PATH --quorbdump PATH [unittest args]"""

import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "install"))
from images import read_png  # noqa: E402
from page_driver import Page, find_chromium  # noqa: E402

TOOLS = {}


def read_wav(data):
    """(channels, rate, bits) and the PCM bytes of a WAV file."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    at, form, pcm = 12, None, None
    while at + 8 <= len(data):
        kind, length = struct.unpack("<4sI", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            form = (channels, rate, bits)
        elif kind == b"data":
            pcm = body
        at += 8 + length + (length & 1)
    return form, pcm


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qweb-files-")
        cls.page = Page(TOOLS["page"], cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def encode(cls, name, *options):
        subprocess.run([TOOLS["quorbenc"], "--quiet", *options, os.path.join(cls.folder, name)], check=True)
        return name

    @classmethod
    def dump_frames(cls, name):
        """The inspector's frames of a file, RGBA, in its order."""
        out = os.path.join(cls.folder, name + ".frames")
        subprocess.run([TOOLS["quorbdump"], "frames", os.path.join(cls.folder, name), out], check=True,
                       stdout=subprocess.DEVNULL)
        frames = []
        for entry in sorted(os.listdir(out)):
            with open(os.path.join(out, entry), "rb") as f:
                frames.append(read_png(f.read()))
        shutil.rmtree(out)
        return frames

    def canvas(self):
        url = self.page.evaluate("document.getElementById('screen').toDataURL('image/png')")
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def assertSameFrame(self, shown, expected, what):
        self.assertEqual(shown[:2], expected[:2], what + ": size")
        self.assertTrue(shown[2] == expected[2], what + ": pixels differ")


class FrameDumps(PageTest):
    # Palette changes every frame, odd sizes, a ring frame, both height
    # scalings; frames from the first to the last.
    FILES = [
        ("cycle.Qrb", ["--synthetic", "cycle", "--size", "37x23", "--frames", "8", "--ring",
                       "--sound", "tone", "--sound-rate", "8000", "--sound-bits", "8", "--sound-channels", "1"],
         [0, 3, 7]),
        ("sprites.Qrb", ["--synthetic", "sprites", "--size", "50x30", "--frames", "6", "--double",
                         "--palette", "frame"], [0, 5]),
        ("scroll.Qrb", ["--synthetic", "scroll", "--size", "33x17", "--frames", "5", "--interlace"], [2, 4]),
        ("noise.Qrb", ["--synthetic", "noise", "--size", "21x9", "--frames", "3", "--fps", "0"], [1]),
    ]

    def test_frames_equal_the_inspector(self):
        for name, options, picks in self.FILES:
            self.encode(name, *options)
            expected = self.dump_frames(name)
            for n in picks:
                with self.subTest(file=name, frame=n):
                    state = self.page.open("file=%s&frame=%d&dump=1" % (name, n))
                    self.assertEqual(state, "done", self.page.text("message"))
                    url = self.page.text("frame-dump")
                    self.assertTrue(url.startswith("data:image/png;base64,"))
                    shown = read_png(base64.b64decode(url.split(",", 1)[1]))
                    self.assertSameFrame(shown, expected[n], "%s frame %d" % (name, n))
                    self.assertEqual(self.page.evaluate("Module._quorb_page_paused()"), 1)


class AudioDumps(PageTest):
    FILES = [
        ("stereo16.Qrb", ["--synthetic", "sprites", "--size", "16x16", "--frames", "9", "--sound", "chirp",
                          "--sound-rate", "11025"]),
        ("plain8.Qrb", ["--synthetic", "cycle", "--size", "16x8", "--frames", "4", "--sound", "noise",
                        "--sound-rate", "8000", "--sound-bits", "8", "--sound-channels", "1", "--plain-sound"]),
        ("oneframe.Qrb", ["--synthetic", "noise", "--size", "8x8", "--frames", "1", "--sound", "tone",
                          "--sound-rate", "22050", "--sound-channels", "1", "--tracks", "2"]),
    ]

    def test_track_equals_the_inspector(self):
        for name, options in self.FILES:
            with self.subTest(file=name):
                self.encode(name, *options)
                wav = os.path.join(self.folder, name + ".wav")
                subprocess.run([TOOLS["quorbdump"], "audio", os.path.join(self.folder, name), "--track", "0", wav],
                               check=True, stdout=subprocess.DEVNULL)
                with open(wav, "rb") as f:
                    expected = read_wav(f.read())
                os.remove(wav)
                state = self.page.open("file=%s&dump=audio" % name)
                self.assertEqual(state, "done", self.page.text("message"))
                shown = read_wav(base64.b64decode(self.page.text("audio-dump")))
                self.assertEqual(shown[0], expected[0])
                self.assertGreater(len(expected[1]), 0)
                self.assertTrue(shown[1] == expected[1], "PCM differs")


class Messages(PageTest):
    def test_damaged_and_foreign_files_are_named(self):
        good = self.encode("good.Qrb", "--synthetic", "sprites", "--size", "32x24", "--frames", "12")
        with open(os.path.join(self.folder, good), "rb") as f:
            data = f.read()
        # A tree block larger than the file, and a file cut inside its frames.
        trees = bytearray(data)
        trees[52:56] = struct.pack("<I", 0x7FFFFFF0)
        files = {"trees.Qrb": bytes(trees), "cut.Qrb": data[:len(data) * 2 // 3],
                 "notes.Qrb": b"These are not the frames you are looking for.\n"}
        for name, content in files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content)
        cases = [
            ("file=trees.Qrb", "trees.Qrb is damaged and cannot be played"),
            ("file=cut.Qrb&frame=11&dump=1", "cut.Qrb ends early or is damaged at frame"),
            ("file=notes.Qrb", "notes.Qrb is not a Quorbel video file."),
            ("file=missing.Qrb", "missing.Qrb could not be loaded (HTTP 404)."),
            ("file=good.Qrb&frame=12&dump=1", "good.Qrb has no frame 12"),
        ]
        for fragment, message in cases:
            with self.subTest(fragment=fragment):
                self.assertEqual(self.page.open(fragment), "error")
                self.assertIn(message, self.page.text("message"))
                self.assertIsNone(self.page.text("frame-dump"))


class Keys(PageTest):
    def frame(self):
        return self.page.evaluate("Module._quorb_page_frame()")

    def test_keys_step_seek_and_stop_like_the_linux_player(self):
        # 80 frames at 8 a second: 5 s is 40 frames, 60 s runs past the end.
        name = self.encode("keys.Qrb", "--synthetic", "cycle", "--size", "19x11", "--frames", "80", "--fps", "8",
                           "--sound", "tone", "--sound-rate", "8000", "--sound-bits", "8", "--sound-channels", "1")
        expected = self.dump_frames(name)
        self.assertEqual(self.page.open("file=%s&frame=10" % name), "playing")
        steps = [
            ("Enter", "Enter", 11), ("Enter", "Enter", 12), (",", "Comma", 11), ("ArrowRight", "ArrowRight", 51),
            ("ArrowLeft", "ArrowLeft", 11), ("ArrowLeft", "ArrowLeft", 0), ("ArrowUp", "ArrowUp", 79),
            (",", "Comma", 78), ("Home", "Home", 0), ("ArrowDown", "ArrowDown", 0),
        ]
        for key, code, frame in steps:
            with self.subTest(key=key, expected=frame):
                self.page.key(key, code)
                self.page.evaluate("new Promise(function (r) { requestAnimationFrame(function () { r(0); }); })")
                self.assertEqual(self.frame(), frame)
                self.assertSameFrame(self.canvas(), expected[frame], "after %s" % key)
        for key, volume in [("9", 90), ("9", 80), ("0", 90), ("m", 0), ("m", 90)]:
            with self.subTest(key=key, volume=volume):
                self.page.key(key, "Digit" + key if key.isdigit() else "KeyM")
                self.assertEqual(self.page.evaluate("Module._quorb_page_volume()"), volume)
        self.page.key("Escape")
        self.assertEqual(self.page.evaluate("document.body.dataset.state"), "stopped")
        self.assertEqual(self.page.text("message"), "Stopped.")

    def test_playing_runs_to_the_end(self):
        # Paced by the clock, and by the sound's clock.
        for name, sound in [("short.Qrb", []), ("sounding.Qrb", ["--sound", "tone", "--sound-rate", "8000"])]:
            with self.subTest(file=name):
                self.encode(name, "--synthetic", "sprites", "--size", "16x16", "--frames", "6", "--fps", "30", *sound)
                expected = self.dump_frames(name)
                self.assertEqual(self.page.open("file=" + name, settle=("ended", "error")), "ended")
                self.assertEqual(self.frame(), 5)
                self.assertSameFrame(self.canvas(), expected[5], "the last frame")


class OpeningFiles(PageTest):
    def test_picked_and_dropped_files_play_in_turn(self):
        names = [self.encode(name, "--synthetic", kind, "--size", size, "--frames", "40", "--fps", "5")
                 for name, kind, size in [("first.Qrb", "cycle", "24x16"), ("second.Qrb", "sprites", "20x12")]]
        paths = [os.path.join(self.folder, name) for name in names]
        frames = [self.dump_frames(name) for name in names]
        showing = "document.getElementById('status').textContent.indexOf(%s) == 0"
        for how in ("picker", "drop"):
            with self.subTest(how=how):
                self.assertEqual(self.page.open("", settle=("ready",)), "ready")
                (self.page.choose_files if how == "picker" else self.page.drop_files)(paths)
                self.page.wait_for(showing % '"first.Qrb: frame"')
                self.page.key(" ")
                self.page.key("Home")
                self.assertSameFrame(self.canvas(), frames[0][0], "the first file")
                self.page.key(".")
                self.page.wait_for(showing % '"second.Qrb: frame"')
                self.page.key(" ")
                self.page.key("Home")
                self.assertSameFrame(self.canvas(), frames[1][0], "the second file")
                self.page.key("PageUp")
                self.page.wait_for(showing % '"first.Qrb: frame"')
                self.page.key("PageDown")
                self.page.wait_for(showing % '"second.Qrb: frame"')


class SoundAfterAGesture(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qweb-files-")
        cls.page = Page(TOOLS["page"], cls.folder, sound_needs_gesture=True)

    def test_a_file_from_the_url_waits_paused_for_a_click_or_a_key(self):
        name = self.encode("waits.Qrb", "--synthetic", "sprites", "--size", "16x16", "--frames", "60",
                           "--sound", "tone", "--sound-rate", "8000")
        for gesture in ("click", "key"):
            with self.subTest(gesture=gesture):
                self.assertEqual(self.page.open("file=" + name), "playing")
                self.assertEqual(self.page.evaluate("Module._quorb_page_paused()"), 1)
                self.assertIn("click or press a key", self.page.text("status"))
                self.page.click() if gesture == "click" else self.page.key("x", "KeyX")
                self.page.wait_for("Module._quorb_page_paused() == 0")
                self.assertEqual(self.page.evaluate("Module.audioContext.state"), "running")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--quorbenc", required=True)
    parser.add_argument("--quorbdump", required=True)
    args, rest = parser.parse_known_args()
    TOOLS.update(page=args.page, quorbenc=args.quorbenc, quorbdump=args.quorbdump)
    if not find_chromium():
        print("no Chromium on PATH")
        return 1
    if not os.path.isfile(os.path.join(args.page, "index.html")):
        print("no web page in %s: run scripts/build-web.sh" % args.page)
        return 1
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
