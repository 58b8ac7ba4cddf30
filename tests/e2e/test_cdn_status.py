"""`vorn status` of a server with a CDN route: the distribution's state as
CloudFront reports it, and the subscription URL and the CDN WebSocket path
probed through it, here against a stand-in for CloudFront on loopback."""
import http.server
import json
import re
import subprocess
import threading

import boto3

from launchcase import LaunchCase
from test_status import HYSTERIA, READY, before_this_month
from vornrun import VORN, environment

SUB_PATH = "Ta6Rk1Wq8Zm3Xp5Vn0Lc9B"
WS_PATH = "/q7Wm2Kp9Xz4Rt6Yb1Nc8Vd"
CDN_SECRETS = {"cdn_vmess_uuid": "5b0e7c3a-2d4f-4e6a-8b1c-9d0e1f2a3b4c", "cdn_ws_path": WS_PATH,
               "cdn_origin_token": "Hs3Lq8Zt1Vw6Ne4Pk9Rb2Yc7Mx5Jd0Fg", "sub_path": SUB_PATH}


class StandIn(http.server.BaseHTTPRequestHandler):
    """What the box answers through CloudFront: the subscription, the
    WebSocket upgrade, and 404 for any other path; `broken` answers 404
    to everything."""
    broken = False

    def do_GET(self):
        upgrade = self.headers.get("Upgrade", "").lower() == "websocket"
        if not self.broken and self.path == f"/{SUB_PATH}/sub":
            self.answer(200, b"c3Vic2NyaXB0aW9u\n")
        elif not self.broken and self.path == WS_PATH and upgrade and \
                self.headers.get("Sec-WebSocket-Version") == "13" and \
                self.headers.get("Sec-WebSocket-Key"):
            self.send_response(101)
            self.send_header("Upgrade", "websocket")
            self.send_header("Connection", "Upgrade")
            self.end_headers()
            self.close_connection = True
        else:
            self.answer(404, b"not found\n")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class CdnStatus(LaunchCase):
    def launched(self, distribution_id=None):
        """The test's one launched server, its record given a CDN route to a
        new distribution of its own, or to `distribution_id`."""
        if not self.records():
            _, record = self.up("--no-key")
            self.fake.update("instance", record["instance_id"], console_output=READY)
        record = self.only_record()
        id_ = record["id"]
        if distribution_id is None:
            distribution_id = self.fake.seed("distribution", comment=f"vorn-{id_}",
                                              tags={"ManagedBy": "vorn",
                                                    "VornDeploymentId": id_})["id"]
        domains = {d["id"]: d["domain_name"] for d in self.fake.state()["distributions"]}
        record["cdn"] = {"distribution_id": distribution_id,
                         "domain": domains.get(distribution_id, "d0123456789abc.cloudfront.net")}
        record["secrets"].update(CDN_SECRETS)
        with open(f"{self.state_dir}/{id_}.json", "w") as f:
            json.dump(record, f)
        return record

    def stand_in(self, broken=False):
        handler = type("Handler", (StandIn,), {"broken": broken})
        server = http.server.ThreadingHTTPServer((self.address, 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://{self.address}:{server.server_address[1]}"

    def status(self, record, base, *flags):
        env = {**self.fake.env(), "VORN_CDN_URL": base}
        return subprocess.run([VORN, "status", record["id"], *flags],
                              env=environment(env, self.home), capture_output=True, text=True,
                              timeout=60)

    def cdn_text(self, record, base):
        r = self.status(record, base)
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        return r.stdout.split(HYSTERIA + "\n", 1)[1].split("\n\n", 1)[0] + "\n"

    def test_the_probes_through_the_distribution(self):
        record = self.launched()
        head = (f"  CloudFront distribution {record['cdn']['distribution_id']} "
                f"({record['cdn']['domain']}): deployed\n")
        cases = [
            (self.stand_in(), "  https/443   subscription     200 OK\n"
                              "  https/443   CDN WebSocket    101 Switching Protocols\n"),
            (self.stand_in(broken=True), "  https/443   subscription     answered 404, not 200\n"
                                         "  https/443   CDN WebSocket    answered 404, not 101\n"),
        ]
        for base, lines in cases:
            with self.subTest(base=base):
                self.assertEqual(self.cdn_text(record, base), head + lines)
        # Nothing listening: each probe says why, in its own words.
        closed = self.cdn_text(record, f"http://{self.address}:9")
        refused = f"Failed to connect to {re.escape(self.address)} port 9 .*\n"
        self.assertRegex(closed, "\\A" + re.escape(head) + "  https/443   subscription     " +
                         refused + "  https/443   CDN WebSocket    " + refused + "\\Z")

    def change(self, ident, **changes):
        """An UpdateDistribution as the console makes it: InProgress for the
        deploy latency."""
        cloudfront = boto3.client("cloudfront", endpoint_url=self.fake.url,
                                  region_name="us-east-1", **self.keys())
        self.addCleanup(cloudfront.close)
        current = cloudfront.get_distribution_config(Id=ident)
        cloudfront.update_distribution(Id=ident, IfMatch=current["ETag"], DistributionConfig={
            **current["DistributionConfig"], **changes})

    def keys(self):
        env = self.fake.env()
        return {"aws_access_key_id": env["AWS_ACCESS_KEY_ID"],
                "aws_secret_access_key": env["AWS_SECRET_ACCESS_KEY"]}

    def test_the_distributions_state(self):
        self.fake.configure(latencies={"distribution_deploy": 600})
        base = self.stand_in()
        cases = [
            ({}, "deployed"),
            ({"Comment": "changed"}, "deploying (InProgress)"),
            ({"Enabled": False}, "disabled"),
            (None, "not found"),
        ]
        for changes, state in cases:
            with self.subTest(state=state):
                record = self.launched("EXXXXXXXXXXXXX" if changes is None else None)
                if changes:
                    self.change(record["cdn"]["distribution_id"], **changes)
                first = self.cdn_text(record, base).splitlines()[0]
                self.assertEqual(first, f"  CloudFront distribution "
                                        f"{record['cdn']['distribution_id']} "
                                        f"({record['cdn']['domain']}): {state}")
        # CloudFront refusing to answer leaves the probes to tell.
        self.fake.fault("GetDistribution", code="AccessDenied", status=403, times=None)
        lines = self.cdn_text(self.launched(), base).splitlines()
        self.assertRegex(lines[0], r": unknown: get CloudFront distribution E[A-Z0-9]+: .*AccessDenied")
        self.assertEqual(lines[1:], ["  https/443   subscription     200 OK",
                                     "  https/443   CDN WebSocket    101 Switching Protocols"])

    def test_json(self):
        record = self.launched()
        r = self.status(record, self.stand_in(), "--json")
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        document = json.loads(r.stdout)
        self.assertEqual(document["cdn"], {
            "distribution_id": record["cdn"]["distribution_id"], "domain": record["cdn"]["domain"],
            "status": "Deployed", "enabled": True, "error": None})
        self.assertEqual(document["probes"][-2:], [
            {"protocol": "https", "port": 443, "name": "subscription", "open": True,
             "error": None, "certificate_name": None},
            {"protocol": "https", "port": 443, "name": "CDN WebSocket", "open": True,
             "error": None, "certificate_name": None}])
        # A server without a CDN route has none, and no line of it.
        plain = self.only_record()
        del plain["cdn"]
        with open(f"{self.state_dir}/{plain['id']}.json", "w") as f:
            json.dump(plain, f)
        self.assertIsNone(json.loads(self.status(plain, "", "--json").stdout)["cdn"])
        text = before_this_month(self.status(plain, "").stdout)
        self.assertNotIn("CloudFront", text)
        self.assertEqual(self.fake.calls(operation="GetDistribution")[1:], [])
