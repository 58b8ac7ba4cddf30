"""`vorn up --xhttp`: the security group opens the XHTTP inbound's TCP port
to everyone only with the flag, and the user data hands the box the port
and path the record keeps."""
import base64
import gzip
import unittest

from launchcase import LaunchCase

XHTTP_RULE = "VLESS + XHTTP + REALITY"


class XHTTPGroup(LaunchCase):
    def user_data(self):
        [run] = self.fake.calls(operation="RunInstances")
        return gzip.decompress(base64.b64decode(run["params"]["UserData"])).decode()

    def test_the_group_opens_the_port_the_launch_chose(self):
        r, record = self.up("--xhttp", "--xhttp-port", "8444", "--no-key")
        self.assertEqual(record["xhttp_port"], 8444)
        self.assertIn(" (22,80,443/tcp 443/udp 8443 8444/tcp)\n", r.stdout)
        [group] = self.ours("security_groups")
        rules = [(rule["protocol"], rule["from_port"], rule["to_port"], rule["cidr"])
                 for rule in group["ingress"] if rule["description"] == XHTTP_RULE]
        self.assertEqual(rules, [("tcp", 8444, 8444, "0.0.0.0/0"), ("tcp", 8444, 8444, "::/0")])
        self.assertEqual(len(group["ingress"]), 10 + 2)  # beside the five ports, each v4 and v6
        path = record["secrets"]["xhttp_path"]
        self.assertIn(f"\nexport XHTTP_PORT='8444'\nexport XHTTP_PATH='{path}'\n"
                      "bash /opt/vorn/deploy-proxy.sh ", self.user_data())

    def test_without_the_flag_neither_rule_nor_inbound(self):
        r, record = self.up("--no-key")
        self.assertNotIn("xhttp_port", record)
        [group] = self.ours("security_groups")
        self.assertEqual(sorted({rule["from_port"] for rule in group["ingress"]}), [22, 80, 443, 8443])
        self.assertNotIn("XHTTP", self.user_data())

    def test_a_port_the_cdn_route_takes_is_refused_before_any_cloud_call(self):
        for flags, message in ((["--xhttp-port", "10086", "--cdn"], "the XHTTP port 10086 is taken by the "
                                "server's CDN inbounds"),
                               (["--xhttp-port", "8080"], "the XHTTP port 8080 is taken by the server's CDN origin")):
            with self.subTest(flags=flags):
                r = self.vorn("up", "--xhttp", *flags)
                self.assertEqual((r.returncode, r.stderr), (2, f"error: {message}\n"))
        self.assertEqual(self.fake.calls(), [])


if __name__ == "__main__":
    unittest.main()
