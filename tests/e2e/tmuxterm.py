"""A real terminal for end-to-end tests: a command in a detached tmux session.

    term = TmuxTerm([VORN, "tui"], env=vornrun.environment(), width=80, height=24)
    self.addCleanup(term.kill)
    term.wait_for("Connect")
    term.send_keys("Tab", "Enter")
    term.send_bytes(b"\\x1b[<0;10;5M")       # an SGR mouse press at column 10, row 5
    self.assertEqual(term.wait_exit(), 0)
    before, after = term.stty_before_after()
    self.assertEqual(before, after)          # the terminal was given back as it was

Each instance runs its own tmux server on a socket in a private directory, so
tests never meet each other or a user's tmux. The command runs under /bin/sh,
which records the terminal modes before and after it and its exit status; the
pane then stays open, so the last screen can still be read.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

TMUX = shutil.which("tmux") or "tmux"


def _terminal_type():
    """A TERM that tmux emulates and that this machine has terminfo for."""
    for name in ["tmux-256color", "screen-256color"]:
        if subprocess.run(["infocmp", name], capture_output=True).returncode == 0:
            return name
    return "screen"


TERM = _terminal_type()

# Runs "$@", recording the terminal modes around it and its exit status. The
# shell survives an interrupt meant for the program; the program itself gets
# the default handling back, since a trapped signal is reset on exec.
_WRAPPER = """
trap : INT QUIT
stty -a > "$1/stty.before" 2>&1
dir=$1
shift
sh -c 'echo $$ > "$0/pid"; exec "$@"' "$dir" "$@"
status=$?
stty -a > "$dir/stty.after" 2>&1
echo "$status" > "$dir/status"
exec sleep 86400
"""

# The window size is no terminal mode: a resize changes it legitimately.
_SIZE_FIELDS = re.compile(r"\s*\b(rows|columns) \d+;")


class TmuxTerm:
    """`argv` running in a width x height terminal with exactly `env` (plus
    TERM, and LANG and LC_ALL set to C.UTF-8 unless `env` sets them)."""

    def __init__(self, argv, env=None, width=80, height=24, cwd=None):
        self.dir = tempfile.mkdtemp(prefix="vorn-tmux-")
        self.socket = os.path.join(self.dir, "socket")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.env.update(env or {})
        # An argument ending in ";" would end tmux's command; escaped, it stays.
        command = [a[:-1] + "\\;" if a.endswith(";") else a
                   for a in ["/bin/sh", "-c", _WRAPPER, "sh", self.dir, *argv]]
        self._tmux("start-server", ";", "set", "-g", "status", "off", ";",
                   "set", "-g", "default-terminal", TERM, ";",
                   "set", "-g", "remain-on-exit", "on", ";",
                   "new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", cwd or self.dir, "--", *command)

    def _tmux(self, *args):
        result = subprocess.run([TMUX, "-u", "-S", self.socket, "-f", "/dev/null", *args],
                                env=self.env, capture_output=True, timeout=20)
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", errors="replace")

    # Input.

    def send_keys(self, *keys):
        """Presses tmux-named keys: "Tab", "BTab", "Enter", "Escape", "Up",
        "C-c", "F1", or a single character."""
        self._tmux("send-keys", "-t", "0", *keys)

    def send_bytes(self, data):
        """Writes raw bytes to the program, unchanged (mouse reports included)."""
        if data:
            self._tmux("send-keys", "-t", "0", "-H", *(f"{b:02x}" for b in data))

    def send_text(self, text):
        """Types `text` literally (no key names, UTF-8 encoded)."""
        self.send_bytes(text.encode("utf-8"))

    def paste(self, text):
        """Pastes `text` as a terminal does (from a tmux buffer, newlines kept)."""
        path = os.path.join(self.dir, "paste")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        self._tmux("load-buffer", path, ";", "paste-buffer", "-d", "-r", "-t", "0")

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height))

    # Output.

    def screen(self):
        """The visible screen as text, one line per row, trailing blanks trimmed."""
        return self._tmux("capture-pane", "-p", "-t", "0")

    def lines(self):
        """The visible screen's lines as the program wrote them: a line the
        terminal wrapped is one again."""
        return [line.rstrip() for line in
                self._tmux("capture-pane", "-p", "-J", "-t", "0").splitlines()]

    def mouse_tracking(self):
        """Whether the program asked for mouse clicks (the terminal's own
        selection then needs a modifier key)."""
        return self._tmux("display-message", "-p", "-t", "0",
                          "#{mouse_standard_flag}").strip() == "1"

    def screen_colours(self):
        """The visible screen with SGR escape sequences for colours and attributes."""
        return self._tmux("capture-pane", "-p", "-e", "-t", "0")

    def wait_for(self, pattern, timeout=10):
        """Waits until the screen contains `pattern` (a text, or a compiled
        regular expression) and returns the screen; raises AssertionError
        with the last screen when it does not appear within `timeout`."""
        found = (lambda s: pattern.search(s)) if isinstance(pattern, re.Pattern) \
            else (lambda s: pattern in s)
        return self._poll(found, timeout, f"{pattern!r} did not appear")

    def wait_gone(self, text, timeout=10):
        """Waits until `text` is no longer on the screen; returns the screen."""
        return self._poll(lambda s: text not in s, timeout, f"{text!r} did not go away")

    def _poll(self, done, timeout, failure):
        """Polls until `done` holds for a settled screen: tmux may be captured
        while the program is half-way through painting a page, so a match is
        confirmed by an identical capture a moment later."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if done(screen):
                time.sleep(0.05)
                if self.screen() == screen:
                    return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{failure} within {timeout}s; the screen:\n{screen}")
            time.sleep(0.05)

    # The process.

    def pid(self, timeout=10):
        """The program's process ID, once it has started."""
        self._poll(lambda _: self._record("pid"), timeout, "the program did not start")
        return int(self._record("pid"))

    def exit_status(self):
        """The program's exit status, or None while it runs (128 + N after signal N)."""
        status = self._record("status")
        return None if status is None else int(status)

    def wait_exit(self, timeout=10):
        deadline = time.monotonic() + timeout
        while (status := self.exit_status()) is None:
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not exit within {timeout}s; the screen:\n"
                                     f"{self.screen()}")
            time.sleep(0.05)
        return status

    def stty_before_after(self):
        """`stty -a` of the terminal before the program started and after it
        ended, without the window size; call after wait_exit."""
        return tuple(_SIZE_FIELDS.sub("", self._record(name) or "")
                     for name in ["stty.before", "stty.after"])

    def kill(self):
        """Ends the program and the terminal; safe to call more than once."""
        pid = self._record("pid")
        if pid and self.exit_status() is None:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=20)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _record(self, name):
        """A file the wrapper wrote, once complete (it ends in a newline), or None."""
        try:
            with open(os.path.join(self.dir, name)) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return text if text.endswith("\n") else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
