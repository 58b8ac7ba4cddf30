"""A new address from the server list of the interface, in a real terminal
against the fake cloud."""
import signal
import subprocess
import unittest

from uicase import WAIT, UICase
from vornrun import VORN, environment


class NewAddress(UICase):
    def setUp(self):
        super().setUp()
        r = subprocess.run([VORN, "up"], env=environment(self.environment(), self.home),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        [self.record] = self.records()

    def confirmation(self):
        term = self.open(width=100)
        self.connect(term)
        term.send_keys("l")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertIn(" Esc back | Left/Right | l logs  c creds  r reip  d down  $ cost  "
                      "a all regions\n", screen)
        term.send_keys("r")
        screen = term.wait_for("Give this server a new address?", WAIT)
        self.assertIn(f"{self.record['instance_id']}  {self.record['public_ip']}", screen)
        return term

    def test_r_readdresses_the_server_and_shows_its_new_links(self):
        term = self.confirmation()
        term.send_keys("Enter")
        screen = term.wait_for(f" Server ready - deployment {self.record['id']} ", WAIT)
        [record] = self.records()
        self.assertNotEqual(record["public_ip"], self.record["public_ip"])
        self.assertEqual(record, {**self.record, "public_ip": record["public_ip"]})
        self.assertIn(f"PROXY ACCESS - server {record['public_ip']}", screen)
        term.send_keys("p")
        term.wait_for(" Phone link - scan it with the app ", WAIT)
        self.assertEqual([c["operation"] for c in self.fake.calls()
                          if c["operation"] in ("StopInstances", "StartInstances")],
                         ["StopInstances", "StartInstances"])
        # Back to the list, which shows the new address.
        term.send_keys("Escape")
        term.wait_for("Tab then Enter for the list", WAIT)
        term.send_keys("Tab", "Enter")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertIn(record["public_ip"], screen)

    def test_quitting_while_the_server_stops_says_where_it_was_left(self):
        for quit in ["C-c", signal.SIGTERM]:
            with self.subTest(quit=str(quit)):
                self.setUp()
                self.fake.configure(latencies={"stopping": 3600})
                term = self.confirmation()
                term.send_keys("Enter")
                term.wait_for("waiting for the instance to stop...", WAIT)
                self.leave_with(term, quit)
                said = [line for line in term.lines() if line.startswith("wait for ")]
                self.assertEqual(len(said), 1, term.lines())
                self.assertTrue(said[0].startswith(f"wait for {self.record['instance_id']} to "
                                                   "stop: "), said)
                self.assertTrue(said[0].endswith(f"(the server is left stopping; run 'vorn reip "
                                                 f"{self.record['id']}' again to finish the job)"),
                                said)
                # The old address stays, marked as the one the cut-short run leaves.
                self.assertEqual(self.records(),
                                 [{**self.record, "leaving_ip": self.record["public_ip"]}])
                term.kill()

    def test_cancel_changes_nothing(self):
        term = self.confirmation()
        term.send_keys("Right", "Enter")
        term.wait_for(" Main menu - ", WAIT)
        self.assertEqual(self.fake.calls(operation="StopInstances"), [])
        self.assertEqual(self.records(), [self.record])


if __name__ == "__main__":
    unittest.main()
