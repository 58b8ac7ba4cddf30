"""What the user sees of `up --xhttp`: its link in the sheet and in `creds
--json`, none in the sing-box file, `status` probing its port against a
loopback listener, and `reip` moving the link, all against the fake cloud."""
import json
import os
import urllib.parse

from launchcase import LaunchCase
from standin import Server, loopback_address

PORT = 24083


def xhttp_links(sheet):
    return [line for line in sheet.splitlines() if "type=xhttp" in line]


class XHTTPClients(LaunchCase):
    def setUp(self):
        super().setUp()
        _, self.record = self.up("--no-key", "--xhttp", "--xhttp-port", str(PORT))
        self.id = self.record["id"]

    def test_the_link_and_its_settings(self):
        secrets = self.record["secrets"]
        self.assertEqual(self.record["xhttp_port"], PORT)
        sheet = self.vorn("creds", self.id).stdout
        [link] = xhttp_links(sheet)
        self.assertIn(f"3) VLESS + REALITY + XHTTP  (TCP {PORT})", sheet)
        parts = urllib.parse.urlsplit(link)
        self.assertEqual((parts.scheme, parts.username, parts.hostname, parts.port,
                          urllib.parse.unquote(parts.fragment)),
                         ("vless", secrets["uuid_phone"], self.address, PORT,
                          "Proxy-XHTTP-REALITY"))
        query = dict(urllib.parse.parse_qsl(parts.query))
        self.assertEqual({k: query[k] for k in ("type", "path", "mode", "security", "sid")},
                         {"type": "xhttp", "path": secrets["xhttp_path"], "mode": "auto",
                          "security": "reality", "sid": secrets["short_id_phone"]})
        self.assertNotIn("flow", query)

        r = self.vorn("creds", self.id, "--json")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        doc = json.loads(r.stdout)
        self.assertEqual(doc["links"]["xhttp"], link)
        self.assertNotIn("cdn_xhttp", doc["links"])
        self.assertEqual(doc["vless_xhttp"], {
            "address": self.address, "port": PORT, "transport": "xhttp",
            "path": secrets["xhttp_path"], "mode": "auto", "security": "reality",
            "sni": self.record["sni"], "fingerprint": "chrome",
            "public_key": secrets["reality_public_key"], "uuid": secrets["uuid_phone"],
            "short_id": secrets["short_id_phone"]})

        with open(os.path.join(self.state_dir, f"sing-box-{self.id}.json")) as f:
            singbox = f.read()
        self.assertNotIn("xhttp", singbox)
        self.assertNotIn(secrets["xhttp_path"], singbox)

    def test_status_probes_its_port(self):
        line = f"  tcp/{PORT} VLESS/XHTTP      "
        for listening, outcome in ((True, "open"), (False, "unreachable")):
            with self.subTest(listening=listening):
                server = Server(self.address, ports=(PORT,) if listening else ())
                try:
                    text = self.vorn("status", self.id)
                    probes = json.loads(self.vorn("status", self.id, "--json").stdout)["probes"]
                finally:
                    server.close()
                self.assertEqual(text.returncode, 0, text.stderr)
                lines = text.stdout.splitlines()
                # After the REALITY listener's line, before Hysteria's.
                at = lines.index(line + outcome)
                self.assertTrue(lines[at - 1].startswith("  tcp/443   VLESS/REALITY"), lines)
                self.assertEqual(probes[4], {
                    "protocol": "tcp", "port": PORT, "name": "VLESS/XHTTP", "open": listening,
                    "error": None if listening else "unreachable", "certificate_name": None})

    def test_reip_moves_the_link_to_the_new_address(self):
        new_address = loopback_address()
        self.fake.configure(public_ip=new_address)
        [before] = xhttp_links(self.vorn("creds", self.id).stdout)
        r = self.vorn("reip", self.id)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(xhttp_links(r.stdout), [before.replace(self.address, new_address)])
        with open(os.path.join(self.state_dir, f"proxy-credentials-{self.id}.txt")) as f:
            self.assertEqual(xhttp_links(f.read()), xhttp_links(r.stdout))
