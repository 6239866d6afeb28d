"""Drives the web page in headless Chromium over the DevTools protocol (on a
pipe, so no port of its own), serving the page's folder and the test's
files on 127.0.0.1 from a server in this process."""

import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class _Folders(_QuietHandler):
    """The page's files, and the test's files beside them under their names."""

    def translate_path(self, path):
        name = path.split("?", 1)[0].split("#", 1)[0].lstrip("/")
        extra = os.path.join(self.server.files_folder, name)
        if name and os.path.isfile(extra):
            return extra
        return os.path.join(self.server.page_folder, name or "index.html")


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Page:
    """One browser for a test; open() loads a page URL fragment and waits
    until the page says it is done (body data-state)."""

    def __init__(self, page_folder, files_folder, chromium=None, sound_needs_gesture=False):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Folders)
        self.server.page_folder = page_folder
        self.server.files_folder = files_folder
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]
        self.profile = tempfile.mkdtemp(prefix="qweb-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        args = [chromium or find_chromium(), "--headless", "--no-sandbox", "--disable-gpu",
                "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "--no-first-run", "--mute-audio"]
        # Sound may start without a click or key unless the test is about that.
        if not sound_needs_gesture:
            args.append("--autoplay-policy=no-user-gesture-required")
        args.append("about:blank")
        # The browser reads commands on fd 3 and answers on fd 4; the other
        # ends stay with this process only.
        keep = (to_browser_w, from_browser_r)
        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
            for fd in keep + (to_browser_r, from_browser_w):
                if fd > 4:
                    os.close(fd)
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=child_fds, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.commands = os.fdopen(to_browser_w, "wb")
        self.answers = os.fdopen(from_browser_r, "rb")
        self.next_id = 0
        self.pending = b""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]

    def _send(self, method, params, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.commands.write(json.dumps(message).encode() + b"\0")
        self.commands.flush()
        return self.next_id

    def _receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.answers.fileno(), 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        wanted = self._send(method, params, session)
        while True:
            message = self._receive()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", self.session, expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, fragment, settle=("done", "error", "playing", "ended", "stopped"), limit=60):
        """Loads the page with the fragment and waits for one of the states.
        The limit only ends a hung browser; nothing is timed."""
        self.call("Page.navigate", self.session, url="about:blank")
        self.call("Page.navigate", self.session, url=self.base + "#" + fragment)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                state = self.evaluate("document.body && document.body.dataset.state")
            except RuntimeError:
                state = None
            if state in settle:
                return state
            time.sleep(0.05)
        raise RuntimeError("the page never settled for #" + fragment)

    def text(self, element_id):
        return self.evaluate("(function(){var e=document.getElementById(%s);return e?e.textContent:null})()"
                             % json.dumps(element_id))

    def key(self, key, code=None):
        """A key press as the user's keyboard sends it."""
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", self.session, type=kind, key=key, code=code or key)

    def click(self, x=100, y=100):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", self.session, type=kind, x=x, y=y, button="left", clickCount=1)

    def choose_files(self, paths):
        """Files given to the page's file picker, as a person picks them."""
        root = self.call("DOM.getDocument", self.session)["root"]["nodeId"]
        node = self.call("DOM.querySelector", self.session, nodeId=root, selector="#picker")["nodeId"]
        self.call("DOM.setFileInputFiles", self.session, files=list(paths), nodeId=node)

    def drop_files(self, paths):
        """Files dragged onto the page and dropped in its middle."""
        data = {"items": [], "files": list(paths), "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", self.session, type=kind, x=100, y=100, data=data)

    def wait_for(self, expression, limit=60):
        """Waits until the page's expression is true; the limit only ends a hung browser."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.05)
        raise RuntimeError("the page never came to: " + expression)

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.commands.close()
        self.answers.close()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.profile, ignore_errors=True)
