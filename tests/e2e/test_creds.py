"""`vorn creds --json`: the links and the client settings for programs, and
nothing that only the server needs."""
import json
import os

from launchcase import LaunchCase


def sheet_links(sheet):
    return [line for line in sheet.splitlines() if line.startswith(("vless://", "hysteria2://"))]


class CredsJson(LaunchCase):
    def setUp(self):
        super().setUp()
        _, self.record = self.up("--ttl", "2h")
        self.id = self.record["id"]

    def creds_json(self, *args):
        r = self.vorn("creds", self.id, "--json", *args)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith('{\n  "deployment_id": ') and r.stdout.endswith("}\n"))
        return r.stdout, json.loads(r.stdout)

    def test_links_and_client_settings_without_server_secrets(self):
        text, doc = self.creds_json()
        secrets, ip = self.record["secrets"], self.address
        self.assertEqual(sheet_links(self.vorn("creds", self.id).stdout),
                         [doc["links"][k] for k in ("phone", "laptop", "hysteria2")])
        self.assertEqual({k: doc[k] for k in ("deployment_id", "region", "instance_id",
                                              "instance_type", "public_ip", "sni", "expires_at")},
                         {"deployment_id": self.id, "region": "ap-northeast-2",
                          "instance_id": self.record["instance_id"],
                          "instance_type": self.record["instance_type"], "public_ip": ip,
                          "sni": self.record["sni"], "expires_at": self.record["expires_at"]})
        self.assertRegex(doc["launched_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(doc["vless_reality"], {
            "address": ip, "port": 443, "transport": "tcp", "security": "reality",
            "flow": "xtls-rprx-vision", "sni": self.record["sni"], "fingerprint": "chrome",
            "public_key": secrets["reality_public_key"],
            "phone": {"uuid": secrets["uuid_phone"], "short_id": secrets["short_id_phone"]},
            "laptop": {"uuid": secrets["uuid_laptop"], "short_id": secrets["short_id_laptop"]}})
        self.assertEqual(doc["hysteria2"], {
            "address": ip, "port": 443, "password": secrets["hy2_password"], "obfs": "salamander",
            "obfs_password": secrets["hy2_obfs_password"], "sni": self.record["sni"],
            "insecure": True, "pin_sha256": secrets["cert_pin"]})
        self.assertIsNone(doc["files"])
        for server_only in ("reality_private_key", "key_pem", "cert_pem"):
            self.assertNotIn(json.dumps(secrets[server_only])[1:-1], text)

    def test_files_written_are_named_in_the_document(self):
        out_dir = os.path.join(self.home, "out")
        for args, folder in ((["--write"], self.state_dir), (["--out-dir", out_dir], out_dir)):
            with self.subTest(args=args):
                _, doc = self.creds_json(*args)
                self.assertEqual(doc["files"], {
                    "credentials": os.path.join(folder, f"proxy-credentials-{self.id}.txt"),
                    "sing_box": os.path.join(folder, f"sing-box-{self.id}.json")})
                for path in doc["files"].values():
                    with open(path) as f:
                        self.assertIn(self.address, f.read())

    def test_no_qr_codes_in_the_document(self):
        r = self.vorn("creds", self.id, "--json", "--qr")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, "", "error: --qr cannot be used with --json\n"))
