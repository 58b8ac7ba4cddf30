"""Shared by the interface tests: the real binary in a tmux terminal, against
the fake cloud and the loopback stand-in for the geolocation services."""
import json
import os
import re
import sys
import tempfile
import unittest

from geostandin import GeoStandIn
from tmuxterm import TmuxTerm
from vornrun import VORN

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../fakecloud"))
from fakecloud import start_fake  # noqa: E402

# Sanitizer builds are slow to start and to answer.
WAIT = 30
LOCATED = ("ipapi", "ipinfo", "ipapicom")  # Seoul, KR
UNLOCATED = ("portal", "portal", "portal")


class UICase(unittest.TestCase):
    REGIONS = ["ap-northeast-2", "ap-northeast-3"]

    @classmethod
    def setUpClass(cls):
        cls.fake = start_fake({"regions": cls.REGIONS})
        cls.geo = GeoStandIn()

    @classmethod
    def tearDownClass(cls):
        cls.geo.stop()
        cls.fake.stop()

    def setUp(self):
        self.fake.reset()
        self.home = tempfile.mkdtemp(prefix="vorn-home-")

    def environment(self, keys=True, geo=LOCATED, **extra):
        env = dict(self.fake.env(), HOME=self.home, VORN_GEO_URLS=self.geo.urls(*geo), **extra)
        if not keys:
            del env["AWS_ACCESS_KEY_ID"], env["AWS_SECRET_ACCESS_KEY"]
        return env

    def open(self, *args, command="tui", width=80, height=24, **environment):
        """vorn `command` in a fresh terminal, once its credentials page shows."""
        term = TmuxTerm([VORN, command, *args], env=self.environment(**environment),
                        width=width, height=height)
        self.addCleanup(term.kill)
        term.wait_for(" AWS credentials ", WAIT)
        return term

    def connect(self, term):
        """Presses Connect on a fresh credentials page and waits for the menu."""
        term.send_keys("Tab", "Tab", "Tab", "Tab", "Enter")
        return term.wait_for("Main menu - ", WAIT)

    def error_dialog(self, term, message):
        """Waits for the error dialog with `message`, then OK: the menu."""
        screen = term.wait_for("Something went wrong:", WAIT)
        self.assertIn(message, screen)
        term.send_keys("Enter")
        term.wait_for(" Main menu - ", WAIT)

    def leave_with(self, term, quit):
        """Ends the interface with Ctrl-C ("C-c") or a signal; it exits 0."""
        if quit == "C-c":
            term.send_keys("C-c")
        else:
            os.kill(term.pid(), quit)
        self.assertEqual(term.wait_exit(WAIT), 0, term.screen())

    def wait_until(self, term, done, what):
        """Waits until `done(screen)` holds; returns the screen."""
        return term._poll(done, WAIT, what)

    def quit(self, term):
        term.send_keys("q")
        self.assertEqual(term.wait_exit(WAIT), 0, term.screen())

    def records(self):
        folder = os.path.join(self.home, ".vorn")
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        records = []
        for name in names:
            if re.fullmatch(r"[0-9a-f]{8}\.json", name):
                with open(os.path.join(folder, name)) as f:
                    records.append(json.load(f))
        return records

    def row_of(self, screen, text):
        """The 1-based terminal row of the first line holding `text`."""
        for number, line in enumerate(screen.splitlines(), start=1):
            if text in line:
                return number, line.index(text) + 1
        self.fail(f"{text!r} is not on the screen:\n{screen}")
