"""`vorn up --hop-ports`: the security group, the user data, the record and
every client file carry the range, `creds` and `reip` keep it, and a range
that cannot work is refused before anything happens."""
import base64
import gzip
import json
import os
import socket

from launchcase import LaunchCase
from standin import loopback_address
from singbox_schema import check_config


def hysteria_link(text):
    return next(word for word in text.split() if word.startswith("hysteria2://"))


class HopPorts(LaunchCase):
    def test_the_group_opens_the_range_and_the_clients_hop(self):
        r, record = self.up("--hop-ports", "20000-40000", "--no-key")
        self.assertEqual(record["hop_ports"], "20000-40000")
        self.assertIn(" (22,80,443/tcp 443/udp 20000-40000/udp 8443)\n", r.stdout)

        [group] = self.ours("security_groups")
        hop = [(rule["protocol"], rule["from_port"], rule["to_port"], rule["cidr"], rule["description"])
               for rule in group["ingress"] if rule["from_port"] != rule["to_port"]]
        self.assertEqual(hop, [("udp", 20000, 40000, "0.0.0.0/0", "Hysteria2 port hopping"),
                               ("udp", 20000, 40000, "::/0", "Hysteria2 port hopping")])
        self.assertEqual(len(group["ingress"]), 10 + 2)  # beside the five ports, each v4 and v6

        [run] = self.fake.calls(operation="RunInstances")
        script = gzip.decompress(base64.b64decode(run["params"]["UserData"])).decode()
        self.assertIn("\nexport HOP_PORTS='20000-40000'\nbash /opt/vorn/deploy-proxy.sh ", script)

        secrets = record["secrets"]
        link = (f"hysteria2://{secrets['hy2_password']}@{self.address}:443,20000-40000?insecure=1"
                f"&sni=www.microsoft.com&obfs=salamander&obfs-password={secrets['hy2_obfs_password']}"
                f"&pinSHA256={secrets['cert_pin']}#Proxy-HY2")
        self.assertEqual(hysteria_link(r.stdout), link)
        self.assertIn("\n  Port hopping ....... 20000-40000 (UDP, to 443; hop every 30s)\n", r.stdout)
        with open(os.path.join(self.state_dir, f"sing-box-{record['id']}.json")) as f:
            config = json.load(f)
        check_config(self, config)
        hysteria = config["outbounds"][2]
        self.assertEqual((hysteria["server_ports"], hysteria["hop_interval"]),
                         (["443:443", "20000:40000"], "30s"))

        # Everything is rendered again from the record, at the new address too.
        creds = self.vorn("creds", record["id"])
        self.assertEqual(hysteria_link(creds.stdout), link)
        moved = loopback_address()
        self.fake.configure(public_ip=moved)
        reip = self.vorn("reip", record["id"])
        self.assertEqual(reip.returncode, 0, reip.stderr)
        self.assertEqual(hysteria_link(reip.stdout), link.replace(f"@{self.address}:", f"@{moved}:"))
        self.assertEqual(self.only_record()["hop_ports"], "20000-40000")
        with open(os.path.join(self.state_dir, f"sing-box-{record['id']}.json")) as f:
            self.assertEqual(json.load(f)["outbounds"][2]["server_ports"], ["443:443", "20000:40000"])

    def test_the_dry_run_renders_the_same_range(self):
        r = self.vorn("up", "--dry-run", "--hop-ports", "1024-1123", "--dump-user-data",
                      f"{self.home}/user-data")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("@203.0.113.10:443,1024-1123?", hysteria_link(r.stdout))
        with open(f"{self.home}/user-data") as f:
            self.assertIn("\nexport HOP_PORTS='1024-1123'\n", f.read())
        self.assertEqual(self.fake.calls(), [])

    def test_ranges_that_cannot_work_are_refused_before_any_cloud_call(self):
        rule = "must lie within 1024-65535 and hold at least 100 ports"
        cases = [
            ("1023-2000", rule), ("64000-65536", "want LOW-HIGH such as 20000-40000"),
            ("20000-20098", rule), ("40000-20000", "40000 is above 20000"),
            ("20000", "want LOW-HIGH such as 20000-40000"),
            ("20000:40000", "want LOW-HIGH such as 20000-40000"),
        ]
        for value, reason in cases:
            for dry in ((), ("--dry-run",)):
                with self.subTest(value=value, dry=dry):
                    r = self.vorn("up", "--hop-ports", value, *dry)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertTrue(r.stderr.startswith(
                        f'invalid value "{value}" for flag -hop-ports: {reason}\nUsage of up:\n'), r.stderr)
                    self.assertEqual(r.stdout, "")
        self.assertEqual(self.fake.calls(), [])
        self.assertEqual(self.records(), [])


class HopStatus(LaunchCase):
    """`vorn status` of a hopping server sends Hysteria's 443 and the range's
    first port a datagram each: only a port where nothing listens refuses it."""

    def test_a_port_of_the_range_is_probed_as_well_as_443(self):
        _, record = self.up("--hop-ports", "20000-40000", "--no-key")
        hysteria = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(hysteria.close)
        hysteria.bind((self.address, 443))
        silent = ("not refused (Hysteria2 answers no stranger: open, or dropped on the "
                  "way)")
        cases = [
            # Hysteria listens on 443, but the redirect of the range is missing.
            ((), [f"  udp/443   Hysteria2        {silent}",
                  "  udp/20000 Hysteria2 hop    refused (nothing listens)"]),
            ((20000,), [f"  udp/443   Hysteria2        {silent}",
                        f"  udp/20000 Hysteria2 hop    {silent}"]),
        ]
        for ports, lines in cases:
            with self.subTest(ports=ports):
                listeners = []
                for port in ports:
                    listeners.append(socket.socket(socket.AF_INET, socket.SOCK_DGRAM))
                    listeners[-1].bind((self.address, port))
                try:
                    r = self.vorn("status", record["id"])
                    j = self.vorn("status", "--json", record["id"])
                finally:
                    for listener in listeners:
                        listener.close()
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.splitlines()[6:8], lines)
                udp = [p for p in json.loads(j.stdout)["probes"] if p["protocol"] == "udp"]
                self.assertEqual([(p["port"], p["name"], p["open"]) for p in udp],
                                 [(443, "Hysteria2", True), (20000, "Hysteria2 hop", bool(ports))])
        # Without a range, the Hysteria line is the one it always was.
        record["hop_ports"] = None
        del record["hop_ports"]
        with open(os.path.join(self.state_dir, f"{record['id']}.json"), "w") as f:
            json.dump(record, f)
        self.assertIn("  udp/443   Hysteria2        not probed (Hysteria2 does not answer "
                      "unauthenticated packets)\n", self.vorn("status", record["id"]).stdout)
