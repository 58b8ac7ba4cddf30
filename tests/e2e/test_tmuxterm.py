"""The tmux harness itself, driving a small raw-mode program that shows what it reads."""
import os
import re
import signal
import sys
import unittest

from tmuxterm import TmuxTerm

# Shows every byte it reads as hex on one line and its size after each
# resize; ends at Ctrl-D with the status argv[2], restoring the terminal
# modes only when argv[1] says so.
ECHO = r"""
import os, signal, sys, termios, tty
saved = termios.tcgetattr(0)
tty.setraw(0)
def show(text):
    sys.stdout.write(text + "\r\n")
    sys.stdout.flush()
signal.signal(signal.SIGWINCH, lambda *_: show("size %dx%d" % os.get_terminal_size()))
show("\x1b[31mready\x1b[0m")
seen = b""
while not seen.endswith(b"\x04"):
    seen += os.read(0, 256)
    show("got: " + seen.hex(" "))
if sys.argv[1] == "restore":
    termios.tcsetattr(0, termios.TCSADRAIN, saved)
sys.exit(int(sys.argv[2]))
"""


def echo_term(mode="restore", status=0):
    return TmuxTerm([sys.executable, "-c", ECHO, mode, str(status)], width=120, height=20)


class TmuxTermTest(unittest.TestCase):
    def start(self, *args):
        term = echo_term(*args)
        self.addCleanup(term.kill)
        term.wait_for("ready")
        return term

    def test_keys_text_and_bytes_arrive_unchanged(self):
        term = self.start("restore", 3)
        self.assertIn("\x1b[31mready", term.screen_colours())
        term.send_keys("Tab", "BTab", "Enter", "Escape", "Up", "C-c")
        term.send_text("é;x")
        term.send_bytes(b"\x1b[<0;10;5M\x1b[<0;10;5m")
        expected = ("09 1b 5b 5a 0d 1b 1b 5b 41 03 c3 a9 3b 78 "
                    + bytes(b"\x1b[<0;10;5M\x1b[<0;10;5m").hex(" "))
        term.wait_for("got: " + expected)
        term.send_keys("C-d")
        self.assertEqual(term.wait_exit(), 3)
        before, after = term.stty_before_after()
        self.assertIn("icanon", before)
        self.assertEqual(before, after)
        # The last screen stays readable after the exit.
        self.assertIn("got: " + expected + " 04", term.screen())

    def test_modes_left_changed_are_seen(self):
        term = self.start("leave")
        term.send_keys("C-d")
        self.assertEqual(term.wait_exit(), 0)
        before, after = term.stty_before_after()
        self.assertIn(" icanon", before)
        self.assertIn("-icanon", after)

    def test_resize_and_signal(self):
        term = self.start()
        term.resize(100, 30)
        term.wait_for(re.compile(r"size 100x30"))
        os.kill(term.pid(), signal.SIGINT)
        self.assertEqual(term.wait_exit(), 128 + signal.SIGINT)

    def test_waiting_in_vain_shows_the_screen(self):
        term = self.start()
        with self.assertRaisesRegex(AssertionError, r"'absent' did not appear(.|\n)*ready"):
            term.wait_for("absent", timeout=0.3)
        with self.assertRaisesRegex(AssertionError, "'ready' did not go away"):
            term.wait_gone("ready", timeout=0.3)
        term.kill()
        term.kill()
        self.assertFalse(os.path.exists(term.dir))


if __name__ == "__main__":
    unittest.main()
