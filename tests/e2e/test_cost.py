"""`vorn cost`: this month's hours, data out and dollars of vorn's servers,
from instances launched at known times with known NetworkOut samples, priced
from the fake's Price List."""
import datetime
import json
import os
import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

from test_list import ListTest, table, write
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

    def __init__(self, deployment, region, kind, state, launched, gib, samples, created=None,
                 earlier=()):
        self.deployment, self.region, self.kind, self.state = deployment, region, kind, state
        self.launched, self.gib, self.samples = launched, gib, samples
        # Runs before the last start, whole minutes each: (start, end).
        self.created, self.earlier = created or launched, list(earlier)

    def seconds(self, now):
        since = max(self.created, month_start(now))
        disk = max(0, int((now - since).total_seconds()))
        current = int((now - max(self.launched, since)).total_seconds())
        before = sum(int((min(e, now) - max(b, since)).total_seconds())
                     for b, e in self.earlier if e > since)
        return (current if self.state == "running" else 0) + before, disk

    def out(self, now):
        since = max(self.created, month_start(now))
        return sum(n for t, n in self.samples if since <= t < now)

    def running_cost(self, now):
        run_s, disk_s = self.seconds(now)
        per_gb_month = Decimal(price_table.GP3_PER_GB_MONTH[self.region])
        return (exact(Decimal(price_table.INSTANCES[self.kind][self.region]) * run_s / 3600)
                + exact(Decimal(price_table.IPV4_PER_HOUR) * run_s / 3600)
                + exact(per_gb_month * self.gib * disk_s / (730 * 3600)))

    def transfer_cost(self, out):
        return exact(first_paid_tier(self.region) * out / GB)

    def run_seen(self, metrics):
        """Without CloudWatch, only a server running since its creation has known hours."""
        return metrics or (self.state == "running" and self.launched <= self.created)

    def row(self, now, metrics=True):
        run_s, _ = self.seconds(now)
        out = self.out(now)
        usd = self.running_cost(now) + (self.transfer_cost(out) if metrics else 0)
        gb = (Decimal(out) / GB).quantize(Decimal("0.01"), ROUND_DOWN)
        hours = str(run_s // 3600) + ("" if self.run_seen(metrics) else "+")
        return [self.deployment, self.kind, self.state, hours,
                str(gb) if metrics else "-", dollars(usd, metrics)]


def expected_table(servers, now, all_regions=False, metrics=True, complete=True):
    """The table, the free 100 GB taken off the total where data out is cheapest."""
    rows = [([s.region] if all_regions else []) + s.row(now, metrics) for s in servers]
    free, total, waived_usd = 100 * GB, Decimal(0), Decimal(0)
    for s in sorted(servers, key=lambda s: first_paid_tier(s.region)):
        out = s.out(now) if metrics else 0
        waived = min(out, free)
        free -= waived
        total += s.running_cost(now) + s.transfer_cost(out - waived)
        waived_usd += s.transfer_cost(waived)
    hours = str(sum(s.seconds(now)[0] // 3600 for s in servers))
    hours += "" if all(s.run_seen(metrics) for s in servers) else "+"
    out = sum(s.out(now) for s in servers) if metrics else 0
    gb = (Decimal(out) / GB).quantize(Decimal("0.01"), ROUND_DOWN)
    rows.append(["TOTAL"] + ([""] if all_regions else []) +
                ["", "", hours, str(gb), dollars(total, complete and metrics)])
    text = table([(["REGION"] if all_regions else []) + HEADER, *rows])
    if waived_usd:
        waived_gb = (Decimal(100 * GB - free) / GB).quantize(Decimal("0.01"), ROUND_DOWN)
        text += (f"the TOTAL takes off {dollars(waived_usd)} for {waived_gb} GB out: AWS charges "
                 "nothing for the first 100 GB out a month\n")
    return text


def total_line(text):
    return next(line for line in text.splitlines() if line.startswith("TOTAL"))


class CostCase(ListTest):
    def seed_server(self, server):
        tags = {"ManagedBy": "vorn", "VornDeploymentId": server.deployment,
                "CreatedAt": server.created.strftime("%Y-%m-%dT%H:%M:%SZ")}
        ident = self.seed(tags, region=server.region, launch_time=server.launched.isoformat(),
                          volume_size=server.gib, instance_type=server.kind, state=server.state)
        runs = [{"start": b.isoformat(), "end": e.isoformat()} for b, e in server.earlier]
        if server.state == "running":
            runs.append({"start": server.launched.isoformat(), "end": None})
        self.fake.update("instance", ident, region=server.region, runs=runs, network_out=[
            {"time": t.isoformat(), "bytes": n} for t, n in server.samples])
        return ident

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



class CdnRouteCost(CostCase):
    """A server whose distribution served most of what it sent: CloudFront
    charges beyond its free allowance, taken off once; EC2 charges only for
    what did not go to CloudFront."""

    CDN_OUT = 1100 * GB
    REQUESTS = 12_000_000

    def seed_world(self):
        now = datetime.datetime.now(UTC)
        fresh = now - 10 * HOUR
        routed = Server("dddd0004", "ap-northeast-2", "c7g.large", "running", fresh, 30,
                        [(fresh + HOUR, 1150 * GB)])
        plain = Server("eeee0005", "ap-northeast-2", "t3.micro", "running", fresh, 8,
                       [(fresh + HOUR, 20 * GB)])
        for server in (routed, plain):
            self.seed_server(server)
        # Found by its tags, as cost finds it for a server without a local record.
        ours = self.fake.seed("distribution", comment="vorn-dddd0004",
                              tags={"ManagedBy": "vorn", "VornDeploymentId": "dddd0004"})["id"]
        self.fake.update("distribution", ours,
                         bytes_downloaded=[{"time": (fresh + HOUR).isoformat(),
                                            "bytes": self.CDN_OUT}],
                         requests=[{"time": (fresh + HOUR).isoformat(), "count": self.REQUESTS}])
        # Someone else's, whose traffic is no server's.
        other = self.fake.seed("distribution", comment="vorn-eeee0005")["id"]
        self.fake.update("distribution", other, bytes_downloaded=[
            {"time": (fresh + HOUR).isoformat(), "bytes": 5 * GB}])
        return routed, plain

    def expected(self, routed, plain, now):
        [out_tiers, per_request] = price_table.CLOUDFRONT_EDGES["US"][1:]
        per_gb = Decimal(out_tiers[0][2])
        tier = first_paid_tier("ap-northeast-2")
        charged = routed.out(now) - self.CDN_OUT  # what EC2 charges of the routed one
        cdn_full = exact(per_gb * self.CDN_OUT / GB) + exact(Decimal(per_request) * self.REQUESTS)
        rows = [routed.row(now)[:5] + ["1100.00", dollars(routed.running_cost(now) +
                                                          routed.transfer_cost(charged) +
                                                          cdn_full)],
                plain.row(now)[:5] + ["", plain.row(now)[5]]]
        # 70 GB of EC2's out is free; 76 GB and 2,000,000 requests of CloudFront's are not.
        total = (routed.running_cost(now) + plain.running_cost(now) +
                 exact(per_gb * 76) + exact(Decimal(per_request) * 2_000_000))
        hours = str(sum(s.seconds(now)[0] // 3600 for s in (routed, plain)))
        rows.append(["TOTAL", "", "", hours, "1170.00", "1100.00", dollars(total)])
        return (table([HEADER[:5] + ["CDN-GB", "USD"], *rows]) +
                "OUT-GB counts what went to CloudFront too, which EC2 does not charge; "
                "CloudFront charges for CDN-GB\n"
                f"the TOTAL takes off {dollars(tier * 70)} for 70.00 GB out: AWS charges nothing "
                "for the first 100 GB out a month\n"
                f"the TOTAL takes off {dollars(per_gb * 1024 + 10)} for 1024.00 GB and "
                "10,000,000 requests through CloudFront: CloudFront charges nothing for the "
                "first 1,024 GB and 10,000,000 requests a month\n")

    def test_table_and_json(self):
        routed, plain = self.seed_world()
        r, span = self.cost()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn(r.stdout, {self.expected(routed, plain, moment.replace(microsecond=0))
                                 for moment in span}, r.stdout)
        asked = [c for c in self.fake.calls(operation="GetMetricStatistics")
                 if c["params"]["Namespace"] == "AWS/CloudFront"]
        self.assertEqual(sorted(c["params"]["MetricName"] for c in asked),
                         ["BytesDownloaded", "Requests"])
        for call in asked:
            self.assertEqual(call["region"], "us-east-1")
            self.assertEqual(call["params"]["Dimensions"][1], {"Name": "Region",
                                                               "Value": "Global"})

        r, _ = self.cost("--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        document = json.loads(r.stdout)
        servers = {s["deployment_id"]: s for s in document["servers"]}
        self.assertEqual((servers["dddd0004"]["cdn_out_bytes"],
                          servers["dddd0004"]["cdn_requests"]), (self.CDN_OUT, self.REQUESTS))
        self.assertNotIn("cdn_out_bytes", servers["eeee0005"])
        self.assertEqual((document["free_cdn_out_bytes"], document["free_cdn_requests"]),
                         (1024 * GB, 10_000_000))
        self.assertEqual(document["total"]["cdn_out_bytes"], self.CDN_OUT)

    def test_servers_without_records_share_one_listing_of_distributions(self):
        self.seed_world()
        r, _ = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.fake.calls(operation="ListDistributions")), 1)

    def test_cloudfront_metrics_refused_leave_a_dash_and_one_warning(self):
        self.seed_world()
        key, secret = self.fake.credentials()
        # CloudWatch refused, the rest allowed.
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "policy": {"Version": "2012-10-17", "Statement": [
                                              {"Effect": "Allow", "Action": "*",
                                               "Resource": "*"},
                                              {"Effect": "Deny",
                                               "Action": "cloudwatch:GetMetricStatistics",
                                               "Resource": "*"}]}}])
        r, _ = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        [row] = [line.split() for line in r.stdout.splitlines() if line.startswith("dddd0004")]
        self.assertEqual(row[5], "-")
        self.assertTrue(r.stderr.startswith("warning: data out unknown for 2 servers"), r.stderr)
        self.assertIn("warning: CloudFront traffic unknown for 1 server: read CloudFront "
                      "traffic of E", r.stderr)


class CostTest(CostCase):
    def test_one_region(self):
        servers = self.world()
        r, span = self.cost()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTable(r, span, servers[:2])
        asked = [c["params"] for c in self.fake.calls(operation="GetMetricStatistics")]
        # Data out of each; the running time of the stopped one, which EC2 does not tell.
        self.assertEqual(sorted((p["Namespace"], p["MetricName"], p["Period"], p["Statistics"])
                                for p in asked),
                         [("AWS/EC2", "CPUUtilization", 3600, ["SampleCount"])] +
                         [("AWS/EC2", "NetworkOut", 86400, ["Sum"])] * 2)
        for params in asked:
            self.assertGreaterEqual(params["StartTime"], month_start(span[0]).isoformat())

    def test_metrics_denied_leave_a_dash_and_one_warning(self):
        servers = self.world()
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetMetricStatistics"]}])
        r, span = self.cost()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTable(r, span, servers[:2], metrics=False)
        out, run = r.stderr.splitlines()
        self.assertTrue(out.startswith("warning: data out unknown for 2 servers: read "
                                       "network out of i-"), out)
        self.assertIn("api error AccessDenied: User: ", out)
        # The stopped one may have run this month: only CloudWatch knows.
        self.assertTrue(run.startswith("warning: running time before the last start unknown "
                                       "for 1 server: read running time of i-"), run)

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
                      {float(total_line(expected_table(servers[:2], m.replace(microsecond=0)))
                             .split()[-1][1:]) for m in span})

    def test_no_servers(self):
        r, _ = self.cost()
        self.assertEqual((r.returncode, r.stdout), (0, "no vorn instances in ap-northeast-2\n"))
        self.assertEqual(self.fake.calls(operation="GetMetricStatistics"), [])


class WholeMonth(CostCase):
    """Stops, starts and ends do not hide what a server cost this month:
    CloudWatch keeps an instance's metrics, and the creation stamp says
    where its month began."""

    def servers(self):
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        created = max(now - 3 * 24 * HOUR, month_start(now) + datetime.timedelta(minutes=1))
        restarted = now - 2 * HOUR
        return [
            # Sent 800 GB, then a new address: stopped and started again.
            Server("aaaa0001", "ap-northeast-2", "c7g.large", "running", restarted, 30,
                   [(created + HOUR, 800 * GB), (restarted + HOUR, 2 * GB)], created=created,
                   earlier=[(created, restarted - datetime.timedelta(minutes=3))]),
            # Ran five hours, stopped since.
            Server("bbbb0002", "ap-northeast-2", "t3.micro", "stopped", created, 8,
                   [(created + HOUR, 3 * GB)], created=created,
                   earlier=[(created, created + 5 * HOUR)]),
        ]

    def test_restarted_and_stopped_servers_count_every_run(self):
        servers = self.servers()
        for server in servers:
            self.seed_server(server)
        r, span = self.cost()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTable(r, span, servers)
        self.assertIn("  802.00  ", r.stdout)
        r, span = self.cost("--json")
        document = json.loads(r.stdout)
        self.assertEqual([(s["hours"], s["out_bytes"], s["usd_complete"])
                          for s in document["servers"]],
                         [(servers[0].seconds(span[0])[0] // 3600, 802 * GB, True),
                          (5, 3 * GB, True)])
        self.assertTrue(document["total"]["usd_complete"])
        # NetworkOut from the creation, not from the last start.
        created = servers[0].created.strftime("%Y-%m-%dT%H:%M:%S")
        self.assertIn(created, {c["params"]["StartTime"][:19]
                                for c in self.fake.calls(operation="GetMetricStatistics")})

    def test_without_cloudwatch_a_restarted_server_is_no_complete_figure(self):
        servers = self.servers()
        for server in servers:
            self.seed_server(server)
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetMetricStatistics"]}])
        r, _ = self.cost("--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        document = json.loads(r.stdout)
        self.assertEqual([(s["hours"], s["usd_complete"]) for s in document["servers"]],
                         [(2, False), (0, False)])
        self.assertFalse(document["total"]["usd_complete"])

    def test_servers_ended_this_month_are_in_the_table(self):
        now = datetime.datetime.now(UTC).replace(microsecond=0)
        created = max(now - 3 * 24 * HOUR, month_start(now) + datetime.timedelta(minutes=1))
        ended = Server("cccc0003", "ap-northeast-2", "t3.micro", "terminated", created, 8,
                       [(created + HOUR, 4 * GB)], created=created,
                       earlier=[(created, created + 7 * HOUR)])
        self.seed_server(ended)
        # Long gone from EC2's answers (seeded untagged), named by its record.
        gone = self.fake.seed("instance", state="terminated", instance_type="t3.micro")["id"]
        self.fake.update("instance", gone, runs=[
            {"start": created.isoformat(), "end": (created + 2 * HOUR).isoformat()}],
            network_out=[{"time": (created + HOUR).isoformat(), "bytes": 5 * GB}])
        write(f"{self.home}/.vorn/dddd0004.json", json.dumps({
            "id": "dddd0004", "region": "ap-northeast-2", "instance_id": gone,
            "instance_type": "t3.micro", "created_at": created.isoformat()}))
        # One that ended before this month leaves no row.
        old = self.fake.seed("instance", state="terminated")["id"]
        write(f"{self.home}/.vorn/eeee0005.json", json.dumps({
            "id": "eeee0005", "region": "ap-northeast-2", "instance_id": old,
            "created_at": "2020-01-01T00:00:00Z"}))
        r, _ = self.cost()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        rows = [line.split() for line in r.stdout.splitlines()[1:3]]
        self.assertEqual([row[:5] for row in rows], [
            ["cccc0003", "t3.micro", "terminated", "7", "4.00"],
            ["dddd0004", "t3.micro", "terminated", "2", "5.00"]])
        # Their disks went with them: no amount is complete.
        self.assertTrue(all(row[5].endswith("+") for row in rows), rows)


class FailedRegions(CostCase):
    def test_a_region_not_read_leaves_the_total_incomplete(self):
        self.world()
        self.fake.fault("DescribeInstances", region="us-east-1", code="UnauthorizedOperation",
                        status=403, message="not here", times=None)
        r, _ = self.cost("--all-regions", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        document = json.loads(r.stdout)
        [failed] = document["failed_regions"]
        self.assertEqual(failed["region"], "us-east-1")
        self.assertIn("not here", failed["error"])
        self.assertFalse(document["total"]["usd_complete"])
        self.assertEqual({s["region"] for s in document["servers"]}, {"ap-northeast-2"})
        r, _ = self.cost("--all-regions")
        self.assertTrue(r.stderr.startswith("warning: us-east-1: "), r.stderr)
        self.assertTrue(total_line(r.stdout).endswith("+"), r.stdout)
        # Every region read: no such member.
        self.fake.clear_faults()
        r, _ = self.cost("--all-regions", "--json")
        self.assertNotIn("failed_regions", json.loads(r.stdout))
