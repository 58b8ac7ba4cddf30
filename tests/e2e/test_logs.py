"""`vorn logs`: a server's console, cleaned, under a summary of how its
provisioning went; only instances tagged as ours with the deployment ID."""
import json

from launchcase import LaunchCase

OURS = {"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"}
NO_REPORT = ("provisioning: no report yet (the console is updated every few minutes on some "
             "instance types)")


class Logs(LaunchCase):
    def seed(self, console, tags=OURS, instance_type="t4g.small", posted=""):
        ident = self.fake.seed("instance", tags=tags, instance_type=instance_type)["id"]
        self.fake.update("instance", ident, console_output=console, console_posted=posted)
        return ident

    def logs(self, *args):
        r = self.vorn("logs", *args)
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        return r.stdout.splitlines()

    def test_colours_carriage_returns_and_hostile_sequences_print_clean(self):
        self.seed("\x1b[0;32m[  OK  ] Started \x1b[0;1;39mcloud-final.service\x1b[0m.\r\n"
                  "Downloading 10%\rDownloading 100%\r\n"
                  "\x1b]0;pwned\x07\x1b[2J\x1b[1;1H\x1b[8mhidden\x1b[28m \x1b]8;;http://evil.test\x1b\\link\x1b]8;;\x1b\\\r\n"
                  "bell\x07 back\x08 c1\u009b31m bidi\u202eevil\r\n")
        self.assertEqual(self.logs("abcd0001"), [
            NO_REPORT,
            "[  OK  ] Started cloud-final.service.",
            "Downloading 100%",
            "hidden link",
            "bell\\x07 back\\x08 c1\\u009b31m bidi\\u202eevil",
        ])

    def test_each_state_has_its_summary(self):
        step = "[   31.502416] cloud-init[1203]: vorn-provision: step 2/9 installing packages\r\n"
        cases = [
            ("", "t4g.small", NO_REPORT),
            ("[    0.000000] Linux version 6.8.0-1018-aws\r\n", "t4g.small", NO_REPORT),
            (step + "apt-get output\r\n", "t4g.small", "provisioning: step 2/9 installing packages"),
            (step + "vorn-provision: step 9/9 writing client files\r\nvorn-provision: ready\r\n",
             "t4g.small", "provisioning: ready"),
            (step + "vorn-provision: failed at step 2/9 installing packages: command failed "
             "(status 100): apt-get install\r\nE: Unable to locate package nginx\r\n", "t4g.small",
             "provisioning: failed at step 2/9 installing packages: command failed (status 100): "
             "apt-get install"),
            # A type without a live console: the copy EC2 buffered last.
            (step, "t2.micro", NO_REPORT),
        ]
        for console, instance_type, summary in cases:
            with self.subTest(console=console, instance_type=instance_type):
                self.fake.reset()
                self.seed(console, instance_type=instance_type)
                self.assertEqual(self.logs("abcd0001")[0], summary)

    def test_whether_the_server_reached_its_cover_site_stands_under_the_summary(self):
        self.seed("[   80.1] cloud-init[1203]: vorn-cover: unreachable www.example.com\r\n"
                  "vorn-provision: ready\r\n", instance_type="t4g.small")
        self.assertEqual(self.logs("abcd0001")[:2], [
            "provisioning: ready",
            "cover site: www.example.com NOT reachable from the server: REALITY cannot pass "
            "strangers on to it, so its handshakes fail; launch again with another --sni"])

    def test_a_type_without_a_live_console_shows_the_buffered_copy(self):
        self.seed("vorn-provision: ready\n", instance_type="t2.micro",
                  posted="vorn-provision: step 1/9 checking the system\n")
        self.assertEqual(self.logs("abcd0001"), ["provisioning: step 1/9 checking the system",
                                                 "vorn-provision: step 1/9 checking the system"])

    def test_last_sixty_lines_unless_told(self):
        self.seed("".join(f"line {n}\r\n" for n in range(1, 101)))
        self.assertEqual(self.logs("abcd0001")[1:], [f"line {n}" for n in range(41, 101)])
        self.assertEqual(self.logs("--lines", "3", "abcd0001")[1:], ["line 98", "line 99", "line 100"])
        self.assertEqual(self.logs("abcd0001", "--all")[1:], [f"line {n}" for n in range(1, 101)])

    def test_the_region_of_the_record_unless_one_is_given(self):
        _, record = self.up("--region", "eu-west-1")
        self.fake.update("instance", record["instance_id"], region="eu-west-1",
                         console_output="vorn-provision: ready\n")
        self.assertEqual(self.logs(record["id"]), ["provisioning: ready", "vorn-provision: ready"])
        r = self.vorn("logs", record["id"], "--region", "ap-northeast-2")
        self.assertEqual((r.returncode, r.stderr),
                         (1, f'error: no vorn-tagged instance matches "{record["id"]}" in '
                             "ap-northeast-2 (check 'vorn list')\n"))

    def test_only_our_tagged_instance_is_read(self):
        untagged = self.seed("secret\n", tags={"Name": "vorn-abcd0001", "VornDeploymentId": "abcd0001"})
        for target in ("abcd0001", untagged):
            with self.subTest(target=target):
                r = self.vorn("logs", target)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertEqual(r.stderr, f'error: no vorn-tagged instance matches "{target}" '
                                           "in ap-northeast-2 (check 'vorn list')\n")
        self.assertEqual(self.fake.calls(operation="GetConsoleOutput"), [])

    def test_usage(self):
        for args in ([], ["a", "b"], [""]):
            with self.subTest(args=args):
                r = self.vorn("logs", *args)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, "error: usage: vorn logs <deployment-id> [--lines N | --all]\n"))
        for value in ("0", "-3"):
            with self.subTest(lines=value):
                r = self.vorn("logs", "--lines", value, "abcd0001")
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith(
                    f'invalid value "{value}" for flag -lines: must be at least 1\n'
                    "Usage of logs:\n"), r.stderr)
        self.assertEqual(self.fake.calls(), [])

    def test_a_marker_of_any_length(self):
        cases = [
            ("vorn-provision: step 1/9 ", "x" * 100000),
            ("vorn-provision: failed at step 1/9 ", "\udcff" * 30000),  # bytes that are not UTF-8
        ]
        for prefix, rest in cases:
            with self.subTest(prefix=prefix):
                self.fake.reset()
                self.seed(prefix + rest + "\r\n")
                summary = self.logs("abcd0001")[0]
                self.assertTrue(summary.startswith("provisioning: " + prefix[16:]), summary[:80])
                self.assertLess(len(summary), 600)

    def test_a_terminated_instance(self):
        ident = self.seed("vorn-provision: ready\r\n")
        self.fake.update("instance", ident, state="terminated")
        r = self.vorn("logs", "abcd0001")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(r.stderr, f"error: instance {ident} of deployment abcd0001 is terminated; "
                                   "'vorn down abcd0001' removes what is left of it\n")

    def test_an_unreadable_record_is_named(self):
        _, record = self.up("--region", "eu-west-1")
        path = f"{self.state_dir}/{record['id']}.json"
        record["expires_at"] = "garbage"
        with open(path, "w") as f:
            json.dump(record, f)
        guess = (f"error: no vorn-tagged instance matches \"{record['id']}\" in ap-northeast-2 "
                 "(check 'vorn list'); the record that names its region cannot be read: ")
        for command, start in (["logs"], guess), (["down", "--yes"], guess), (["reip"], "error: "):
            with self.subTest(command=command):
                r = self.vorn(*command, record["id"])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertTrue(r.stderr.startswith(start + f"parse {path}: "), r.stderr)
                self.assertIn("expires_at", r.stderr)
