"""`vorn up --wait` follows the server's provisioning report on its console:
a line per new step, an early end when the server reports a failure, the
console's last lines when the wait times out."""
import os
import signal

from launchcase import LaunchCase
from standin import loopback_address
from vornrun import start

STEP1 = "vorn-provision: step 1/9 checking the system\r\n"
STEP2 = "vorn-provision: step 2/9 installing packages\r\n"
FAILED = ("vorn-provision: failed at step 2/9 installing packages: command failed (status 100): "
          "apt-get install\r\n\x1b[31mE: Unable to locate package nginx\x1b[0m\r\n")


class WaitReport(LaunchCase):
    def start_up(self, *args):
        return start("up", "--wait", *args, env=self.fake.env(), home=self.home)

    def console_round(self, process, console):
        """Holds vorn's next console read, sets what the console shows, lets it go."""
        self.wait_for_hang(process, "GetConsoleOutput")
        [instance] = self.live_instances()
        self.fake.update("instance", instance["id"], console_output=console)
        self.fake.release()

    def test_new_steps_are_named_and_a_failure_ends_the_wait(self):
        # Nothing answers on 443: every round reads the console.
        self.fake.fault("GetConsoleOutput", action="hang", times=None)
        process = self.start_up()
        try:
            for console in (STEP1, STEP1 + STEP2 + "apt output\r\n", STEP1 + STEP2 + FAILED):
                self.console_round(process, console)
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        record = self.only_record()
        self.assertEqual(process.returncode, 1, err)
        self.assertIn("==> waiting for provisioning to finish (a few minutes)\n"
                      "    provisioning: step 1/9 checking the system\n"
                      "    provisioning: step 2/9 installing packages\n", out)
        self.assertNotIn("Tear down with", out)
        rid = record["id"]
        self.assertEqual(err, "    provisioning failed at step 2/9 installing packages: command failed "
                              "(status 100): apt-get install\n"
                              f"    the console's last lines ('vorn logs {rid}' shows more):\n"
                              "      vorn-provision: step 1/9 checking the system\n"
                              "      vorn-provision: step 2/9 installing packages\n"
                              "      vorn-provision: failed at step 2/9 installing packages: command failed "
                              "(status 100): apt-get install\n"
                              "      E: Unable to locate package nginx\n"
                              "error: the server could not install the proxy; it and its record are kept: "
                              f"look again with 'vorn logs {rid}', remove it with 'vorn down {rid}'\n")
        self.assertEqual(len(self.live_instances()), 1)
        self.assertTrue(os.path.exists(f"{self.state_dir}/{rid}.json"))

    def test_a_timeout_shows_the_console_tail_with_the_warning(self):
        self.fake.fault("GetConsoleOutput", action="hang")
        process = self.start_up("--timeout", "2s")
        try:
            self.console_round(process, "".join(f"boot {n}\r\n" for n in range(30)) + STEP2)
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        rid = self.only_record()["id"]
        self.assertEqual(process.returncode, 0, err)
        self.assertIn("    provisioning: step 2/9 installing packages\n", out)
        tail = "".join(f"      boot {n}\n" for n in range(11, 30))
        self.assertEqual(err, "    warning: proxy did not answer on tcp/443 within 2s\n"
                              f"    the console's last lines ('vorn logs {rid}' shows more):\n"
                              f"{tail}      vorn-provision: step 2/9 installing packages\n"
                              f"    the box may still be installing; retry with 'vorn status {rid}'\n")

    def test_a_marker_line_of_any_length(self):
        self.fake.fault("GetConsoleOutput", action="hang")
        process = self.start_up("--timeout", "2s")
        try:
            self.console_round(process, "vorn-provision: step 1/9 " + "\udcff" * 30000 + "\r\n")
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        rid = self.only_record()["id"]
        self.assertEqual(process.returncode, 0, err[-300:])
        self.assertIn("    provisioning: step 1/9 \\xff\\xff", out)
        self.assertIn("PROXY ACCESS", out)
        self.assertTrue(os.path.exists(f"{self.state_dir}/sing-box-{rid}.json"))

    def test_an_interrupt_says_what_is_left(self):
        status, out, err = self.interrupted("up", "--wait", operation="GetConsoleOutput")
        rid = self.only_record()["id"]
        self.assertEqual(status, 130, err)
        instance = self.only_record()["instance_id"]
        self.assertTrue(err.endswith(
            f"\ninterrupted\ndeployment {rid}, instance {instance}, is running and billed; "
            f"vorn creds {rid} prints its credentials, vorn down {rid} terminates it\n"), err)
        self.assertNotIn("warning", err)
        self.assertEqual(len(self.live_instances()), 1)

    def test_reip_waits_past_a_failure_of_an_earlier_boot(self):
        _, record = self.up()
        rid = record["id"]
        first_boot = "[    0.000000] Linux version 6.8.0-1018-aws\r\n" + STEP2 + FAILED
        self.fake.update("instance", record["instance_id"], console_output=first_boot)
        self.fake.configure(public_ip=loopback_address())  # the start's new address
        self.fake.fault("GetConsoleOutput", action="hang")
        process = start("reip", rid, "--wait", "--timeout", "2s", env=self.fake.env(),
                        home=self.home)
        try:
            self.wait_for_hang(process, "GetConsoleOutput")
            self.fake.update("instance", record["instance_id"], console_output=(
                first_boot + "reboot: Power down\r\n[    0.000000] Linux version 6.8.0-1018-aws\r\n"))
            self.fake.release()
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        self.assertEqual(process.returncode, 0, err)
        self.assertIn("    warning: proxy did not answer on tcp/443 within 2s\n", err)
        self.assertIn("PROXY ACCESS", out)
        self.assertIn(f"  sing-box      {self.state_dir}/sing-box-{rid}.json\n", out)
