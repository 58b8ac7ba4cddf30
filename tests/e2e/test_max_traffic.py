"""`vorn up --max-traffic`: a monthly cap on outbound bytes that the server
enforces itself, and everything that records and shows it."""
import json
import unittest

from launchcase import LaunchCase
from test_policy import printed_policy

USAGE = ('invalid value "{}" for flag -max-traffic: ')
WANTED = "want a whole number and GB, TB, GiB or TiB, such as 100GB, 1TB or 500GiB\n"


class Cap(LaunchCase):
    def test_request_record_and_user_data_carry_the_cap(self):
        r, record = self.up("--max-traffic", "500GiB", "--no-key")
        self.assertEqual(record["max_traffic_bytes"], 500 * 2**30)
        # The sheet's header gains the one line, after the creation time.
        header = r.stdout.split("=" * 69)[1]
        self.assertRegex(header, r"\n created \S+\n traffic cap 500GiB/month\n$")
        self.assertIn("\n traffic cap 500GiB/month\n", self.vorn("creds", record["id"]).stdout)
        [run_call] = self.fake.calls(operation="RunInstances")
        params = run_call["params"]
        instance_tags, volume_tags, _ = (spec["Tags"] for spec in params["TagSpecifications"])
        self.assertEqual(instance_tags[-1], {"Key": "vorn:max-traffic", "Value": "536870912000"})
        self.assertNotIn("vorn:max-traffic", [t["Key"] for t in volume_tags])
        # Powering off stops the instance: it is not thrown away with its address.
        self.assertNotIn("InstanceInitiatedShutdownBehavior", params)
        # The printed policy lets RunInstances put every one of these tags.
        [created] = [s for s in printed_policy()[1]["Statement"]
                     if "ec2:RunInstances" in s["Action"]
                     and "ForAllValues:StringEquals" in s.get("Condition", {})]
        allowed = created["Condition"]["ForAllValues:StringEquals"]["aws:TagKeys"]
        self.assertLessEqual({t["Key"] for t in instance_tags}, set(allowed))

    def test_with_a_ttl_the_power_off_still_ends_the_instance(self):
        _, record = self.up("--max-traffic", "1TB", "--ttl", "1d", "--no-key")
        self.assertEqual(record["max_traffic_bytes"], 10**12)
        [run_call] = self.fake.calls(operation="RunInstances")
        self.assertEqual(run_call["params"]["InstanceInitiatedShutdownBehavior"], "terminate")
        keys = [t["Key"] for t in run_call["params"]["TagSpecifications"][0]["Tags"]]
        self.assertEqual(keys[-2:], ["vorn:expires-at", "vorn:max-traffic"])

    def test_without_the_flag_nothing_mentions_a_cap(self):
        r, record = self.up("--no-key")
        self.assertNotIn("max_traffic_bytes", record)
        self.assertNotIn("traffic", r.stdout)
        [run_call] = self.fake.calls(operation="RunInstances")
        self.assertNotIn("vorn:max-traffic", json.dumps(run_call["params"]))

    def test_the_dry_run_hands_the_cap_to_the_server(self):
        dump = f"{self.home}/user-data"
        r = self.vorn("up", "--dry-run", "--max-traffic", "100GB", "--dump-user-data", dump)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(dump) as f:
            self.assertIn("\nexport MAX_TRAFFIC_BYTES='100000000000'\n"
                          "export MAX_TRAFFIC_LABEL='100GB'\n"
                          "bash /opt/vorn/deploy-proxy.sh ", f.read())
        self.assertEqual(self.fake.calls(), [])

    def test_bad_sizes_are_usage_errors_before_any_cloud_call(self):
        cases = [
            ("100MB", WANTED),
            ("1.5TB", WANTED),
            ("100", WANTED),
            ("lots", WANTED),
            ("1Gb", "a lower-case b means bits: write the size in bytes, with a capital B "
                    "(GB, TB, GiB or TiB)\n"),
            ("0GB", "must be at least 1GB\n"),
            ("0TiB", "must be at least 1GB\n"),
            ("99999999999TB", "size too large\n"),
            # The server script takes at most 18 digits; more would bill a
            # server that never installs.
            ("1000000TB", "must be at most 100000TB\n"),
            ("100001TB", "must be at most 100000TB\n"),
        ]
        for value, reason in cases:
            for dry in ((), ("--dry-run",)):
                with self.subTest(value=value, dry=dry):
                    r = self.vorn("up", "--max-traffic", value, *dry)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertTrue(r.stderr.startswith(USAGE.format(value) + reason), r.stderr)
                    self.assertEqual(r.stdout, "")
        self.assertEqual(self.fake.calls(), [])
        self.assertEqual(self.records(), [])


class TrafficLines(LaunchCase):
    """`vorn logs` names the latest line of the server's meter under the
    provisioning summary."""

    def logs_head(self, console):
        tags = {"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"}
        ident = self.fake.seed("instance", tags=tags, instance_type="t4g.small")["id"]
        self.fake.update("instance", ident, console_output=console)
        r = self.vorn("logs", "abcd0001")
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        return r.stdout.splitlines()[:2]

    def test_the_latest_traffic_line_follows_the_provisioning_summary(self):
        ready = "[   84.1] cloud-init[1203]: vorn-provision: ready\r\n"
        warned = "[ 6001.2] vorn-traffic[812]: vorn-traffic: 90% of 1TB used\r\n"
        capped = "[ 7001.7] vorn-traffic[907]: vorn-traffic: cap 1TB reached, stopping\r\n"
        cases = [
            (ready, ["provisioning: ready", "[   84.1] cloud-init[1203]: vorn-provision: ready"]),
            (ready + warned, ["provisioning: ready", "traffic: 90% of 1TB used"]),
            (ready + warned + capped + "[ 7002.0] reboot: Power down\r\n",
             ["provisioning: ready", "traffic: cap 1TB reached, stopping"]),
        ]
        for console, head in cases:
            with self.subTest(console=console):
                self.fake.reset()
                self.assertEqual(self.logs_head(console), head)


if __name__ == "__main__":
    unittest.main()
