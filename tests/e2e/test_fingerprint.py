"""`--fingerprint`: the uTLS fingerprint REALITY clients imitate, chosen at
launch or changed later on the client side alone."""
import base64
import gzip
import json
import os
import unittest

from launchcase import LaunchCase

NAMES = "chrome, firefox, safari, ios, android, edge, 360, qq, random, randomized"


def vless_links(text):
    return [line for line in text.splitlines() if line.startswith("vless://")]


class Fingerprint(LaunchCase):
    def files(self, ident, folder=None):
        folder = folder or self.state_dir
        with open(os.path.join(folder, f"proxy-credentials-{ident}.txt")) as f:
            sheet = f.read()
        with open(os.path.join(folder, f"sing-box-{ident}.json")) as f:
            client = json.load(f)
        return sheet, client["outbounds"][1]["tls"]["utls"]["fingerprint"]

    def test_a_launch_gives_every_client_artifact_the_name(self):
        r, record = self.up("--fingerprint", "randomized", "--no-key")
        self.assertEqual(record["fingerprint"], "randomized")
        links = vless_links(r.stdout)
        self.assertEqual(len(links), 2)
        for link in links:
            self.assertIn("&fp=randomized&", link)
        self.assertIn("  Fingerprint ........ randomized\n", r.stdout)
        sheet, utls = self.files(record["id"])
        self.assertEqual((vless_links(sheet), utls), (links, "randomized"))
        # The server writes the same links for itself.
        [run_call] = self.fake.calls(operation="RunInstances")
        script = gzip.decompress(base64.b64decode(run_call["params"]["UserData"])).decode()
        self.assertIn("\nexport FINGERPRINT='randomized'\nbash /opt/vorn/deploy-proxy.sh ", script)

    def test_the_default_is_chrome_and_is_not_recorded(self):
        r, record = self.up("--no-key")
        self.assertNotIn("fingerprint", record)
        self.assertTrue(all("&fp=chrome&" in link for link in vless_links(r.stdout)))
        [run_call] = self.fake.calls(operation="RunInstances")
        script = gzip.decompress(base64.b64decode(run_call["params"]["UserData"])).decode()
        self.assertNotIn("export FINGERPRINT", script)

    def test_other_names_are_usage_errors_before_any_cloud_call(self):
        for args in (["up", "--fingerprint", "opera"], ["up", "--dry-run", "--fingerprint", "Chrome"],
                     ["creds", "abcd0001", "--fingerprint", ""]):
            with self.subTest(args=args):
                r = self.vorn(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.startswith(
                    f'invalid value "{args[-1]}" for flag -fingerprint: want one of {NAMES}\n'),
                    r.stderr)
                self.assertEqual(r.stdout, "")
        self.assertEqual(self.fake.calls(), [])

    def test_creds_changes_the_clients_and_leaves_the_server_and_secrets_alone(self):
        _, record = self.up("--no-key")
        ident = record["id"]
        path = os.path.join(self.state_dir, f"{ident}.json")
        with open(path) as f:
            original = f.read()
        all_servers = os.path.join(self.state_dir, "sing-box-all.json")
        self.assertEqual(self.vorn("creds", "--all").returncode, 0)
        calls = len(self.fake.calls())
        out_dir = os.path.join(self.home, "out")

        r = self.vorn("creds", ident, "--fingerprint", "safari", "--out-dir", out_dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, f"rewrote {all_servers} (1 server)\n")
        self.assertTrue(all("&fp=safari&" in link for link in vless_links(r.stdout)))
        self.assertIn("  Fingerprint ........ safari\n", r.stdout)
        self.assertEqual(self.files(ident, out_dir)[1], "safari")
        # The file for every server follows.
        with open(all_servers) as f:
            self.assertIn('"fingerprint": "safari"', f.read())
        changed = self.only_record()
        self.assertEqual(changed["fingerprint"], "safari")
        self.assertEqual(changed["secrets"], record["secrets"])
        self.assertEqual({k: v for k, v in changed.items() if k != "fingerprint"}, record)
        # Later commands keep the choice.
        self.assertIn("&fp=safari&", self.vorn("creds", ident).stdout)

        # Back to the default: the record is byte for byte what the launch wrote.
        r = self.vorn("creds", ident, "--fingerprint", "chrome", "--write")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(path) as f:
            self.assertEqual(f.read(), original)
        self.assertEqual(self.files(ident)[1], "chrome")
        self.assertEqual(len(self.fake.calls()), calls)


if __name__ == "__main__":
    unittest.main()
