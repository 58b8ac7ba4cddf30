"""The widget layer on a real terminal, driven through tmux: it draws, stops
on Ctrl-C, follows a resize, and gives the terminal back as it found it on
every way out (a stop, Ctrl-C, an exception, a crash signal)."""
import os
import shlex
import subprocess
import tempfile
import time
import unittest

DEMO = os.environ.get("TK_DEMO", os.path.join(os.path.dirname(__file__), "../../build/test/tests/tk/tk_demo"))
ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "screen"}


def wait_for(check, timeout=10.0):
    """Polls check() until it returns a true value; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


class Pane:
    """One tmux server of our own with one 80 x 24 pane running `command`."""

    def __init__(self, command, width=80, height=24):
        self.socket = f"tk-test-{os.getpid()}-{id(self)}"
        self.dir = tempfile.mkdtemp(prefix="tk-test-")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        self.tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                  "-s", "t", command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, *args], env=ENV, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    def send(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def flag(self, name):
        return self.tmux("display-message", "-p", "-t", "t", "#{" + name + "}").strip()

    def wait_screen(self, text, timeout=10.0):
        found = wait_for(lambda: text in self.screen(), timeout)
        if not found:
            raise AssertionError(f"{text!r} never showed; the screen:\n{self.screen()}")

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=ENV,
                       capture_output=True, timeout=10)


class TerminalTest(unittest.TestCase):
    def start(self, *args):
        """Runs the demo in a shell that records `stty -a` before and after
        and the demo's exit status, in files of a private directory."""
        self.work = tempfile.mkdtemp(prefix="tk-run-")
        demo = " ".join(shlex.quote(a) for a in [DEMO, *args])
        script = (f"cd {shlex.quote(self.work)}; stty -a >before; {demo} 2>stderr; "
                  "echo $? >status; stty -a >after; exec sleep 600")
        self.pane = Pane(f"sh -c {shlex.quote(script)}")
        self.addCleanup(self.pane.close)
        self.pane.wait_screen("Actions")

    def finished(self):
        """Waits for the demo to end; returns its exit status and stderr."""
        path = os.path.join(self.work, "status")
        self.assertTrue(wait_for(lambda: os.path.exists(path) and os.path.exists(
            os.path.join(self.work, "after"))), "the demo did not end")
        time.sleep(0.1)
        with open(path) as f:
            status = int(f.read())
        with open(os.path.join(self.work, "stderr")) as f:
            return status, f.read()

    def assertTerminalRestored(self):
        with open(os.path.join(self.work, "before")) as b, open(os.path.join(self.work, "after")) as a:
            self.assertEqual(b.read(), a.read())
        self.assertEqual(self.pane.flag("alternate_on"), "0")
        self.assertEqual(self.pane.flag("mouse_any_flag"), "0")
        self.assertEqual(self.pane.flag("mouse_sgr_flag"), "0")
        self.assertEqual(self.pane.flag("cursor_flag"), "1")

    def test_draws_and_stops_on_ctrl_c(self):
        self.start()
        screen = self.pane.screen()
        self.assertIn("(q) Quit", screen)
        self.assertIn("ready 日本 [2001:db8::1]", screen)
        self.assertEqual(self.pane.flag("alternate_on"), "1")
        self.assertEqual(self.pane.flag("cursor_flag"), "0")
        self.pane.send("w")
        self.pane.wait_screen("line 3 from a job")
        self.pane.send("C-c")
        self.assertEqual(self.finished(), (0, ""))
        self.assertTerminalRestored()
        self.assertIn("stopped normally", self.pane.screen())

    def test_mouse_reporting_is_on_only_while_running(self):
        self.start("--mouse")
        self.assertEqual(self.pane.flag("mouse_sgr_flag"), "1")
        # A left press as the terminal reports it, on the "Write" item.
        self.pane.send("-l", "\x1b[<0;3;10M\x1b[<0;3;10m")
        self.pane.wait_screen("line 3 from a job")
        self.pane.send("q")
        self.assertEqual(self.finished(), (0, ""))
        self.assertTerminalRestored()

    def test_crash_signals_restore_the_terminal_then_kill(self):
        for key, status in [("s", 128 + 11), ("a", 128 + 6)]:
            with self.subTest(key=key):
                self.start()
                self.pane.send(key)
                self.assertEqual(self.finished()[0], status)
                self.assertTerminalRestored()

    def test_an_exception_restores_the_terminal_before_it_propagates(self):
        self.start()
        self.pane.send("x")
        self.assertEqual(self.finished(), (3, "exception: boom\n"))
        self.assertTerminalRestored()

    def test_resize_redraws_at_once(self):
        self.start()
        self.pane.tmux("resize-window", "-t", "t", "-x", "50", "-y", "12")
        # The right-hand box now ends at column 50 and row 12.
        def redrawn():
            lines = self.pane.screen().split("\n")
            return len(lines) >= 12 and lines[0].endswith("┐") and len(lines[0]) == 50 \
                and lines[11].startswith("└")
        self.assertTrue(wait_for(redrawn), self.pane.screen())
        self.pane.send("q")
        self.assertEqual(self.finished(), (0, ""))

    def test_no_terminal_is_a_clear_error(self):
        result = subprocess.run([DEMO], env=ENV, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "error: the interface needs a terminal: standard input is not one\n")


if __name__ == "__main__":
    unittest.main()
