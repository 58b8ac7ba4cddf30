"""The XHTTP route in the interface: the launch form's choice reaching the
record, and the whole-links page listing its link, in a real terminal
against the fake cloud."""
import re
import subprocess
import unittest

from uicase import WAIT, UICase
from vornrun import VORN, environment


class XHTTPRoute(UICase):
    def test_the_launch_form_turns_the_xhttp_route_on_and_w_shows_its_link(self):
        term = self.open()
        self.connect(term)
        term.send_keys("u")
        term.wait_for(" Choose a region ", WAIT)
        term.send_keys("Enter")
        screen = term.wait_for(re.compile(r"XHTTP route +off"), WAIT)
        self.assertRegex(screen, r"CDN route +off")
        # From Launch back past the port range, the fingerprint and the CDN route.
        term.send_keys("BTab", "BTab", "BTab", "BTab", "Enter")
        term.wait_for(re.compile(r"\bon\b"), WAIT)
        term.send_keys("Down", "Enter")
        term.wait_for(re.compile(r"XHTTP route +on"), WAIT)
        term.send_keys("Tab", "Tab", "Tab", "Tab", "Enter")
        term.wait_for(" Server ready - deployment ", WAIT)
        [record] = self.records()
        self.assertEqual(record["xhttp_port"], 2083)
        self.assertRegex(record["secrets"]["xhttp_path"], r"^/[A-Za-z0-9]+$")
        self.assertNotIn("cdn", record)

        creds = subprocess.run([VORN, "creds", record["id"]],
                               env=environment(self.environment(), self.home),
                               capture_output=True, text=True, timeout=60, check=True).stdout
        [link] = [line for line in creds.splitlines() if "type=xhttp" in line]
        term.send_keys("w")
        term.wait_for("Select a link's rows to copy it", WAIT)
        pieces = [link[i:i + 80] for i in range(0, len(link), 80)]
        term.send_keys("End")  # the last link may lie below the window's rows
        rows = term.wait_for(pieces[-1], WAIT).splitlines()
        start = rows.index(pieces[0])
        self.assertEqual(rows[start:start + len(pieces)], pieces)
        self.assertEqual(rows[start - 1], "XHTTP (VLESS + REALITY):")


if __name__ == "__main__":
    unittest.main()
