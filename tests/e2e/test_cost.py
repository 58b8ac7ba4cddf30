"""`vorn cost`: this month's hours, data out and dollars of vorn's servers,
from instances launched at known times with known NetworkOut samples."""
import datetime
import json
import time

from test_list import ListTest, table
from vornrun import run

UTC = datetime.timezone.utc
HEADER = ["ID", "TYPE", "STATE", "HOURS", "OUT-GB", "USD"]


def month_start(now):
    return now.replace(day=1, hour=0, minute=0, second=0, microsecond=0)


def steady_hour():
    """Now, a little away from the end of an hour, so that whole hours counted by the
    test and by vorn a moment later agree."""
    now = datetime.datetime.now(UTC)
    if now.minute == 59 and now.second >= 40:
        time.sleep(61 - now.second)
        now = datetime.datetime.now(UTC)
    return now


class CostTest(ListTest):
    def server(self, deployment, launched, samples, region=None, **fields):
        ident = self.seed({"ManagedBy": "vorn", "VornDeploymentId": deployment}, region=region,
                          launch_time=launched.isoformat(), volume_size=30, **fields)
        self.fake.update("instance", ident, region=region, network_out=[
            {"time": t.isoformat(), "bytes": n} for t, n in samples])
        return ident

    def world(self):
        """Two servers here, one in us-east-1, one not ours; their expected rows."""
        self.now = steady_hour()
        start = month_start(self.now)
        fresh = self.now - datetime.timedelta(hours=10, minutes=20)
        old = start - datetime.timedelta(days=3)
        self.server("aaaa0001", fresh, [(fresh + datetime.timedelta(hours=1), 2_000_000_000),
                                        (fresh + datetime.timedelta(hours=2), 500_000_000)],
                    instance_type="c7g.large")
        # Launched last month and stopped since: what it sent before the 1st is
        # not this month's, and a stopped server runs no hours.
        self.server("bbbb0002", old, [(old + datetime.timedelta(hours=1), 9_000_000_000),
                                      (start + datetime.timedelta(minutes=5), 1_234_567_890)],
                    state="stopped")
        self.server("cccc0003", fresh, [(fresh + datetime.timedelta(hours=1), 7_000_000_000)],
                    region="us-east-1")
        self.seed({"Name": "someone-else"})
        fresh_hours = int((self.now - max(fresh, start)).total_seconds() // 3600)
        fresh_out = sum(n for t, n in [(fresh + datetime.timedelta(hours=1), 2_000_000_000),
                                       (fresh + datetime.timedelta(hours=2), 500_000_000)]
                        if t >= start)
        return {
            "aaaa0001": ["aaaa0001", "c7g.large", "running", str(fresh_hours),
                         f"{fresh_out / 1e9:.2f}"],
            "bbbb0002": ["bbbb0002", "t3.micro", "stopped", "0", "1.23"],
            "cccc0003": ["cccc0003", "t3.micro", "running", str(fresh_hours), "7.00"],
        }, fresh_hours

    def cost(self, *args):
        return run("cost", *args, env=self.env(), home=self.home)

    def priced(self, rows, r):
        """The rows with the USD column, which says "-" while prices are unknown."""
        unknown = "warning: price unknown: " in r.stderr
        return [row + ["-" if unknown else row[-1]] for row in rows]

    def test_one_region(self):
        rows, hours = self.world()
        r = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        got = [line.split() for line in r.stdout.splitlines()]
        expected = [rows["aaaa0001"], rows["bbbb0002"]]
        self.assertEqual([row[:5] for row in got[1:3]], expected)
        total_out = float(rows["aaaa0001"][4]) + 1.23456789
        self.assertEqual(r.stdout, table([HEADER, *[g for g in got[1:3]],
                                          ["TOTAL", "", "", str(hours), f"{total_out:.2f}",
                                           got[3][-1]]]))
        self.assertEqual(r.stderr.count("warning: "), r.stderr.count("price unknown"), r.stderr)
        # The window is the month's or the launch's, in daily periods.
        asked = {c["params"]["Dimensions"][0]["Value"]: c["params"]
                 for c in self.fake.calls(operation="GetMetricStatistics")}
        self.assertEqual(len(asked), 2)
        for params in asked.values():
            self.assertEqual((params["Namespace"], params["MetricName"], params["Period"],
                              params["Statistics"]), ("AWS/EC2", "NetworkOut", 86400, ["Sum"]))
            self.assertGreaterEqual(params["StartTime"], month_start(self.now).isoformat())

    def test_metrics_denied_leave_a_dash_and_one_warning(self):
        rows, _ = self.world()
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetMetricStatistics"]}])
        r = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        got = [line.split() for line in r.stdout.splitlines()]
        self.assertEqual([row[:5] for row in got[1:3]] + [got[3][:3]],
                         [[*rows["aaaa0001"][:4], "-"], [*rows["bbbb0002"][:4], "-"],
                          ["TOTAL", rows["aaaa0001"][3], "0.00"]])
        warnings = [l for l in r.stderr.splitlines() if "data out" in l]
        self.assertEqual(len(warnings), 1, r.stderr)
        self.assertTrue(warnings[0].startswith("warning: data out unknown for 2 servers: read "
                                               "network out of i-"), warnings[0])
        self.assertIn("AccessDenied", warnings[0])

    def test_all_regions(self):
        rows, hours = self.world()
        r = self.cost("--all-regions")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = [line.split() for line in r.stdout.splitlines()]
        self.assertEqual(got[0], ["REGION", *HEADER])
        # By region, then by launch time, as `list --all-regions` orders them.
        self.assertEqual([row[:6] for row in got[1:4]],
                         [["ap-northeast-2", *rows["bbbb0002"]],
                          ["ap-northeast-2", *rows["aaaa0001"]],
                          ["us-east-1", *rows["cccc0003"]]])
        total_out = float(rows["aaaa0001"][4]) + 1.23456789 + 7
        self.assertEqual(got[4][:3], ["TOTAL", str(2 * hours), f"{total_out:.2f}"])

    def test_json(self):
        rows, hours = self.world()
        r = self.cost("--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        document = json.loads(r.stdout)
        self.assertEqual(list(document), ["month_start", "free_out_bytes", "servers", "total"])
        self.assertEqual(document["month_start"],
                         month_start(self.now).strftime("%Y-%m-%dT%H:%M:%SZ"))
        self.assertEqual(document["free_out_bytes"], 100_000_000_000)
        stopped = document["servers"][1]
        self.assertEqual({k: stopped[k] for k in ("region", "deployment_id", "instance_type",
                                                  "state", "hours", "out_bytes")},
                         {"region": "ap-northeast-2", "deployment_id": "bbbb0002",
                          "instance_type": "t3.micro", "state": "stopped", "hours": 0,
                          "out_bytes": 1_234_567_890})
        self.assertEqual(document["total"]["hours"], hours)
        self.assertEqual(document["total"]["out_bytes"],
                         sum(s["out_bytes"] for s in document["servers"]))
        if "price unknown" in r.stderr:
            self.assertEqual((stopped["usd"], document["total"]["usd_complete"]), (None, False))

    def test_no_servers(self):
        r = self.cost()
        self.assertEqual((r.returncode, r.stdout), (0, "no vorn instances in ap-northeast-2\n"))
        self.assertEqual(self.fake.calls(operation="GetMetricStatistics"), [])
