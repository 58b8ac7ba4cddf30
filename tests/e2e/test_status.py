"""`vorn status` against listeners standing in for the server, and `vorn
creds`, which need no cloud once the record exists."""
import json
import os
import shlex
import tempfile

from launchcase import LaunchCase
from standin import Server

HYSTERIA = ("  udp/443   Hysteria2        not probed "
            "(Hysteria2 does not answer unauthenticated packets)\n")
HINT = "\n  If a port is unreachable minutes after launch, read the provisioning log:\n"


class Status(LaunchCase):
    def launched(self, **changes):
        _, record = self.up("--no-key")
        record.update(changes)
        with open(f"{self.state_dir}/{record['id']}.json", "w") as f:
            json.dump(record, f)
        return record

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
                # A key pair the operator brought leaves no key file to point at.
                self.assertEqual("".join(lines[6:]), HYSTERIA + HINT)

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
        key, host = record["key_path"], f"ubuntu@{self.address}"
        r = self.vorn("status", record["id"])
        # The hint and the sheet's lines run in a shell as written.
        hint = r.stdout.splitlines()[-1]
        self.assertEqual(shlex.split(hint),
                         ["ssh", "-i", key, host, "sudo tail -50 /var/log/vorn-provision.log"])
        sheet = self.vorn("creds", record["id"]).stdout
        commands = [shlex.split(l) for l in sheet.splitlines() if l.startswith("  ssh -")]
        self.assertEqual(commands, [["ssh", "-i", key, host],
                                    ["ssh", "-D", "1080", "-N", "-C", "-p", "8443", "-i", key,
                                     host]])

    def test_flags_after_the_id(self):
        record = self.launched()
        r = self.vorn("status", record["id"], "-h")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", "Usage of status:\n"))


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
