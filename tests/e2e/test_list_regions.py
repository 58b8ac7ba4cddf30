"""`vorn list --all-regions`: every region enabled for the account at once."""
import json
import signal
import time

from test_list import HEADER, ListTest, table
from vornrun import run, start

REGIONS = ["ap-northeast-2", "us-east-1", "eu-west-1", "ap-southeast-1", "sa-east-1",
           "af-south-1"]


class AllRegions(ListTest):
    def setUp(self):
        super().setUp()
        # af-south-1 is not enabled: never listed, never asked.
        self.fake.configure(regions=REGIONS, opt_in_required_regions=["af-south-1"])

    def seed_three_regions(self):
        ours = {"ManagedBy": "vorn"}
        late = self.seed({**ours, "VornDeploymentId": "aaaa0002"}, public_ip="203.0.113.20",
                         launch_time="2026-03-02T08:00:00+00:00")
        early = self.seed({**ours, "VornDeploymentId": "aaaa0001"}, state="stopped",
                          launch_time="2026-03-01T09:05:00+00:00")
        us = self.seed({**ours, "VornDeploymentId": "bbbb0001"}, region="us-east-1",
                       instance_type="c7g.large", launch_time="2026-02-01T00:00:00+00:00")
        eu = self.seed({"ManagedBy": "quillbox", "QuillboxDeploymentId": "cccc0001"},
                       region="eu-west-1", launch_time="2026-01-01T12:30:00+00:00")
        self.seed({"Name": "someone-else"}, region="eu-west-1")
        return [
            ["ap-northeast-2", "aaaa0001", early, "t3.micro", "stopped", "-",
             "2026-03-01 09:05", "missing"],
            ["ap-northeast-2", "aaaa0002", late, "t3.micro", "running", "203.0.113.20",
             "2026-03-02 08:00", "missing"],
            ["eu-west-1", "cccc0001", eu, "t3.micro", "running", "-", "2026-01-01 12:30",
             "missing"],
            ["us-east-1", "bbbb0001", us, "c7g.large", "running", "-", "2026-02-01 00:00",
             "missing"],
        ]

    def test_one_table_ordered_by_region_then_launch_time(self):
        rows = self.seed_three_regions()
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, table([["REGION", *HEADER], *rows]))
        [ask] = self.fake.calls(operation="DescribeRegions")
        self.assertEqual((ask["region"], ask["params"]), ("ap-northeast-2", {}))
        listed = sorted(c["region"] for c in self.fake.calls(operation="DescribeInstances"))
        self.assertEqual(listed, sorted(REGIONS[:-1]))

    def test_a_failing_region_is_a_warning(self):
        rows = self.seed_three_regions()
        self.fake.fault("DescribeInstances", region="sa-east-1", code="UnauthorizedOperation",
                        message="not here", status=403, times=None)
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, table([["REGION", *HEADER], *rows]))
        self.assertEqual(r.stderr, "warning: sa-east-1: describe instances: operation error "
                                   "EC2: DescribeInstances, https response error StatusCode: "
                                   "403, RequestID: " + r.stderr.split("RequestID: ")[1])
        self.assertTrue(r.stderr.endswith(", api error UnauthorizedOperation: not here\n"),
                        r.stderr)

    def test_leftovers_not_looked_for_hide_no_server(self):
        # Once counted every region as failed, and hid every server.
        rows = self.seed_three_regions()
        self.fake.fault("DescribeKeyPairs", code="UnauthorizedOperation", status=403,
                        times=None)
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, table([["REGION", *HEADER], *rows]))
        self.assertEqual([line.split(": ")[:3] for line in r.stderr.splitlines()],
                         [["warning", region, "looking for leftovers failed"]
                          for region in sorted(REGIONS[:-1])])
        self.assertIn("describe key pairs: ", r.stderr)

    def test_every_region_failing_fails_the_command(self):
        self.fake.fault("DescribeInstances", code="UnauthorizedOperation", status=403,
                        times=None)
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        lines = r.stderr.splitlines()
        self.assertEqual([line.split(":")[0:2] for line in lines[:-1]],
                         [["warning", " " + region] for region in sorted(REGIONS[:-1])])
        self.assertEqual(lines[-1], "error: no region could be listed (5 failed)")

    def test_a_hung_region_is_bounded_and_named_meanwhile(self):
        # Once held the whole listing for minutes, without a word.
        rows = self.seed_three_regions()
        self.fake.fault("DescribeInstances", region="sa-east-1", action="hang")
        started = time.monotonic()
        try:
            r = run("list", "--all-regions", env=self.env(), home=self.home)
        finally:
            self.fake.release()
        took = time.monotonic() - started
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, table([["REGION", *HEADER], *rows]))
        self.assertEqual(r.stderr, "waiting for sa-east-1 (up to 20s each)\n"
                                   "warning: sa-east-1: no answer within 20s\n")
        self.assertLess(took, 25)

    def test_json(self):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "bbbb0001"}, region="us-east-1",
                  launch_time="2026-02-01T00:00:00+00:00", instance_type="c7g.large")
        self.fake.seed("key_pair", name="vorn-cccc0001", region="eu-west-1",
                       tags={"ManagedBy": "vorn", "VornDeploymentId": "cccc0001"})
        self.fake.fault("DescribeInstances", region="sa-east-1", code="UnauthorizedOperation",
                        message="not here", status=403, times=None)
        self.fake.fault("DescribeSecurityGroups", region="ap-southeast-1",
                        code="UnauthorizedOperation", message="no groups", status=403,
                        times=None)
        r = run("list", "--all-regions", "--json", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        document = json.loads(r.stdout)
        self.assertEqual(list(document), ["regions", "servers", "leftovers", "failed_regions",
                                          "failed_leftover_regions"])
        self.assertEqual(document["regions"], sorted(REGIONS[:-1]))
        [server] = document["servers"]
        self.assertEqual((server["region"], server["deployment_id"], server["instance_type"],
                          server["launched_at"], server["credentials_local"]),
                         ("us-east-1", "bbbb0001", "c7g.large", "2026-02-01T00:00:00Z", False))
        self.assertEqual(document["leftovers"],
                         [{"region": "eu-west-1", "deployment_id": "cccc0001"}])
        failures = [(f["region"], f["error"].split(":")[0], f["error"].split(": ")[-1])
                    for f in document["failed_regions"] + document["failed_leftover_regions"]]
        self.assertEqual(failures, [("sa-east-1", "describe instances", "not here"),
                                    ("ap-southeast-1", "describe security groups", "no groups")])
        self.assertEqual(len(r.stderr.splitlines()), 2, r.stderr)

    def test_empty_everywhere_and_no_regions_to_ask(self):
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "no vorn instances in 5 regions\n", ""))
        self.fake.fault("DescribeRegions", code="UnauthorizedOperation", status=403)
        r = run("list", "--all-regions", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("error: describe regions: "), r.stderr)

    def test_an_interrupt_ends_it_promptly(self):
        self.fake.fault("DescribeInstances", region="eu-west-1", action="hang")
        process = start("list", "--all-regions", env=self.env(), home=self.home)
        try:
            deadline = time.monotonic() + 30
            while self.fake.hanging() < 1:
                self.assertLess(time.monotonic(), deadline, "DescribeInstances never hung")
                time.sleep(0.05)
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=30)
            took = time.monotonic() - sent
        finally:
            process.kill()
        self.assertEqual((process.returncode, out), (130, ""))
        self.assertLess(took, 2.0)
        self.assertNotIn("warning", err)

    def test_without_the_flag_one_region_as_before(self):
        self.seed_three_regions()
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual(r.stdout.splitlines()[0].split(), HEADER[:4] + ["PUBLIC", "IP"] + HEADER[5:])
        self.assertEqual(self.fake.calls(operation="DescribeRegions"), [])
        self.assertEqual({c["region"] for c in self.fake.calls()}, {"ap-northeast-2"})
