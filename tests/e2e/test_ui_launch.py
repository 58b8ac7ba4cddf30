"""Launching from the interface: the region chooser, the confirmation, the
live launch and the result page, in a real terminal against the fake cloud."""
import json
import re
import signal
import time
import unittest

from uicase import UNLOCATED, WAIT, UICase

ADDRESS = "203.0.113.7"


class Launch(UICase):
    def setUp(self):
        super().setUp()
        self.fake.configure(public_ip=ADDRESS)

    def choose_suggested_region(self, term):
        self.connect(term)
        term.send_keys("u")
        screen = term.wait_for(" Choose a region ", WAIT)
        self.assertIn("you appear to be in Seoul, KR - suggesting the closest region outside KR",
                      screen)
        row, _ = self.row_of(screen, "ap-northeast-3   Osaka, JP")
        notes = screen.splitlines()[row]  # the line under it (rows count from 1)
        self.assertRegex(notes, r"^\W*\d+ km away  -  suggested\W*$")
        term.send_keys("Enter")
        return term.wait_for("Launch a proxy server?", WAIT)

    def test_launch_in_the_suggested_region_and_read_the_credentials(self):
        term = self.open()
        screen = self.choose_suggested_region(term)
        for line in ["Region:   ap-northeast-3 (Osaka)", "Size:     c7g.large", "Disk:     30 GiB",
                     "This creates billable AWS resources."]:
            self.assertIn(line, screen)
        # The estimate at the fake's prices, wrapped to the dialog's width.
        words = " ".join(re.sub(r"[│┌┐└┘─]", " ", screen).split())
        self.assertIn("cost: about $68.43/month (instance $61.90, disk $2.88, IPv4 $3.65) + $0.11 "
                      "per GB out beyond 100 GB free", words)
        self.assertNotIn("Warning:", screen)
        term.send_keys("Enter")
        screen = term.wait_for(" Server ready - deployment ", WAIT)
        [record] = self.records()
        self.assertEqual(record["region"], "ap-northeast-3")
        self.assertNotIn("cdn", record)  # the form's CDN route is off at first
        self.assertNotIn("xhttp_port", record)  # and so is its XHTTP route
        self.assertIn(f" Server ready - deployment {record['id']} ", screen)
        self.assertIn("The server is up. It finishes installing itself over the next", screen)
        self.assertIn(f"PROXY ACCESS - server {ADDRESS}", screen)
        [instance] = self.fake.region_state("ap-northeast-3")["instances"]
        self.assertEqual(instance["instance_type"], "c7g.large")

        # The phone link is further down: the arrow keys scroll to it.
        phone = f"vless://{record['secrets']['uuid_phone']}@{ADDRESS}:443?"
        for _ in range(30):
            if phone in term.screen():
                break
            term.send_keys("Down")
            time.sleep(0.1)
        term.wait_for(phone, WAIT)

        # p shows the phone link as a QR code; a small window says how big
        # it must be, a resize shows it.
        term.send_keys("p")
        term.wait_for("Make the window at least", WAIT)
        term.resize(120, 60)
        screen = term.wait_for("\u2580", WAIT)
        self.assertNotIn("Make the window at least", screen)
        self.assertIn("Esc or Enter goes back to the server's links", screen)
        term.send_keys("Escape")
        term.wait_for(phone, WAIT)

        term.send_keys("Tab", "Enter")
        screen = term.wait_for(" Main menu - environment - region ap-northeast-3 ", WAIT)
        self.quit(term)

    def test_the_form_picks_the_fingerprint_the_clients_imitate(self):
        term = self.open()
        screen = self.choose_suggested_region(term)
        self.assertRegex(screen, r"Fingerprint +chrome")
        # Past the port range field to the drop-down, and back to Launch.
        term.send_keys("BTab", "BTab", "Enter")
        term.wait_for("randomized", WAIT)
        term.send_keys("Down", "Down", "Enter")
        term.wait_for(re.compile(r"Fingerprint +safari"), WAIT)
        term.send_keys("Tab", "Tab", "Enter")
        term.wait_for(" Server ready - deployment ", WAIT)
        [record] = self.records()
        self.assertEqual(record["fingerprint"], "safari")
        with open(f"{self.home}/.vorn/sing-box-{record['id']}.json") as f:
            client = json.load(f)
        self.assertEqual(client["outbounds"][1]["tls"]["utls"]["fingerprint"], "safari")

    def test_the_port_range_field_makes_the_server_hop(self):
        term = self.open()
        screen = self.choose_suggested_region(term)
        self.assertIn("Port range", screen)
        # From Launch back to the field; a range that cannot work is refused,
        # and the form comes back with it.
        term.send_keys("BTab")
        term.send_text("80-90")
        term.send_keys("Tab", "Enter")
        screen = term.wait_for("Something went wrong:", WAIT)
        words = " ".join(line.strip(" │") for line in screen.splitlines())
        self.assertIn('port range "80-90": must lie within 1024-65535 and hold at least 100 ports',
                      " ".join(words.split()))
        term.send_keys("Enter")
        term.wait_for("Port range  80-90", WAIT)
        self.assertEqual(self.fake.calls(operation="RunInstances"), [])
        term.send_keys("BTab", *["BSpace"] * 5)
        term.send_text("20000-40000")
        term.send_keys("Tab", "Enter")
        term.wait_for(" Server ready - deployment ", WAIT)
        [record] = self.records()
        self.assertEqual(record["hop_ports"], "20000-40000")
        with open(f"{self.home}/.vorn/sing-box-{record['id']}.json") as f:
            client = json.load(f)
        self.assertEqual(client["outbounds"][2]["server_ports"], ["443:443", "20000:40000"])

    def test_cancel_leads_to_the_menu_and_keeps_the_picked_region(self):
        term = self.open()
        self.choose_suggested_region(term)
        term.send_keys("Escape")
        term.wait_for(" Main menu - environment - region ap-northeast-3 ", WAIT)
        self.assertEqual(self.fake.calls(operation="RunInstances"), [])

    def test_a_failed_launch_shows_why_and_returns_to_the_menu(self):
        self.fake.fault("RunInstances", code="InstanceLimitExceeded", status=400, times=None)
        term = self.open()
        self.choose_suggested_region(term)
        term.send_keys("Enter")
        self.error_dialog(term, "run instance:")
        self.assertEqual(self.records(), [])

    def test_a_refusal_taller_than_the_screen_scrolls_and_its_button_stays_in_sight(self):
        # EC2 explains a refused launch with an encoded message of a few KiB.
        encoded = "".join(f"chunk{i:03d}xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx " for i in range(40))
        self.fake.fault("RunInstances", code="UnauthorizedOperation", status=403, times=None,
                        message="You are not authorized to perform this operation. "
                                "Encoded authorization failure message: " + encoded + "END")
        term = self.open()
        self.choose_suggested_region(term)
        term.send_keys("Enter")
        screen = term.wait_for("Something went wrong:", WAIT)
        self.assertIn("▼", screen)
        self.assertRegex(screen, r"\n\s*│\s+OK\s+│")
        self.assertNotIn("END", screen)
        term.send_keys("End")
        term.wait_for("END", WAIT)
        term.send_keys("Enter")
        term.wait_for(" Main menu - ", WAIT)

    def test_quitting_during_a_launch_stops_it_and_rolls_it_back(self):
        # Ctrl-C, or the program told to end: killed politely, or its
        # terminal window closed.
        for quit in ["C-c", signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(quit=str(quit)):
                self.fake.reset()
                self.fake.fault("RunInstances", action="hang")
                term = self.open()
                self.choose_suggested_region(term)
                term.send_keys("Enter")
                term.wait_for("Launching in ap-northeast-3", WAIT)
                self.wait_until(term, lambda _: self.fake.hanging() > 0, "RunInstances to hang")
                self.leave_with(term, quit)
                if quit == "C-c":  # a signal cancels the launch at once: it may be over
                    self.assertIn("waiting for the running job to stop...", term.screen())
                before, after = term.stty_before_after()
                self.assertEqual(before, after)
                world = self.fake.region_state("ap-northeast-3")
                self.assertEqual([g for g in world["security_groups"]
                                  if g["name"].startswith("vorn-")], [])
                self.assertEqual([k for k in world["key_pairs"] if k["name"].startswith("vorn-")],
                                 [])
                self.assertEqual(self.records(), [])
                term.kill()

    def test_quitting_once_the_instance_exists_keeps_the_server_and_names_it(self):
        for quit in ["C-c", signal.SIGTERM]:
            with self.subTest(quit=str(quit)):
                self.setUp()
                term = self.open()
                self.choose_suggested_region(term)
                self.fake.fault("DescribeInstances", action="hang")
                term.send_keys("Enter")
                term.wait_for("waiting for the instance to start...", WAIT)
                self.leave_with(term, quit)
                [record] = self.records()
                id_ = record["id"]
                notices = [line for line in term.lines() if line.startswith("deployment ")]
                self.assertEqual(notices, [
                    f"deployment {id_}, instance {record['instance_id']}, is running "
                    f"and billed; vorn creds {id_} prints its credentials, vorn down {id_} "
                    "--region ap-northeast-3 terminates it"])
                [instance] = self.fake.region_state("ap-northeast-3")["instances"]
                self.assertEqual(instance["id"], record["instance_id"])
                self.fake.release()
                term.kill()


class RegionsOfTheAccount(UICase):
    """Without a location the regions are listed alphabetically: af-south-1,
    an opt-in region, comes first, then ap-east-1, another."""
    REGIONS = ["ap-northeast-2", "af-south-1", "ap-east-1"]

    def chooser(self, refused=False):
        term = self.open(geo=UNLOCATED)
        if refused:  # the set-up check says so first
            term.send_keys("Tab", "Tab", "Tab", "Tab", "Enter")
            term.wait_for("ec2:DescribeRegions", WAIT)
            term.send_keys("Enter")  # Continue
            term.wait_for(" Main menu - ", WAIT)
        else:
            self.connect(term)
        term.send_keys("u")
        screen = term.wait_for(" Choose a region ", WAIT)
        row, _ = self.row_of(screen, "af-south-1       Cape Town, ZA")
        return term, screen.splitlines()[row]  # its notes

    def test_the_chooser_starts_on_an_enabled_region_and_refuses_the_others(self):
        self.fake.configure(opt_in_required_regions=["af-south-1"], opted_in_regions=["ap-east-1"])
        term, notes = self.chooser()
        self.assertEqual(notes.strip(" \u2502"), "not enabled in your AWS account")
        term.send_keys("Enter")
        screen = term.wait_for("Launch a proxy server?", WAIT)
        self.assertIn("Region:   ap-east-1 (Hong Kong)", screen)
        self.assertNotIn("must be enabled", screen)  # it is
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        term.send_keys("u")
        term.wait_for(" Choose a region ", WAIT)
        term.send_keys("Up", "Enter")
        screen = term.wait_for("region af-south-1 is not enabled for this AWS account", WAIT)
        self.assertIn("(account menu, Account, AWS Regions) and wait a few minutes",
                      " ".join(screen.replace("\u2502", " ").split()))
        term.send_keys("Enter")
        term.wait_for(" Choose a region ", WAIT)
        self.assertEqual(self.fake.calls(operation="RunInstances"), [])

    def test_an_account_that_cannot_say_leaves_the_chooser_as_it_was(self):
        access, secret = self.fake.credentials()
        self.fake.configure(opt_in_required_regions=["af-south-1"], credentials=[
            {"access_key": access, "secret_key": secret, "deny": ["DescribeRegions"]}])
        term, notes = self.chooser(refused=True)
        self.assertEqual(notes.strip(" \u2502"), "needs enabling in your AWS account")
        term.send_keys("Enter")
        screen = term.wait_for("Launch a proxy server?", WAIT)
        self.assertIn("Region:   af-south-1 (Cape Town)", screen)
        self.assertIn("Note: this region must be enabled in your AWS account first", screen)


class NoLocationLookup(UICase):
    def test_the_chooser_asks_no_location_service(self):
        term = self.open(VORN_NO_DETECT="1")
        before = len(self.geo.paths())
        self.connect(term)
        term.send_keys("u")
        screen = term.wait_for(" Choose a region ", WAIT)
        self.assertIn("(location lookup turned off by VORN_NO_DETECT)", screen)
        self.row_of(screen, "af-south-1       Cape Town, ZA")
        self.assertEqual(self.geo.paths()[before:], [])


if __name__ == "__main__":
    unittest.main()
