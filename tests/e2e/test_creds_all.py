"""`vorn creds --all`: one sing-box file for every server with an address,
from the local records alone, and kept current by `up`, `reip` and `down`."""
import json
import os
import re
import shutil
import stat

from launchcase import LaunchCase
from singbox_schema import check_config
from standin import loopback_address

ALL = "sing-box-all.json"


class CredsAll(LaunchCase):
    def setUp(self):
        super().setUp()
        _, first = self.up("--no-key")
        self.fake.configure(public_ip=loopback_address())
        self.vorn("up", "--no-key", "--hop-ports", "20000-40000")
        self.first, self.second = (next(r for r in self.records() if r["id"] == first["id"]),
                                   next(r for r in self.records() if r["id"] != first["id"]))
        # A launch cut short before the instance had an address.
        self.pending = dict(self.first, id="c0ffee00", instance_id="", public_ip="")
        self.save(self.pending)

    def save(self, record):
        with open(os.path.join(self.state_dir, f"{record['id']}.json"), "w") as f:
            json.dump(record, f)

    def config(self, directory=None):
        path = os.path.join(directory or self.state_dir, ALL)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path) as f:
            config = json.load(f)
        check_config(self, config)
        return config

    def servers(self, config):
        """(tag, server) of every outbound that is no group."""
        return [(o["tag"], o["server"]) for o in config["outbounds"][2:]]

    def test_every_server_with_an_address_falls_over_to_the_others(self):
        calls = len(self.fake.calls())
        r = self.vorn("creds", "--all")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.fake.calls()), calls, "creds --all asked the cloud")
        self.assertEqual(r.stderr, "note: deployment c0ffee00 left out: no address yet\n")
        first, second = self.first, self.second
        for record in (first, second):
            self.assertIn(f"==> {record['id']}  {record['public_ip']}  (ap-northeast-2)\n", r.stdout)
        self.assertIn(f"@{second['public_ip']}:443,20000-40000?", r.stdout)
        self.assertEqual(r.stdout.count("vless://"), 4)
        # Each server's links are named after it; its own sheet keeps the fixed names.
        labels = re.findall(r"#(\S+)$", r.stdout, re.M)
        self.assertEqual(labels, [f"{record['id']}-ap-northeast-2-{kind}"
                                  for record in (second, first)
                                  for kind in ("Phone-REALITY", "Laptop-REALITY", "HY2")])
        own = self.vorn("creds", first["id"]).stdout
        self.assertEqual(re.findall(r"#(\S+)$", own, re.M),
                         ["Proxy-Phone-REALITY", "Proxy-Laptop-REALITY", "Proxy-HY2"])
        self.assertTrue(r.stdout.endswith(
            f"  sing-box-all  {self.state_dir}/{ALL}  (2 servers, each falling over to the "
            "others)\n"), r.stdout)

        config = self.config()
        tags = [f"{record['id']}-ap-northeast-2" for record in (second, first)]
        members = [f"{tags[0]}-vless-reality", f"{tags[0]}-hysteria2",
                   f"{tags[1]}-vless-reality", f"{tags[1]}-hysteria2"]
        selector, group = config["outbounds"][:2]
        self.assertEqual(selector, {"type": "selector", "tag": "proxy",
                                    "outbounds": ["auto", *members], "default": "auto"})
        self.assertEqual(group, {"type": "urltest", "tag": "auto", "outbounds": members,
                                 "url": "http://www.gstatic.com/generate_204", "interval": "30s",
                                 "tolerance": 100, "idle_timeout": "5m",
                                 "interrupt_exist_connections": True})
        self.assertEqual(self.servers(config), [
            (members[0], second["public_ip"]), (members[1], second["public_ip"]),
            (members[2], first["public_ip"]), (members[3], first["public_ip"])])
        hysteria = {o["tag"]: o for o in config["outbounds"]}
        self.assertEqual(hysteria[members[1]]["server_ports"], ["443:443", "20000:40000"])
        self.assertNotIn("server_ports", hysteria[members[3]])
        self.assertEqual(hysteria[members[2]]["uuid"], first["secrets"]["uuid_laptop"])
        self.assertEqual((config["route"]["final"], config["dns"]["servers"][0]["detour"]),
                         ("proxy", "proxy"))

        # A new address is written in, then a server that goes is left out.
        moved = loopback_address()
        self.fake.configure(public_ip=moved)
        r = self.vorn("reip", first["id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"    rewrote {self.state_dir}/{ALL} (2 servers)\n", r.stdout)
        self.assertEqual(self.servers(self.config())[2:],
                         [(members[2], moved), (members[3], moved)])
        r = self.vorn("down", second["id"], "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"    rewrote {self.state_dir}/{ALL} (1 server)\n", r.stdout)
        config = self.config()
        self.assertEqual(self.servers(config), [(members[2], moved), (members[3], moved)])
        self.assertEqual(config["outbounds"][1]["outbounds"], members[2:])
        # A launch adds its server; the last teardown removes the file.
        r = self.vorn("up", "--no-key")
        self.assertIn(f"    rewrote {self.state_dir}/{ALL} (2 servers)\n", r.stdout)
        self.assertEqual(len(self.servers(self.config())), 4)
        r = self.vorn("down", "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"    removed {self.state_dir}/{ALL} (no server left)\n", r.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.state_dir, ALL)))

    def test_out_dir_and_codes(self):
        out = os.path.join(self.home, "out", "new")
        r = self.vorn("creds", "--all", "--qr", "--out-dir", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count("QR CODES  - scan to import into a phone app"), 2)
        self.assertEqual(len(self.servers(self.config(out))), 4)
        self.assertFalse(os.path.exists(os.path.join(self.state_dir, ALL)))
        # Only the state directory's copy is kept current.
        self.assertEqual(self.vorn("down", self.second["id"], "--yes").returncode, 0)
        self.assertEqual(len(self.servers(self.config(out))), 4)

    def test_a_file_vorn_did_not_write_is_left_alone(self):
        path = os.path.join(self.state_dir, ALL)
        mine = os.path.join(self.home, "mine.json")
        own = '{"outbounds": []}\n'
        with open(mine, "w") as f:
            f.write(own)
        refusal = f"{path} is not a file vorn wrote; move it away or choose another directory"
        for kind in ("symlink", "file"):
            with self.subTest(kind=kind):
                if kind == "symlink":
                    os.symlink(mine, path)
                else:
                    shutil.copy(mine, path)
                r = self.vorn("creds", "--all")
                self.assertEqual((r.returncode, r.stderr.splitlines()[-1]), (1, f"error: {refusal}"))
                # Nor is it rewritten after a change.
                self.fake.configure(public_ip=loopback_address())
                r = self.vorn("reip", self.first["id"])
                self.assertIn(f"    warning: {refusal}\n", r.stdout)
                for p in (mine, path):
                    with open(p) as f:
                        self.assertEqual(f.read(), own)
                self.assertEqual(os.path.islink(path), kind == "symlink")
                os.remove(path)

    def test_a_hand_edited_record_is_left_out(self):
        edits = [("fingerprint", "Chrome", "want one of chrome, firefox"),
                 ("hop_ports", "1-65535", "must lie within 1024-65535"),
                 ("public_ip", "\x1b]0;owned\x07203.0.113.9", "want an IPv4 address")]
        for member, value, reason in edits:
            with self.subTest(member=member):
                edited = dict(self.first, **{member: value})
                self.save(edited)
                path = os.path.join(self.state_dir, f"{edited['id']}.json")
                r = self.vorn("creds", "--all")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn("\x1b", r.stdout + r.stderr)
                self.assertIn(f"warning: skipping {edited['id']}.json: parse {path}: {member}: "
                              f"{reason}", r.stderr)
                self.assertNotIn(f"==> {edited['id']}", r.stdout)
                tag = f"{self.second['id']}-ap-northeast-2"
                self.assertEqual(self.servers(self.config()), [
                    (f"{tag}-vless-reality", self.second["public_ip"]),
                    (f"{tag}-hysteria2", self.second["public_ip"])])
                # The record itself is refused by name; the others still serve.
                r = self.vorn("creds", edited["id"])
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stderr.startswith(f"error: parse {path}: {member}: {reason}"),
                                r.stderr)
                self.assertNotIn("\x1b", r.stderr)
                self.assertEqual(self.vorn("creds", self.second["id"]).returncode, 0)
                r = self.vorn("list")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(self.second["id"], r.stdout)
        self.save(self.first)

    def test_no_server_with_an_address(self):
        for record in (self.first, self.second):
            self.save(dict(record, public_ip=""))
        r = self.vorn("creds", "--all")
        self.assertEqual((r.returncode, r.stderr.splitlines()[-1]),
                         (1, "error: no local record has an address yet"))
        self.assertEqual(self.vorn("creds", "--all", self.first["id"]).stderr,
                         "error: usage: vorn creds --all [--qr] [--out-dir DIR]\n")
