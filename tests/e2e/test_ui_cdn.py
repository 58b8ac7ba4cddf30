"""The CDN route in the interface: the launch form's choice, and the QR codes
of a server's subscription, in a real terminal against the fake cloud."""
import json
import os
import re
import subprocess
import unittest
import urllib.parse

import qrscan
from uicase import WAIT, UICase
from vornrun import VORN, environment

DOMAIN = "d111111abcdef8.cloudfront.net"
INK = "\u2580\u2584\u2588"


def code_on(screen, width, height, quiet_zone=4):
    """The QR code drawn on `screen`, `width` x `height` cells, quiet zone
    included: found by its ink, whose first row and column lie inside a
    quiet zone of `quiet_zone` modules (half as many rows). Also the row
    under it."""
    lines = screen.splitlines()
    inked = [n for n, line in enumerate(lines) if any(c in INK for c in line)]
    top = inked[0] - quiet_zone // 2
    left = min(i for line in lines for i, c in enumerate(line) if c in INK) - quiet_zone
    assert top >= 0 and left >= 0, screen
    block = [lines[top + n].ljust(left + width)[left:left + width] for n in range(height)]
    return block, top + height


class CdnRoute(UICase):
    def launch(self, *flags):
        """`vorn up` from the command line; returns its record."""
        before = {record["id"] for record in self.records()}
        r = subprocess.run([VORN, "up", *flags], env=environment(self.environment(), self.home),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        [record] = [record for record in self.records() if record["id"] not in before]
        return record

    def with_route(self, record, domain):
        """Rewrites the local record as if CloudFront had given its route
        `domain` ("" for one not made yet)."""
        route = {"distribution_id": "E2QWRUHEXAMPLE" if domain else "", "domain": domain}
        rewritten = {}
        for name, value in record.items():
            if name == "secrets":
                rewritten["cdn"] = route
            if name != "cdn":
                rewritten[name] = value
        path = os.path.join(self.home, ".vorn", record["id"] + ".json")
        with open(path, "w") as f:
            json.dump(rewritten, f, indent=2)
        return rewritten

    def list_servers(self, term):
        self.connect(term)
        term.send_keys("l")
        return term.wait_for(" Servers in ap-northeast-2 ", WAIT)

    def test_the_launch_form_turns_the_cdn_route_on(self):
        term = self.open()
        self.connect(term)
        term.send_keys("u")
        term.wait_for(" Choose a region ", WAIT)
        term.send_keys("Enter")
        term.wait_for(re.compile(r"CDN route +off"), WAIT)
        # From Launch back past the port range and the fingerprint.
        term.send_keys("BTab", "BTab", "BTab", "Enter")
        term.wait_for(re.compile(r"\bon\b"), WAIT)
        term.send_keys("Down", "Enter")
        term.wait_for(re.compile(r"CDN route +on"), WAIT)
        term.send_keys("Tab", "Tab", "Tab", "Enter")
        term.wait_for(" Server ready - deployment ", WAIT)
        [record] = self.records()
        [distribution] = self.fake.state()["distributions"]
        self.assertEqual(record["cdn"]["domain"], distribution["domain_name"])
        self.assertEqual(distribution["tags"]["VornDeploymentId"], record["id"])
        self.assertRegex(record["secrets"]["sub_path"], r"^[A-Za-z0-9]{22}$")

    def test_the_subscription_codes_of_a_server_with_a_cdn_route(self):
        record = self.with_route(self.launch("--cdn"), DOMAIN)
        secrets = record["secrets"]
        url = f"https://{DOMAIN}/{secrets['sub_path']}/sub"
        profile = f"https://{DOMAIN}/{secrets['sub_path']}/sing-box.json"
        link = ("sing-box://import-remote-profile?url=" + urllib.parse.quote(profile, safe="")
                + "#" + record["id"])
        term = self.open(command="gui")
        screen = self.list_servers(term)
        self.assertIn(" s subscription QR", screen)
        term.send_keys("s")
        # The whole code and the URL under it fill the 24 rows of 80 columns.
        screen = term.wait_for("SUBSCRIPTION URL", WAIT)
        block, under = code_on(screen, 45, 23)
        self.assertEqual(qrscan.decode(block), url)
        self.assertEqual(screen.splitlines()[under:], [url])
        # The terminal's own selection, not the interface, gets the mouse here.
        self.assertFalse(term.mouse_tracking())

        # i: the import link's standard code is taller than 24 rows, so the
        # smaller one stands alone; in a window that holds the standard code
        # and the text, the text follows it whole, each row full to the edge.
        term.send_keys("i")
        screen = term.wait_for("SING-BOX IMPORT LINK", WAIT)
        block, under = code_on(screen, 45, 23, quiet_zone=2)
        self.assertEqual(qrscan.decode(block), link)
        self.assertEqual(len(screen.splitlines()), 24)
        self.assertNotIn(link[:80], screen)
        term.resize(80, 32)
        screen = term.wait_for("SING-BOX IMPORT LINK", WAIT)
        block, under = code_on(screen, 57, 29)
        self.assertEqual(qrscan.decode(block), link)
        self.assertEqual(screen.splitlines()[under:under + 2], [link[:80], link[80:]])

        term.send_keys("s")
        term.wait_for("SUBSCRIPTION URL", WAIT)
        term.send_keys("Escape")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertTrue(term.mouse_tracking())

    def test_a_cdn_route_not_made_yet_says_how_to_make_it(self):
        # An account CloudFront does not serve yet: the launch keeps the
        # server without its distribution.
        self.fake.configure(cloudfront_account_verified=False)
        record = self.launch("--cdn")
        self.assertEqual(record["cdn"]["domain"], "")
        term = self.open()
        self.list_servers(term)
        term.send_keys("s")
        screen = term.wait_for("is not made yet", WAIT)
        words = " ".join(screen.replace("\u2502", " ").split())
        self.assertIn(f"The CDN route of deployment {record['id']} is not made yet. "
                      f"Run vorn cdn {record['id']} to make it.", words)
        term.send_keys("Enter")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)

    def test_a_list_without_a_cdn_route_is_as_it_was(self):
        self.launch()
        term = self.open()
        lines = self.list_servers(term).splitlines()
        # The table's bottom border right above the keys.
        self.assertRegex(lines[-2], r"^\u2514\u2500+\u2518$")
        self.assertTrue(lines[-1].startswith(" Esc back | Left/Right | l logs "))

    def test_the_key_is_named_and_works_only_while_a_routed_server_is_highlighted(self):
        plain = self.launch()
        routed = self.with_route(self.launch("--cdn"), DOMAIN)
        term = self.open(width=100)
        screen = self.list_servers(term)
        rows = [line.replace("\u2502", " ").split()[:1] for line in screen.splitlines()]
        ids = [row[0] for row in rows if row in ([plain["id"]], [routed["id"]])]
        self.assertCountEqual(ids, [plain["id"], routed["id"]])
        # The highlight starts on the first row; Down moves it to the second.
        for key, highlighted in [(None, ids[0]), ("Down", ids[1]), ("Up", ids[0])]:
            if key:
                term.send_keys(key)
            named = highlighted == routed["id"]
            self.wait_until(term, lambda s: (" s subscription QR" in s) == named,
                            f"the hint for {highlighted}")
        if ids[0] == routed["id"]:
            term.send_keys("Down")
            term.wait_gone(" s subscription QR", WAIT)
        # On the plain server s does nothing: c next shows its links.
        term.send_keys("s", "c")
        screen = term.wait_for(f" Links of deployment {plain['id']} ", WAIT)
        self.assertNotIn("SUBSCRIPTION URL", screen)

if __name__ == "__main__":
    unittest.main()
