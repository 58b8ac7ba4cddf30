"""`vorn cost`: this month's hours, data out and dollars of vorn's servers,
from instances launched at known times with known NetworkOut samples, priced
from the fake's Price List."""
import datetime
import json
import os
import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

from test_list import ListTest, table
from vornrun import run

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../fakecloud"))
import price_table  # noqa: E402

UTC = datetime.timezone.utc
HEADER = ["ID", "TYPE", "STATE", "HOURS", "OUT-GB", "USD"]
GB = 10**9
HOUR = datetime.timedelta(hours=1)


def month_start(now):
    return now.replace(day=1, hour=0, minute=0, second=0, microsecond=0)


def first_paid_tier(region):
    return next(Decimal(usd) for _, _, usd in price_table.TRANSFER_OUT_TIERS[region]
                if Decimal(usd) > 0)


def exact(amount):
    """Half up to the Price List's ten decimals, as each part of a bill is kept."""
    return amount.quantize(Decimal("1e-10"), ROUND_HALF_UP)


def dollars(amount, complete=True):
    return f"${amount.quantize(Decimal('0.01'), ROUND_HALF_UP)}" + ("" if complete else "+")


class Server:
    """One seeded instance and what its month so far should cost."""

    def __init__(self, deployment, region, kind, state, launched, gib, samples):
        self.deployment, self.region, self.kind, self.state = deployment, region, kind, state
        self.launched, self.gib, self.samples = launched, gib, samples

    def seconds(self, now):
        since = max(self.launched, month_start(now))
        disk = max(0, int((now - since).total_seconds()))
        return (disk if self.state == "running" else 0), disk

    def out(self, now):
        since = max(self.launched, month_start(now))
        return sum(n for t, n in self.samples if since <= t < now)

    def running_cost(self, now):
        run_s, disk_s = self.seconds(now)
        per_gb_month = Decimal(price_table.GP3_PER_GB_MONTH[self.region])
        return (exact(Decimal(price_table.INSTANCES[self.kind][self.region]) * run_s / 3600)
                + exact(Decimal(price_table.IPV4_PER_HOUR) * run_s / 3600)
                + exact(per_gb_month * self.gib * disk_s / (730 * 3600)))

    def transfer_cost(self, out):
        return exact(first_paid_tier(self.region) * out / GB)

    def row(self, now, metrics=True):
        run_s, _ = self.seconds(now)
        out = self.out(now)
        usd = self.running_cost(now) + (self.transfer_cost(out) if metrics else 0)
        gb = (Decimal(out) / GB).quantize(Decimal("0.01"), ROUND_DOWN)
        return [self.deployment, self.kind, self.state, str(run_s // 3600),
                str(gb) if metrics else "-", dollars(usd, metrics)]


def expected_table(servers, now, all_regions=False, metrics=True):
    """The table, the free 100 GB taken off the total where data out is cheapest."""
    rows = [([s.region] if all_regions else []) + s.row(now, metrics) for s in servers]
    free, total = 100 * GB, Decimal(0)
    for s in sorted(servers, key=lambda s: first_paid_tier(s.region)):
        out = s.out(now) if metrics else 0
        waived = min(out, free)
        free -= waived
        total += s.running_cost(now) + s.transfer_cost(out - waived)
    hours = sum(s.seconds(now)[0] // 3600 for s in servers)
    out = sum(s.out(now) for s in servers) if metrics else 0
    gb = (Decimal(out) / GB).quantize(Decimal("0.01"), ROUND_DOWN)
    rows.append(["TOTAL"] + ([""] if all_regions else []) +
                ["", "", str(hours), str(gb), dollars(total, metrics)])
    return table([(["REGION"] if all_regions else []) + HEADER, *rows])


class CostTest(ListTest):
    def seed_server(self, server):
        ident = self.seed({"ManagedBy": "vorn", "VornDeploymentId": server.deployment},
                          region=server.region, launch_time=server.launched.isoformat(),
                          volume_size=server.gib, instance_type=server.kind, state=server.state)
        self.fake.update("instance", ident, region=server.region, network_out=[
            {"time": t.isoformat(), "bytes": n} for t, n in server.samples])
        return server

    def world(self):
        """Two servers here and one in us-east-1 (in the order --all-regions lists
        them), and one that is not ours."""
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        start = month_start(now)
        fresh = now - 10 * HOUR - datetime.timedelta(minutes=20)
        old = start - datetime.timedelta(days=3)
        servers = [
            # Launched last month and stopped since: what it sent before the 1st
            # is not this month's, and it runs no hours but keeps its disk.
            Server("bbbb0002", "ap-northeast-2", "t3.micro", "stopped", old, 8,
                   [(old + HOUR, 9 * GB), (start + datetime.timedelta(minutes=5), 1_234_567_890)]),
            Server("aaaa0001", "ap-northeast-2", "c7g.large", "running", fresh, 30,
                   [(fresh + HOUR, 120 * GB), (fresh + 2 * HOUR, 3_400_000_000)]),
            Server("cccc0003", "us-east-1", "t3.micro", "running", fresh, 30,
                   [(fresh + HOUR, 7 * GB)]),
        ]
        for server in servers:
            self.seed_server(server)
        self.seed({"Name": "someone-else"})
        return servers

    def cost(self, *args):
        before = datetime.datetime.now(UTC)
        r = run("cost", *args, env=self.env(), home=self.home)
        return r, (before, datetime.datetime.now(UTC))

    def assertTable(self, r, span, servers, **options):
        """The table as of a moment while vorn ran: amounts accrue by the second."""
        self.assertIn(r.stdout, {expected_table(servers, moment.replace(microsecond=0), **options)
                                 for moment in span}, r.stdout)

    def test_one_region(self):
        servers = self.world()
        r, span = self.cost()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTable(r, span, servers[:2])
        asked = self.fake.calls(operation="GetMetricStatistics")
        self.assertEqual(len(asked), 2)
        for call in asked:
            params = call["params"]
            self.assertEqual((params["Namespace"], params["MetricName"], params["Period"],
                              params["Statistics"]), ("AWS/EC2", "NetworkOut", 86400, ["Sum"]))
            self.assertGreaterEqual(params["StartTime"], month_start(span[0]).isoformat())

    def test_metrics_denied_leave_a_dash_and_one_warning(self):
        servers = self.world()
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetMetricStatistics"]}])
        r, span = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTable(r, span, servers[:2], metrics=False)
        [warning] = r.stderr.splitlines()
        self.assertTrue(warning.startswith("warning: data out unknown for 2 servers: read "
                                           "network out of i-"), warning)
        self.assertIn("api error AccessDenied: User: ", warning)

    def test_prices_denied_leave_a_dash_and_one_warning(self):
        self.world()
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetProducts"]}])
        r, _ = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([line.split()[-1] for line in r.stdout.splitlines()],
                         ["USD", "-", "-", "-"])
        [warning] = r.stderr.splitlines()
        self.assertTrue(warning.startswith("warning: price unknown: "), warning)

    def test_all_regions(self):
        servers = self.world()
        r, span = self.cost("--all-regions")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTable(r, span, servers, all_regions=True)

    def test_json(self):
        servers = self.world()
        r, span = self.cost("--json")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        document = json.loads(r.stdout)
        now = span[0].replace(microsecond=0)
        self.assertEqual(list(document), ["month_start", "free_out_bytes", "servers", "total"])
        self.assertEqual(document["month_start"], month_start(now).strftime("%Y-%m-%dT%H:%M:%SZ"))
        self.assertEqual(document["free_out_bytes"], 100 * GB)
        stopped = document["servers"][0]
        self.assertEqual(stopped, {
            "region": "ap-northeast-2", "deployment_id": "bbbb0002",
            "instance_id": stopped["instance_id"], "instance_type": "t3.micro",
            "state": "stopped", "launched_at": servers[0].launched.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "hours": 0, "out_bytes": 1_234_567_890, "max_traffic_bytes": None,
            "usd": float(dollars(servers[0].running_cost(now) +
                                 servers[0].transfer_cost(1_234_567_890))[1:]),
            "usd_complete": True})
        self.assertEqual(document["total"]["out_bytes"], servers[0].out(now) + servers[1].out(now))
        self.assertIn(document["total"]["usd"],
                      {float(expected_table(servers[:2], m.replace(microsecond=0)).split()[-1][1:])
                       for m in span})

    def test_no_servers(self):
        r, _ = self.cost()
        self.assertEqual((r.returncode, r.stdout), (0, "no vorn instances in ap-northeast-2\n"))
        self.assertEqual(self.fake.calls(operation="GetMetricStatistics"), [])
