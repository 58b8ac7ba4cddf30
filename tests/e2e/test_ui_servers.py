"""The server list and the terminate picker of the interface, in a real
terminal against the fake cloud."""
import datetime
import os
import re
import subprocess
import time
import unittest

from uicase import WAIT, UICase
from vornrun import VORN, environment


# The list's keys, named as the commands are; the last one switches views.
HINT = " Esc back | Left/Right | l logs  c creds  r reip  d down  $ cost  "


def cells(line):
    """The words of a table row, without the border."""
    return line.replace("\u2502", " ").split()


class Servers(UICase):
    def launch_from_the_command_line(self):
        """A deployment with a local record, as `vorn up` leaves it."""
        r = subprocess.run([VORN, "up"], env=environment(self.environment(), self.home),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        [record] = self.records()
        return record

    def pick_to_terminate(self):
        """The terminate confirmation for the first row of the picker."""
        term = self.open()
        self.connect(term)
        term.send_keys("d")
        term.wait_for(" Pick a server to terminate ", WAIT)
        term.send_keys("Enter")
        return term, term.wait_for("Terminate this server?", WAIT)

    def test_an_empty_region(self):
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        screen = term.wait_for("No servers started by this tool in ap-northeast-2.", WAIT)
        self.assertIn("Servers you created another way are never listed here.", screen)
        self.assertNotIn("Left/Right", screen)  # nothing to scroll
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        term.send_keys("d")
        self.error_dialog(term, "there is nothing to terminate in ap-northeast-2")
        self.quit(term)

    def test_list_shows_what_the_cloud_has_and_which_credentials_are_held(self):
        record = self.launch_from_the_command_line()
        stopped = self.fake.seed("instance", state="stopped", tags={"ManagedBy": "vorn"})["id"]
        self.fake.seed("instance", tags={"Name": "not-ours"})
        # The seven columns need more than 80 columns.
        term = self.open(width=100)
        self.connect(term)
        term.send_keys("l")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        lines = screen.splitlines()
        heading, _ = self.row_of(screen, "DEPLOYMENT")
        self.assertEqual(cells(lines[heading - 1]), ["DEPLOYMENT", "INSTANCE", "TYPE", "STATE",
                                                     "PUBLIC", "IP", "LAUNCHED", "CREDS"])
        ours = cells(lines[self.row_of(screen, record["instance_id"])[0] - 1])
        self.assertEqual(ours[:5], [record["id"], record["instance_id"], "c7g.large", "running",
                                    record["public_ip"]])
        self.assertEqual(ours[-1], "local")
        other = cells(lines[self.row_of(screen, stopped)[0] - 1])
        self.assertEqual(other[:5], ["-", stopped, "t3.micro", "stopped", "-"])
        self.assertEqual(other[-1], "missing")
        self.assertEqual(len([line for line in lines if " i-" in line]), 2)
        # At 80 columns the last ones are off to the right: Right shows them.
        term.resize(80, 24)
        screen = term.wait_for("\u25b6", WAIT)
        self.assertNotIn("CREDS", screen)
        self.assertIn(HINT, screen)
        term.send_keys("Right", "Right")
        screen = term.wait_for("CREDS", WAIT)
        self.assertIn("\u25c0", screen)
        term.send_keys("Enter")  # does nothing on the list
        term.send_keys("Tab")
        term.wait_for(" Main menu - ", WAIT)

    def test_console_report_of_the_highlighted_server(self):
        instance = self.fake.seed("instance", instance_type="t4g.small",
                                  tags={"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"})["id"]
        self.fake.update("instance", instance, console_output="".join(
            f"boot line {n}\r\n" for n in range(40)) + "\x1b]0;pwned\x07\x1b[1;32mvorn-provision: "
            "step 4/9 downloading Xray-core and Hysteria\x1b[0m\r\n")
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        # Every key the page offers is named at 80 columns.
        self.assertIn(HINT + "a all regions\n", screen)
        term.send_keys("l")
        # Scrolled to the end: the latest lines, clean.
        screen = term.wait_for(f" Console of abcd0001 ({instance}) ", WAIT)
        shown = time.monotonic()
        self.assertIn("boot line 39", screen)
        self.assertIn("vorn-provision: step 4/9 downloading Xray-core and Hysteria", screen)
        self.assertNotIn("pwned", screen)
        term.send_keys("Home")
        screen = term.wait_for("provisioning: step 4/9 downloading Xray-core and Hysteria", WAIT)
        self.assertIn("boot line 0", screen)
        term.send_keys("Escape")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        # Read once for the page, and again only every 15 s it stays shown:
        # never for a key pressed on it.
        refreshes = int((time.monotonic() - shown + 1) // 15)
        self.assertIn(len(self.fake.calls(operation="GetConsoleOutput")),
                      range(1, 2 + refreshes))

    def test_console_report_with_a_marker_line_of_any_length(self):
        instance = self.fake.seed("instance", instance_type="t4g.small",
                                  tags={"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"})["id"]
        self.fake.update("instance", instance,
                         console_output="vorn-provision: step 1/9 " + "x" * 40000 + "\r\n")
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("l")
        term.wait_for(f" Console of abcd0001 ({instance}) ", WAIT)
        term.send_keys("Home")
        term.wait_for("provisioning: step 1/9 xxxx", WAIT)
        term.send_keys("Escape")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)

    def test_a_key_switches_between_this_region_and_every_region(self):
        here = self.fake.seed("instance", tags={"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})["id"]
        there = self.fake.seed("instance", region="ap-northeast-3",
                               tags={"ManagedBy": "vorn", "VornDeploymentId": "bbbb0001"})["id"]
        term = self.open(width=130)
        self.connect(term)
        term.send_keys("l")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertIn(HINT + "a all regions\n", screen)
        self.assertNotIn(there, screen)
        term.send_keys("a")
        screen = term.wait_for(" Servers in 2 regions ", WAIT)
        lines = screen.splitlines()
        heading, _ = self.row_of(screen, "REGION")
        self.assertEqual(cells(lines[heading - 1])[:3], ["REGION", "DEPLOYMENT", "INSTANCE"])
        self.assertEqual(cells(lines[self.row_of(screen, here)[0] - 1])[:3],
                         ["ap-northeast-2", "aaaa0001", here])
        self.assertEqual(cells(lines[self.row_of(screen, there)[0] - 1])[:3],
                         ["ap-northeast-3", "bbbb0001", there])
        self.assertIn(HINT + "a one region\n", screen)
        term.send_keys("a")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertNotIn(there, screen)
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        self.quit(term)

    def test_dollar_shows_the_month_so_far_of_the_servers_listed(self):
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        launched = now - datetime.timedelta(hours=5, minutes=30)
        samples = [{"time": (launched + datetime.timedelta(hours=1)).isoformat(),
                    "bytes": 3_000_000_000}]
        for deployment, region in [("aaaa0001", None), ("bbbb0001", "ap-northeast-3")]:
            ident = self.fake.seed("instance", region=region, launch_time=launched.isoformat(),
                                   tags={"ManagedBy": "vorn", "VornDeploymentId": deployment},
                                   volume_size=30)["id"]
            self.fake.update("instance", ident, region=region, network_out=samples)
        hours = str(int((now - max(launched, now.replace(day=1, hour=0, minute=0, second=0)))
                        .total_seconds() // 3600))
        term = self.open(width=100)
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("$")
        screen = term.wait_for(" Cost this month so far ", WAIT)
        table = [cells(line) for line in screen.splitlines()
                 if cells(line)[:1] in (["ID"], ["aaaa0001"], ["TOTAL"])]
        self.assertEqual([row[:5] for row in table[:2]],
                         [["ID", "TYPE", "STATE", "HOURS", "OUT-GB"],
                          ["aaaa0001", "t3.micro", "running", hours, "3.00"]])
        self.assertEqual(table[2][:3], ["TOTAL", hours, "3.00"])
        self.assertRegex(table[1][5], r"^\$\d+\.\d\d$")
        term.send_keys("Escape")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        # Every region: a REGION column first, each server priced in its own region.
        term.send_keys("a")
        term.wait_for(" Servers in 2 regions ", WAIT)
        term.send_keys("$")
        screen = term.wait_for("TOTAL", WAIT)
        rows = [cells(line)[:3] for line in screen.splitlines()
                if cells(line)[:1] in (["REGION"], ["ap-northeast-2"], ["ap-northeast-3"])]
        self.assertEqual(rows, [["REGION", "ID", "TYPE"], ["ap-northeast-2", "aaaa0001", "t3.micro"],
                                ["ap-northeast-3", "bbbb0001", "t3.micro"]])
        [total] = [cells(line) for line in screen.splitlines() if cells(line)[:1] == ["TOTAL"]]
        self.assertEqual(total[:3], ["TOTAL", str(2 * int(hours)), "6.00"])
        term.send_keys("Escape")
        term.wait_for(" Servers in 2 regions ", WAIT)
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        self.quit(term)

    def test_every_region_view_acts_on_each_server_in_its_region(self):
        self.fake.seed("instance", tags={"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        there = self.fake.seed("instance", region="ap-northeast-3",
                               tags={"ManagedBy": "vorn", "VornDeploymentId": "bbbb0001"})["id"]
        self.fake.update("instance", there, region="ap-northeast-3",
                         console_output="booted in Osaka\r\n")
        term = self.open(width=130)
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("a")
        term.wait_for(" Servers in 2 regions ", WAIT)
        term.send_keys("Down", "l")
        screen = term.wait_for(f" Console of bbbb0001 ({there}) ", WAIT)
        self.assertIn("booted in Osaka", screen)
        term.send_keys("Escape")
        term.wait_for(" Servers in 2 regions ", WAIT)
        term.send_keys("Down", "d")
        screen = term.wait_for("Terminate this server?", WAIT)
        self.assertIn(there, screen)
        term.send_keys("Left", "Enter")
        term.wait_for("The server has been terminated and its", WAIT)
        states = {i["id"]: i["state"] for i in self.fake.region_state("ap-northeast-3")["instances"]}
        self.assertIn(states[there], ("shutting-down", "terminated"))
        self.assertEqual([c["region"] for c in self.fake.calls(operation="TerminateInstances")],
                         ["ap-northeast-3"])

    def test_c_shows_the_links_and_phone_code_of_a_server_with_a_record(self):
        record = self.launch_from_the_command_line()
        term = self.open(width=100, height=40)
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("c")
        screen = term.wait_for(f" Links of deployment {record['id']} ", WAIT)
        self.assertIn(f"PROXY ACCESS - server {record['public_ip']}", screen)
        self.assertIn(" Tab then Enter for the list | p phone QR code | w whole links", screen)
        term.send_keys("p")
        term.wait_for(" Phone link - scan it with the app ", WAIT)
        term.send_keys("Escape")
        term.wait_for(f" Links of deployment {record['id']} ", WAIT)
        term.send_keys("Tab", "Enter")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)

        os.remove(os.path.join(self.home, ".vorn", f"{record['id']}.json"))
        term.send_keys("c")
        screen = term.wait_for("Something went wrong:", WAIT)
        self.assertIn(f"no local record for deployment {record['id']}: a server's links",
                      screen)
        term.send_keys("Enter")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)

    def test_w_shows_each_link_whole_on_rows_of_its_own(self):
        record = self.launch_from_the_command_line()
        links = [line for line in subprocess.run(
            [VORN, "creds", record["id"]], env=environment(self.environment(), self.home),
            capture_output=True, text=True, timeout=60, check=True).stdout.splitlines()
            if re.match(r"^(vless|hysteria2)://", line)]
        self.assertEqual(len(links), 3)
        term = self.open(command="gui")
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("c")
        screen = term.wait_for(f" Links of deployment {record['id']} ", WAIT)
        self.assertTrue(all(link not in screen for link in links), "cut at 80 columns")
        term.send_keys("w")
        screen = term.wait_for("Select a link's rows to copy it", WAIT)
        rows = screen.splitlines()
        for link in links:
            with self.subTest(link=link[:12]):
                # The rows that hold it, each full to the edge but the last.
                pieces = [link[i:i + 80] for i in range(0, len(link), 80)]
                start = rows.index(pieces[0])
                self.assertEqual(rows[start:start + len(pieces)], pieces)
                self.assertRegex(rows[start - 1], r"^\w+( \(VLESS \+ REALITY\))?:$")
        # The terminal's own selection, not the interface, gets the mouse here.
        self.assertFalse(term.mouse_tracking())
        term.send_keys("Escape")
        term.wait_for(f" Links of deployment {record['id']} ", WAIT)
        self.assertTrue(term.mouse_tracking())

    def test_the_console_page_reads_the_console_again_while_shown(self):
        instance = self.fake.seed("instance", tags={"ManagedBy": "vorn",
                                                    "VornDeploymentId": "abcd0001"})["id"]
        self.fake.update("instance", instance, console_output="first line\r\n")
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("l")
        title = re.compile(rf" Console of abcd0001 \({instance}\) - read at (\d\d:\d\d:\d\d) ")
        first = title.search(term.wait_for(title, WAIT)).group(1)
        self.fake.update("instance", instance, console_output="first line\r\nsecond line\r\n")
        screen = term.wait_for("second line", WAIT)  # within 15 s
        self.assertNotEqual(title.search(screen).group(1), first)
        term.send_keys("Escape")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertEqual(len(self.fake.calls(operation="GetConsoleOutput")), 2)

    def test_esc_leaves_every_region_at_once_while_a_region_hangs(self):
        self.fake.fault("DescribeInstances", region="ap-northeast-3", action="hang")
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("a")
        term.wait_for("Listing servers in every region", WAIT)
        self.wait_until(term, lambda _: self.fake.hanging() > 0, "a region to hang")
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", 5)
        term.send_keys("l")  # this region's list again, not every region's
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("Escape")
        term.wait_for(" Main menu - ", WAIT)
        term.send_keys("q")
        self.assertEqual(term.wait_exit(5), 0, term.screen())

    def test_every_region_view_names_the_regions_that_failed(self):
        self.fake.fault("DescribeInstances", region="ap-northeast-3", code="UnauthorizedOperation",
                        status=403, times=None)
        term = self.open()
        self.connect(term)
        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("a")
        screen = term.wait_for(" Servers in 1 of 2 regions ", WAIT)
        self.assertIn("Not listed: ap-northeast-3: ", screen)

    def test_the_highlight_stays_on_its_server_when_the_list_is_read_again(self):
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        ids = {}
        for hours, deployment in [(3, "aaaa0001"), (2, "bbbb0002"), (1, "cccc0003")]:
            launched = (now - datetime.timedelta(hours=hours)).isoformat()
            ids[deployment] = self.fake.seed("instance", launch_time=launched, tags={
                "ManagedBy": "vorn", "VornDeploymentId": deployment})["id"]
        term = self.open()
        self.connect(term)

        def offered_for_termination():
            """The server that d offers from the list; Cancel leads to the menu."""
            term.send_keys("d")
            screen = term.wait_for("Terminate this server?", WAIT)
            term.send_keys("Enter")
            term.wait_for(" Main menu - ", WAIT)
            return [name for name, ident in ids.items() if ident in screen]

        term.send_keys("l")
        term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        term.send_keys("Down")
        # Each page the list leads to lists the servers again on the way
        # back, and so does the menu's l.
        for key, page, back in [("l", " Console of bbbb0002 ", "Escape"),
                                ("c", "no local record for deployment bbbb0002", "Enter"),
                                ("$", " Cost this month so far ", "Escape"),
                                ("a", " Servers in 2 regions ", None),
                                ("a", " Servers in ap-northeast-2 ", None)]:
            with self.subTest(key=key):
                term.send_keys(key)
                term.wait_for(page, WAIT)
                if back:
                    term.send_keys(back)
                    term.wait_for(" Servers in ", WAIT)
                self.assertEqual(offered_for_termination(), ["bbbb0002"])
                term.send_keys("l")
                term.wait_for(" Servers in ", WAIT)
        # Once it is gone, the one after it takes its place.
        term.send_keys("d")
        term.wait_for("Terminate this server?", WAIT)
        term.send_keys("Left", "Enter")
        term.wait_for("The server has been terminated and its", WAIT)
        term.send_keys("Enter")
        term.wait_for(" Main menu - ", WAIT)
        term.send_keys("l")
        screen = term.wait_for(" Servers in ap-northeast-2 ", WAIT)
        self.assertNotIn(ids["bbbb0002"], screen)
        self.assertEqual(offered_for_termination(), ["cccc0003"])
        self.quit(term)

    def test_terminate_one(self):
        record = self.launch_from_the_command_line()
        term, screen = self.pick_to_terminate()
        self.assertIn(record["id"], screen)
        self.assertIn(f"{record['instance_id']}  {record['public_ip']}", screen)
        term.send_keys("Left", "Enter")
        term.wait_for("The server has been terminated and its", WAIT)
        term.send_keys("Enter")
        term.wait_for(" Main menu - ", WAIT)
        states = {i["id"]: i["state"] for i in self.fake.region_state()["instances"]}
        self.assertIn(states[record["instance_id"]], ("shutting-down", "terminated"))
        self.assertEqual(self.records(), [])

    def test_a_refused_termination_is_shown(self):
        instance = self.fake.seed("instance", tags={"ManagedBy": "vorn"})["id"]
        self.fake.fault("TerminateInstances", code="UnauthorizedOperation", status=403)
        term, _ = self.pick_to_terminate()
        term.send_keys("Left", "Enter")
        self.error_dialog(term, f"terminate {instance}:")

    def test_cancel_terminates_nothing(self):
        # Enter at once, or Right from Terminate: the first Enter from the
        # picker is no second yes.
        self.fake.seed("instance", tags={"ManagedBy": "vorn"})
        for keys in [["Enter"], ["Left", "Right", "Enter"]]:
            with self.subTest(keys=keys):
                term, _ = self.pick_to_terminate()
                term.send_keys(*keys)
                term.wait_for(" Main menu - ", WAIT)
                term.kill()
        self.assertEqual(self.fake.calls(operation="TerminateInstances"), [])


if __name__ == "__main__":
    unittest.main()
