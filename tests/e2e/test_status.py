"""`vorn status` against listeners standing in for the server, and `vorn
creds`, which need no cloud once the record exists."""
import datetime
import json
import os
import re
import shlex
import tempfile

from launchcase import LaunchCase
from standin import Server

HYSTERIA = ("  udp/443   Hysteria2        not probed "
            "(Hysteria2 does not answer unauthenticated packets)\n")


READY = "[   80.1] cloud-init[1203]: vorn-provision: ready\r\n"
# The month so far, after everything else; its figures are test_cost's.
THIS_MONTH = re.compile(r"\n\nthis month: \d+ hours running, \d+\.\d\d GB out, \$\d+\.\d\d so far\n\Z")


def before_this_month(text):
    """What status prints before its closing month line, which must be there."""
    found = THIS_MONTH.search(text)
    assert found, text
    return text[:found.start() + 1]


class Status(LaunchCase):
    def launched(self, *flags, console=READY, **changes):
        _, record = self.up("--no-key", *flags)
        record.update(changes)
        self.save(record)
        self.fake.update("instance", record["instance_id"], console_output=console)
        return record

    def save(self, record):
        with open(f"{self.state_dir}/{record['id']}.json", "w") as f:
            json.dump(record, f)

    def after_probes(self, record):
        """What status prints below its probe lines."""
        r = self.vorn("status", record["id"])
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        return before_this_month(r.stdout).split(HYSTERIA, 1)[1]

    def test_what_the_listener_on_443_presents(self):
        record = self.launched()
        cases = [
            ("/CN=www.example.com/O=Example", '    open, presenting "www.example.com"'),
            ("/O=No Common Name", '    open, presenting ""'),
            (None, "    TLS handshake failed: "),  # a listener that is no TLS server
        ]
        for subject, outcome in cases:
            with self.subTest(subject=subject):
                server = Server(self.address, ports=(80, 443), tls_subject=subject)
                try:
                    r = self.vorn("status", record["id"])
                finally:
                    server.close()
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stdout.splitlines(keepends=True)
                self.assertEqual(lines[:6], [
                    f"deployment {record['id']}  {self.address}  (ap-northeast-2)\n", "\n",
                    "  tcp/22    SSH              unreachable\n",
                    "  tcp/80    nginx redirect   open\n",
                    "  tcp/8443  SSH fallback     unreachable\n",
                    lines[5]])
                self.assertTrue(lines[5].startswith("  tcp/443   VLESS/REALITY" + outcome),
                                lines[5])
                self.assertEqual("".join(lines[6:7]), HYSTERIA)

    def test_what_follows_the_probes_depends_on_the_console(self):
        step = "vorn-provision: step 3/9 finding the public address\r\n"
        failed = step + ("vorn-provision: failed at step 3/9 finding the public address: no "
                         "address\r\n")
        no_report = ("provisioning: no report yet (the console is updated every few minutes on "
                     "some instance types)")
        installing = "  The server is still installing; follow it with:\n"
        cases = [
            # A key pair the operator brought leaves no key file: the console instead.
            (READY, "\n  If a port is unreachable minutes after launch, read the server's "
                    "console:\n"),
            # The install's word on the cover site stands above.
            ("vorn-cover: reached www.microsoft.com\r\n" + READY,
             "\n  cover site: www.microsoft.com reached from the server\n\n  If a port is "
             "unreachable minutes after launch, read the server's console:\n"),
            ("", f"\n  {no_report}\n" + installing),
            ("[    0.0] Linux version 6.8\r\n" + step + "x vorn-provision: ready\r\n",
             "\n  provisioning: step 3/9 finding the public address\n" + installing),
            (failed, "\n  provisioning: failed at step 3/9 finding the public address: no "
                     "address\n  The server could not install the proxy; read why with:\n"),
        ]
        for console, tail in cases:
            with self.subTest(console=console):
                record = self.launched(console=console)
                self.assertEqual(self.after_probes(record), tail + f"    vorn logs {record['id']}\n")
                os.remove(f"{self.state_dir}/{record['id']}.json")

    def test_a_server_that_is_down_is_not_probed(self):
        record = self.launched("--ttl", "1h")
        rid, iid = record["id"], record["instance_id"]
        down = f"'vorn down {rid}' removes what is left of it\n"
        cases = [
            ("stopped", f"error: instance {iid} of deployment {rid} is stopped; 'vorn reip {rid}' "
                        "starts it again at a new address\n"),
            ("terminated", f"error: instance {iid} of deployment {rid} is terminated; " + down),
        ]
        for state, message in cases:
            with self.subTest(state=state):
                self.fake.update("instance", iid, state=state)
                server = Server(self.address, ports=(22, 80, 443))
                try:
                    r = self.vorn("status", rid)
                    j = self.vorn("status", "--json", rid)
                finally:
                    server.close()
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", message))
                self.assertEqual((j.returncode, j.stderr), (1, message))
                document = json.loads(j.stdout)
                self.assertEqual((document["state"], document["probes"]), (state, []))
        # Its TTL ended it.
        self.fake.update("instance", iid, tags={"ManagedBy": "vorn", "VornDeploymentId": rid,
                                                "vorn:expires-at": "2026-01-02T03:04:05Z"})
        self.assertEqual(self.vorn("status", rid).stderr,
                         f"error: instance {iid} of deployment {rid} is terminated (it expired at "
                         "2026-01-02T03:04:05Z); " + down)
        self.fake.delete("instance", iid)
        r = self.vorn("status", rid)
        self.assertEqual((r.returncode, r.stderr),
                         (1, f"error: deployment {rid} has no instance in ap-northeast-2 any "
                             "more; " + down))

    def test_a_server_its_cap_stopped_is_stopped_again_by_a_reip(self):
        capped = "[ 7001.7] vorn-traffic[907]: vorn-traffic: cap 1TB reached, stopping\r\n"
        boot = "[    0.0] Linux version 6.8\r\n"
        record = self.launched("--max-traffic", "1TB")
        rid, iid = record["id"], record["instance_id"]
        reip = (f"error: instance {iid} of deployment {rid} is stopped; 'vorn reip {rid}' starts "
                "it again at a new address")
        note = ", but its traffic cap was reached this month and stops it again until the month ends"
        cases = [
            (boot + READY + capped, reip + note + "\n"),
            # Stopped by hand in a later boot: the cap is not what stopped it.
            (boot + READY + capped + boot + READY, reip + "\n"),
        ]
        for console, message in cases:
            with self.subTest(console=console):
                self.fake.update("instance", iid, state="stopped", console_output=console)
                r = self.vorn("status", rid)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", message))

    def test_without_the_cloud_the_probes_still_answer(self):
        record = self.launched()
        self.fake.fault("DescribeInstances", code="UnauthorizedOperation", status=403)
        r = self.vorn("status", record["id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(HYSTERIA, r.stdout)
        self.assertTrue(r.stderr.startswith("warning: could not ask the cloud about the server: "),
                        r.stderr)

    def test_json(self):
        record = self.launched("--ttl", "2h", console="vorn-cover: unreachable www.microsoft.com\n"
                                                      "vorn-provision: step 2/9 installing\n")
        server = Server(self.address, ports=(80, 443))
        try:
            r = self.vorn("status", record["id"], "--json")
        finally:
            server.close()
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.endswith("}\n"))
        probe = {"protocol": "tcp", "open": False, "error": "unreachable",
                 "certificate_name": None}
        month = json.loads(r.stdout).get("this_month") or {}
        self.assertEqual(json.loads(r.stdout), {
            "deployment_id": record["id"], "region": "ap-northeast-2",
            "public_ip": self.address, "instance_id": record["instance_id"], "state": "running",
            "provisioning": {"state": "step", "step": 2, "steps": 9,
                             "marker": "step 2/9 installing"},
            "cover_site": {"domain": "www.microsoft.com", "reached": False},
            "cdn": None,
            "probes": [
                {**probe, "port": 22, "name": "SSH"},
                {**probe, "port": 80, "name": "nginx redirect", "open": True, "error": None},
                {**probe, "port": 8443, "name": "SSH fallback"},
                {**probe, "port": 443, "name": "VLESS/REALITY", "open": True, "error": None,
                 "certificate_name": "www.example.com"},
                {"protocol": "udp", "port": 443, "name": "Hysteria2", "open": None,
                 "error": None, "certificate_name": None},
            ],
            "expires_at": record["expires_at"],
            "this_month": month,
        })
        self.assertEqual(list(json.loads(r.stdout)), ["deployment_id", "region", "public_ip",
                                                       "instance_id", "state", "provisioning",
                                                       "cover_site", "cdn", "probes", "expires_at",
                                                       "this_month"])
        self.assertEqual(list(month), ["hours", "out_bytes", "max_traffic_bytes", "usd",
                                       "usd_complete"])
        self.assertEqual((month["hours"], month["out_bytes"], month["max_traffic_bytes"],
                          month["usd_complete"]), (0, 0, None, True))

    def test_the_cap_stands_beside_the_month_figure(self):
        record = self.launched("--max-traffic", "100GB")
        status = self.vorn("status", record["id"])
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertRegex(status.stdout, r"\n\nthis month: 0 hours running, 0\.00 GB out of a "
                                        r"100GB cap, \$\d+\.\d\d so far\n\Z")
        month = json.loads(self.vorn("status", "--json", record["id"]).stdout)["this_month"]
        self.assertEqual(month["max_traffic_bytes"], 100 * 10**9)
        cost = self.vorn("cost")
        self.assertEqual(cost.returncode, 0, cost.stderr)
        [row] = [line.split() for line in cost.stdout.splitlines()
                 if line.startswith(record["id"])]
        self.assertEqual(row[4], "0.00/100GB")

    def test_what_went_through_the_cdn_route_stands_beside_the_month_figure(self):
        record = self.launched("--cdn")
        distribution = self.fake.seed("distribution", comment=f"vorn-{record['id']}", tags={
            "ManagedBy": "vorn", "VornDeploymentId": record["id"]})
        domain = self.fake.state()["distributions"][-1]["domain_name"]
        record["cdn"] = {"distribution_id": distribution["id"], "domain": domain}
        self.save(record)
        now = datetime.datetime.now(datetime.timezone.utc).isoformat()
        self.fake.update("distribution", distribution["id"],
                         bytes_downloaded=[{"time": now, "bytes": 3 * 10**9}],
                         requests=[{"time": now, "count": 1500}])
        # A moment later, so that the samples fall within the month so far.
        status = self.vorn("status", record["id"])
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertRegex(status.stdout, r"\n\nthis month: 0 hours running, 0\.00 GB out, "
                                        r"3\.00 GB via CloudFront, \$\d+\.\d\d so far\n\Z")
        month = json.loads(self.vorn("status", "--json", record["id"]).stdout)["this_month"]
        self.assertEqual((month["cdn_out_bytes"], month["cdn_requests"], month["usd_complete"]),
                         (3 * 10**9, 1500, True))

    def test_nothing_listening(self):
        record = self.launched()
        r = self.vorn("status", record["id"])
        self.assertIn("  tcp/443   VLESS/REALITY    unreachable\n" + HYSTERIA, r.stdout)

    def test_failures(self):
        record = self.launched(public_ip="")
        self.fake.update("instance", record["instance_id"], public_ip=None)
        cases = [
            ([record["id"]], f"error: deployment {record['id']} has no recorded public IP "
                             f"(instance {record['instance_id']} is running; try again shortly)\n"),
            ([], "error: usage: vorn status <deployment-id>\n"),
            (["feed0001"], 'error: no local record for deployment "feed0001"\n'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.vorn("status", *args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", message))

    def test_a_key_path_with_a_space(self):
        self.home = tempfile.mkdtemp(prefix="vorn home ")
        self.state_dir = os.path.join(self.home, ".vorn")
        _, record = self.up()
        self.fake.update("instance", record["instance_id"], console_output=READY)
        key, host = record["key_path"], f"ubuntu@{self.address}"
        r = self.vorn("status", record["id"])
        # The hint and the sheet's lines run in a shell as written.
        hint = before_this_month(r.stdout).splitlines()[-1]
        # ssh splits an option's value at spaces unless it is quoted.
        known_hosts = f'"{self.state_dir}/known_hosts/{record["id"]}"'
        self.assertEqual(shlex.split(hint),
                         ["ssh", "-o", f"UserKnownHostsFile={known_hosts}", "-o",
                          "StrictHostKeyChecking=yes", "-i", key, host,
                          "sudo tail -50 /var/log/vorn-provision.log"])
        # The address comes from the record too, which may have been edited:
        # one that is no address reaches neither a command nor the terminal.
        path = f"{self.state_dir}/{record['id']}.json"
        for edited in ("127.0.0.1 -oProxyCommand=x", "\x1b]0;owned\x07127.0.0.1"):
            with self.subTest(public_ip=edited):
                self.save(dict(record, public_ip=edited))
                r = self.vorn("status", record["id"])
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertEqual(r.stderr, f"error: parse {path}: public_ip: want an IPv4 "
                                           "address\n")
        self.save(record)
        sheet = self.vorn("creds", record["id"]).stdout
        commands = [shlex.split(l) for l in sheet.splitlines() if l.startswith("  ssh -")]
        pinned = ["-o", f"UserKnownHostsFile={known_hosts}", "-o", "StrictHostKeyChecking=yes"]
        self.assertEqual(commands, [["ssh", *pinned, "-i", key, host],
                                    ["ssh", *pinned, "-D", "1080", "-N", "-C", "-p", "8443", "-i",
                                     key, host]])

    def test_flags_after_the_id(self):
        record = self.launched()
        r = self.vorn("status", record["id"], "-h")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", "Usage of status:\n  -json\n    \tprint the status as JSON\n"))


class Creds(LaunchCase):
    def test_flags_before_or_after_the_id(self):
        _, record = self.up("--no-key")
        id_ = record["id"]
        sheet = self.vorn("creds", id_).stdout
        self.assertIn(self.address, sheet)
        out_dir = f"{self.home}/out"
        paths = (f"\n  credentials   {out_dir}/proxy-credentials-{id_}.txt"
                 f"\n  sing-box      {out_dir}/sing-box-{id_}.json\n")
        for args in (["--out-dir", out_dir, id_], [id_, "--out-dir", out_dir],
                     [id_, "--write", "--out-dir", out_dir]):
            with self.subTest(args=args):
                r = self.vorn("creds", *args)
                self.assertEqual((r.returncode, r.stdout), (0, sheet + paths), r.stderr)
        r = self.vorn("creds", id_, "again")
        self.assertEqual((r.returncode, r.stderr),
                         (1, "error: usage: vorn creds <deployment-id> [--write]\n"))


if __name__ == "__main__":
    import unittest
    unittest.main()
