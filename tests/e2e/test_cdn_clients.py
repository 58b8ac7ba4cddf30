"""What a device gets from a server with a CDN route: the subscription URL
and the sing-box import link first, as codes a phone scans from an 80 x 24
terminal, the CDN link with the others, and sing-box files that fall over
to it. The route's record is written as a launch with --cdn leaves it once
CloudFront has made the distribution, or has not."""
import base64
import json
import os
import re
import urllib.parse

import qrscan
from launchcase import LaunchCase
from singbox_schema import check_config

DOMAIN = "d111111abcdef8.cloudfront.net"
HEADING = "QR CODES  - scan to import into a phone app\n"
LINK = re.compile(r"^(https://|sing-box://|vless://|hysteria2://|vmess://)\S*$", re.M)


class CdnClients(LaunchCase):
    def setUp(self):
        super().setUp()
        _, record = self.up("--cdn")
        self.id, self.secrets = record["id"], record["secrets"]
        self.set_route("E2QWRUHEXAMPLE", DOMAIN)
        base = f"https://{DOMAIN}/{self.secrets['sub_path']}"
        self.subscription, self.profile = f"{base}/sub", f"{base}/sing-box.json"

    def set_route(self, distribution_id, domain):
        path = os.path.join(self.state_dir, f"{self.id}.json")
        with open(path) as f:
            record = json.load(f)
        record["cdn"] = {"distribution_id": distribution_id, "domain": domain}
        with open(path, "w") as f:
            json.dump(record, f)

    def creds(self, *args):
        r = self.vorn("creds", self.id, *args)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        return r.stdout

    def test_the_sheet_leads_with_what_follows_the_server(self):
        sheet = self.creds()
        links = [m.group(0) for m in LINK.finditer(sheet)]
        subscription, import_link, phone, laptop, hysteria2, cdn = links
        self.assertEqual(subscription, self.subscription)
        parsed = urllib.parse.urlsplit(import_link)
        self.assertEqual((parsed.scheme, parsed.netloc, parsed.fragment),
                         ("sing-box", "import-remote-profile", self.id))
        self.assertEqual(urllib.parse.parse_qs(parsed.query, strict_parsing=True),
                         {"url": [self.profile]})
        self.assertTrue(phone.startswith("vless://") and hysteria2.startswith("hysteria2://"))
        vmess = json.loads(base64.b64decode(cdn.removeprefix("vmess://"), validate=True))
        self.assertEqual({k: vmess[k] for k in ("add", "port", "id", "aid", "scy", "net", "host",
                                                "path", "tls", "sni", "ps")},
                         {"add": DOMAIN, "port": "443", "id": self.secrets["cdn_vmess_uuid"],
                          "aid": "0", "scy": "aes-128-gcm", "net": "ws", "host": DOMAIN,
                          "path": self.secrets["cdn_ws_path"], "tls": "tls", "sni": DOMAIN,
                          "ps": "Proxy-CDN"})
        self.assertIn("VMess encrypts that end to end", sheet)
        self.assertNotIn(self.secrets["cdn_origin_token"], sheet)

    def test_json_names_the_distribution_and_what_it_serves(self):
        doc = json.loads(self.creds("--json"))
        sheet_links = [m.group(0) for m in LINK.finditer(self.creds())]
        self.assertEqual(doc["distribution"], {"id": "E2QWRUHEXAMPLE", "domain": DOMAIN})
        self.assertEqual([doc["subscription_url"], doc["sing_box_import_link"]], sheet_links[:2])
        self.assertEqual(doc["sing_box_profile_url"], self.profile)
        self.assertEqual(doc["links"]["cdn"], sheet_links[-1])
        self.assertEqual(doc["vmess_cdn"]["uuid"], self.secrets["cdn_vmess_uuid"])

    def test_codes_decode_to_the_links_and_the_first_two_fit_a_terminal(self):
        output = self.creds("--qr")
        sheet, _, codes = output.partition(HEADING)
        printed = qrscan.codes(codes)
        self.assertEqual(list(printed), ["SUBSCRIPTION", "SING-BOX IMPORT LINK", "PHONE", "LAPTOP",
                                         "HYSTERIA2", "CDN"])
        for (label, block), link in zip(printed.items(), LINK.finditer(sheet)):
            with self.subTest(label=label):
                self.assertEqual(qrscan.decode(block), link.group(0))
        for label in ("SUBSCRIPTION", "SING-BOX IMPORT LINK"):
            block = printed[label]
            self.assertLessEqual((max(map(len, block)), len(block) + 1), (80, 24), label)

    def test_sing_box_files_fall_over_to_the_cdn_outbound(self):
        self.creds("--write")
        with open(os.path.join(self.state_dir, f"sing-box-{self.id}.json")) as f:
            own = json.load(f)
        r = self.vorn("creds", "--all")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(
            f"==> {self.id}  {self.address}  (ap-northeast-2)\n\n"
            f"SUBSCRIPTION URL:\n{self.subscription}\n\nSING-BOX IMPORT LINK:\n"), r.stdout)
        with open(os.path.join(self.state_dir, "sing-box-all.json")) as f:
            every = json.load(f)
        tag = f"{self.id}-ap-northeast-2-"
        for config, prefix in ((own, ""), (every, tag)):
            with self.subTest(prefix=prefix):
                check_config(self, config)
                selector, group = config["outbounds"][:2]
                members = [prefix + kind for kind in ("vless-reality", "hysteria2", "vmess-cdn")]
                self.assertEqual((selector["default"], group["outbounds"]), ("auto", members))
                vmess = config["outbounds"][4]
                self.assertEqual((vmess["server"], vmess["transport"]["path"]),
                                 (DOMAIN, self.secrets["cdn_ws_path"]))

    def test_a_route_not_made_yet_names_the_command_that_makes_it(self):
        self.set_route("", "")
        sheet = self.creds("--write")
        self.assertIn(f"Create it with:  vorn cdn {self.id}\n", sheet)
        self.assertEqual([m.group(1) for m in LINK.finditer(sheet)],
                         ["vless://", "vless://", "hysteria2://"])
        doc = json.loads(self.creds("--json"))
        self.assertFalse({"distribution", "subscription_url", "vmess_cdn"} & set(doc))
        with open(os.path.join(self.state_dir, f"sing-box-{self.id}.json")) as f:
            config = json.load(f)
        check_config(self, config)
        self.assertEqual([o["type"] for o in config["outbounds"]],
                         ["selector", "vless", "hysteria2"])
