"""`vorn sni-check` and the check `up --sni` runs, against local targets:
openssl s_server with each fault REALITY cannot live with, and nginx."""
import json
import os
import random
import unittest

from launchcase import LaunchCase
from tlstargets import Nginx, Ranges, SServer, authority
from vornrun import run

NAME = "www.microsoft.com"
# The first half of 127/8 stands for ap-northeast-2's EC2 ranges, the second
# for CloudFront's.
RANGES = json.dumps({
    "syncToken": "1", "createDate": "2026-01-01-00-00-00",
    "prefixes": [
        {"ip_prefix": "127.0.0.0/9", "region": "ap-northeast-2", "service": "AMAZON"},
        {"ip_prefix": "127.0.0.0/9", "region": "ap-northeast-2", "service": "EC2"},
        {"ip_prefix": "127.128.0.0/9", "region": "GLOBAL", "service": "CLOUDFRONT"}],
    "ipv6_prefixes": []})
GOOD = ("-tls1_3", "-groups", "X25519", "-alpn", "h2")


def address(cloudfront=False):
    first = random.randint(128, 254) if cloudfront else random.randint(1, 126)
    return "127.%d.%d.%d" % (first, random.randint(0, 255), random.randint(1, 254))


class Target(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ranges = Ranges(RANGES)

    @classmethod
    def tearDownClass(cls):
        cls.ranges.close()

    def env(self, endpoint, name=NAME, ranges=None):
        return {"VORN_SNI_CHECK_CONNECT_TO": f"{name}={endpoint}",
                "VORN_SNI_CHECK_CA_FILE": os.path.join(authority(), "ca.pem"),
                "VORN_IP_RANGES_URL": ranges or self.ranges.url}

    def served(self, *options, name=NAME, cloudfront=False):
        server = SServer(address(cloudfront), name, *options)
        self.addCleanup(server.close)
        return server.endpoint

    def check(self, endpoint, *flags, name=NAME, ranges=None):
        r = run("sni-check", name, "--json", *flags, env=self.env(endpoint, name, ranges))
        self.assertEqual(r.stderr, "")
        document = json.loads(r.stdout)
        return r.returncode, document, {p["name"]: p for p in document["points"]}

    def test_a_good_target(self):
        endpoint = self.served(*GOOD)
        r = run("sni-check", NAME, env=self.env(endpoint))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        ip = endpoint.split(":")[0]
        self.assertIn(f"REALITY target {NAME}\n  address    {ip} (in ap-northeast-2's AWS ranges)\n"
                      "  handshake  ", r.stdout)
        self.assertRegex(r.stdout, r"  ok    tls13 .*\n  ok    x25519 .*\n  ok    certificate  "
                         r"the certificate is valid for www.microsoft.com\n")
        self.assertTrue(r.stdout.endswith("\n  fit for REALITY\n"), r.stdout)

        status, document, points = self.check(endpoint)
        self.assertEqual(status, 0)
        self.assertEqual({k: document[k] for k in ("domain", "region", "address", "in_region",
                                                   "verdict")},
                         {"domain": NAME, "region": "ap-northeast-2", "address": ip,
                          "in_region": True, "verdict": "ok"})
        self.assertIsInstance(document["handshake_ms"], int)
        self.assertEqual(list(points), ["tls13", "x25519", "certificate", "h2", "handshake",
                                        "redirect", "ip_ranges", "cdn"])
        self.assertTrue(all(p["ok"] for p in points.values()), points)
        self.assertEqual([p for p in points if points[p]["hard"]], ["tls13", "x25519", "certificate"])
        # Another region's ranges do not hold the address.
        _, document, _ = self.check(endpoint, "--region", "eu-west-1")
        self.assertIs(document["in_region"], False)

    def test_each_fault_is_named_with_what_it_breaks(self):
        cases = [  # s_server's options, certificate name, failing point, its words, status
            (("-tls1_2", "-alpn", "h2"), NAME, "tls13", "no TLS 1.3 (it speaks TLSv1.2)", 1),
            (("-tls1_3", "-groups", "P-256", "-alpn", "h2"), NAME, "x25519",
             "no X25519 key share", 1),
            (GOOD, "other.test", "certificate",
             "not valid for www.microsoft.com (hostname mismatch)", 1),
            (("-tls1_3", "-groups", "X25519"), NAME, "h2", "no HTTP/2 (ALPN none chosen)", 0),
        ]
        for options, name, point, words, status in cases:
            with self.subTest(point=point):
                endpoint = SServer(address(), name, *options)
                self.addCleanup(endpoint.close)
                code, document, points = self.check(endpoint.endpoint)
                self.assertEqual(code, status, points)
                self.assertFalse(points[point]["ok"])
                self.assertIn(words, points[point]["detail"])
                self.assertEqual(points[point]["hard"], status == 1)
                self.assertEqual(document["verdict"], "fail" if status else "warnings")
                failing = [p for p in points.values() if not p["ok"]]
                self.assertEqual([p["name"] for p in failing], [point])
        # Without TLS 1.3 there is no key share to judge.
        self.assertNotIn("x25519", self.check(self.served("-tls1_2"))[2])

    def test_nginx_redirects(self):
        server = Nginx(address(), {NAME: "301 https://elsewhere.test/", "same.test":
                                   "302 https://SAME.test:443/home"})
        self.addCleanup(server.close)
        code, document, points = self.check(server.endpoint)
        self.assertEqual((code, document["verdict"]), (0, "warnings"))
        self.assertEqual(points["redirect"]["detail"].split(":")[0],
                         "GET / redirects to another host, elsewhere.test")
        self.assertTrue(all(p["ok"] for p in points.values() if p["name"] != "redirect"), points)
        code, document, points = self.check(server.endpoint, name="same.test")
        self.assertEqual((code, document["verdict"]), (0, "ok"), points)
        self.assertEqual(points["redirect"]["detail"],
                         "GET / answers 302, to https://SAME.test:443/home on the same host")

    def test_soft_points_about_the_address(self):
        # A CloudFront address, then ranges that cannot be read: warnings.
        code, document, points = self.check(self.served(*GOOD, cloudfront=True))
        self.assertEqual((code, document["verdict"], document["in_region"]), (0, "warnings", False))
        self.assertIn("through a CDN, CloudFront", points["cdn"]["detail"])
        unreadable = Ranges("<html>no</html>")
        self.addCleanup(unreadable.close)
        code, document, points = self.check(self.served(*GOOD), ranges=unreadable.url)
        self.assertEqual((code, document["verdict"], document["in_region"]), (0, "warnings", None))
        self.assertFalse(points["ip_ranges"]["ok"])
        self.assertIn("is on CloudFront or in ap-northeast-2 is unknown", points["ip_ranges"]["detail"])

    def test_a_target_that_cannot_be_reached_or_named(self):
        ip = address()
        code, document, points = self.check(f"{ip}:1")
        self.assertEqual((code, document["verdict"], list(points)), (1, "fail", ["reachable"]))
        self.assertIn(f"{ip} port 1 cannot be reached (Connection refused)",
                      points["reachable"]["detail"])
        for args in [("bad..name",), ()]:
            with self.subTest(args=args):
                r = run("sni-check", *args)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
        r = run("sni-check", NAME, env={"VORN_SNI_CHECK_CONNECT_TO": "nonsense"})
        self.assertEqual(r.returncode, 2)
        self.assertIn("VORN_SNI_CHECK_CONNECT_TO must be DOMAIN=ADDRESS:PORT", r.stderr)


class UpChecksItsTarget(LaunchCase):
    def test_a_failing_target_is_refused_before_any_cloud_call(self):
        r = self.vorn("up", "--sni", "bad.example")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("  FAIL  reachable    bad.example does not resolve", r.stdout)
        self.assertIn("error: bad.example cannot serve as REALITY's target (see above); pick another "
                      "--sni, or give --force to launch with it anyway", r.stderr)
        self.assertEqual(self.fake.calls(), [])
        self.assertEqual(self.records(), [])

        r, record = self.up("--sni", "bad.example", "--force")
        self.assertIn("launching anyway (--force)", r.stdout)
        self.assertEqual(record["sni"], "bad.example")

    def test_the_default_target_is_not_checked(self):
        r, _ = self.up()
        self.assertNotIn("REALITY target", r.stdout)


if __name__ == "__main__":
    unittest.main()
