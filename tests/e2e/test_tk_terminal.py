"""The widget layer on a real terminal (tests/tk/tk_demo in tmux): it draws,
takes clicks only with the mouse on, follows a resize, and gives the terminal
back as it found it on every way out: a stop, Ctrl-C, an exception and a
crash signal, and while suspended by Ctrl-Z."""
import os
import re
import signal
import subprocess
import unittest

from tmuxterm import TMUX, TmuxTerm

BUILD = os.environ.get("VORN_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build/test"))
DEMO = os.path.join(BUILD, "tests/tk/tk_demo")


class TkTerminalTest(unittest.TestCase):
    def start(self, *args):
        term = TmuxTerm([DEMO, *args])
        self.addCleanup(term.kill)
        term.wait_for("Actions")
        return term

    def flag(self, term, name):
        """A tmux format flag of the pane: alternate screen, mouse modes, cursor."""
        return subprocess.run([TMUX, "-S", term.socket, "display-message", "-p", "-t", "0",
                               "#{" + name + "}"], capture_output=True, text=True,
                              timeout=20).stdout.strip()

    def assertGivenBack(self, term, stty=True):
        if stty:
            before, after = term.stty_before_after()
            self.assertEqual(before, after)
        for name, value in [("alternate_on", "0"), ("mouse_any_flag", "0"),
                            ("mouse_standard_flag", "0"), ("mouse_sgr_flag", "0"),
                            ("cursor_flag", "1")]:
            self.assertEqual(self.flag(term, name), value, name)

    def test_draws_and_stops_on_ctrl_c(self):
        term = self.start()
        screen = term.screen()
        self.assertIn("(q) Quit", screen)
        self.assertIn("ready 日本 [2001:db8::1]", screen)
        self.assertEqual(self.flag(term, "alternate_on"), "1")
        self.assertEqual(self.flag(term, "cursor_flag"), "0")
        self.assertEqual(self.flag(term, "mouse_any_flag"), "0")
        term.send_bytes(b"\x1b[<0;3;10M\x1b[<0;3;10m")  # keyboard only: ignored
        term.send_keys("Down", "Down", "Down", "Down", "Enter")  # "Write" by keys
        term.wait_for("line 3 from a job")
        term.send_keys("C-c")
        self.assertEqual(term.wait_exit(), 0)
        self.assertIn("stopped normally", term.screen())
        self.assertGivenBack(term)

    def test_clicks_act_with_the_mouse_on(self):
        term = self.start("--mouse")
        self.assertEqual(self.flag(term, "mouse_sgr_flag"), "1")
        term.send_bytes(b"\x1b[<0;3;10M\x1b[<0;3;10m")  # a left click on "Write"
        term.wait_for("line 3 from a job")
        term.send_keys("q")
        self.assertEqual(term.wait_exit(), 0)
        self.assertGivenBack(term)

    def test_a_stop_gives_the_terminal_back_and_fg_takes_it_again(self):
        # In a shell with job control: Ctrl-Z, a SIGTSTP from outside, or a
        # SIGSTOP, which nothing can catch: only the return can be mended.
        for how in ["C-z", "SIGTSTP", "SIGSTOP"]:
            with self.subTest(how=how):
                term = TmuxTerm(["bash", "--norc", "--noprofile", "-i"], env={"PS1": "shell$ "})
                self.addCleanup(term.kill)
                term.wait_for("shell$")
                pid_file = os.path.join(term.dir, "demo.pid")
                term.send_text(f"sh -c 'echo $$ > {pid_file}; exec {DEMO} --mouse'\n")
                term.wait_for("Actions")
                if how == "C-z":
                    term.send_keys("C-z")
                else:
                    with open(pid_file) as f:
                        os.kill(int(f.read()), getattr(signal, how))
                term.wait_for("Stopped")
                if how != "SIGSTOP":
                    self.assertGivenBack(term, stty=False)
                    term.send_text("stty -a\n")
                    self.assertRegex(term.wait_for(" iexten "), r"(?<!-)\bicanon\b")
                term.send_text("fg\n")
                screen = term.wait_for("(q) Quit")
                self.assertIn("ready 日本", screen)
                self.assertNotIn("Stopped", screen)
                for name, value in [("alternate_on", "1"), ("mouse_sgr_flag", "1"),
                                    ("cursor_flag", "0")]:
                    self.assertEqual(self.flag(term, name), value, name)
                term.send_keys("w")  # keys arrive one by one: raw mode again
                term.wait_for("line 3 from a job")
                term.send_keys("q")
                term.wait_for("stopped normally")
                term.send_text("exit\n")
                self.assertEqual(term.wait_exit(), 0)
                self.assertGivenBack(term)

    def test_a_crash_signal_restores_the_terminal_then_kills(self):
        for key, signal in [("s", 11), ("a", 6)]:
            with self.subTest(key=key):
                term = self.start("--mouse")
                term.send_keys(key)
                self.assertEqual(term.wait_exit(), 128 + signal)
                self.assertGivenBack(term)

    def test_an_exception_restores_the_terminal_before_it_propagates(self):
        term = self.start()
        term.send_keys("x")
        self.assertEqual(term.wait_exit(), 3)
        self.assertIn("exception: boom", term.screen())
        self.assertGivenBack(term)

    def test_a_resize_redraws_at_once(self):
        term = self.start()
        term.resize(50, 12)
        # The boxes now end at column 50 and row 12.
        term.wait_for(re.compile(r"\A[^\n]{49}┐\n(?:[^\n]*\n){10}└"))
        term.send_keys("q")
        self.assertEqual(term.wait_exit(), 0)

    def test_colours_fall_back_on_terminals_with_fewer(self):
        # Dark gray: bright black with 16 colours or more, dim white with 8,
        # plain text without colours or with NO_COLOR set to any text.
        for settings, shown in [(["TERM=xterm-256color"], "\x1b[90mdim"),
                                (["TERM=xterm"], "\x1b[2m\x1b[37mdim"),
                                (["TERM=vt100"], "[2001:db8::1] dim"),
                                (["TERM=xterm-256color", "NO_COLOR=1"], "[2001:db8::1] dim"),
                                (["TERM=xterm-256color", "NO_COLOR="], "\x1b[90mdim")]:
            with self.subTest(settings=settings):
                term = TmuxTerm(["/usr/bin/env", *settings, DEMO])
                self.addCleanup(term.kill)
                term.wait_for("dim")
                self.assertIn(shown, term.screen_colours())

    def test_a_terminal_without_colours_or_a_screen_of_its_own(self):
        term = TmuxTerm(["/usr/bin/env", "TERM=vt100", DEMO])
        self.addCleanup(term.kill)
        term.wait_for("Actions")
        self.assertIn("\x1b[7mQuit", term.screen_colours())  # the current item, reversed
        term.send_keys("q")
        self.assertEqual(term.wait_exit(), 0)
        self.assertNotIn("Actions", term.screen())  # cleared away, not left behind
        before, after = term.stty_before_after()
        self.assertEqual(before, after)

    def test_an_unknown_or_unusable_terminal_type_is_a_clear_error(self):
        # "dumb" is known but cannot place the cursor.
        for terminal in ["no-such-terminal", "dumb"]:
            with self.subTest(terminal=terminal):
                term = TmuxTerm(["/usr/bin/env", f"TERM={terminal}", DEMO])
                self.addCleanup(term.kill)
                self.assertEqual(term.wait_exit(), 1)
                self.assertIn(f"error: set up the terminal {terminal}: unknown or unusable "
                              "terminal type", term.screen())
                self.assertNotIn("Actions", term.screen())
                self.assertGivenBack(term)

    def test_no_terminal_is_a_clear_error(self):
        result = subprocess.run([DEMO], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "error: the interface needs a terminal: standard input is not one\n")


if __name__ == "__main__":
    unittest.main()
