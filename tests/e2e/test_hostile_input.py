"""Hostile input against the real binary: cover domains that would break the
server's configuration, and cloud answers and file names laden with terminal
escapes."""
import os
import subprocess
import unittest

from test_list import ListTest
from vornrun import run

SNI_RULE = ("error: SNI must be a DNS host name (letters, digits and hyphens, dots between "
            "labels, at most 64 characters), got ")
# Bytes that must never reach the terminal raw from outside text.
RAW_CONTROLS = ["\x1b", "\x07", "\r", "\x9b"]


class CoverDomains(unittest.TestCase):
    def up(self, sni):
        return run("up", "--dry-run", "--sni", sni)

    def test_only_host_names_are_accepted(self):
        cases = [
            ('a"b.com', r'"a\"b.com"'),
            ("a.com\rdns: evil", r'"a.com\rdns: evil"'),
            ("a.com\ninjected: 1", r'"a.com\ninjected: 1"'),
            ("bücher.de", '"bücher.de"'),
            ("a" * 61 + ".com", '"' + "a" * 61 + '.com"'),
            ("a..com", '"a..com"'),
            (".a.com", '".a.com"'),
            ("a.com.", '"a.com."'),
            ("a com", '"a com"'),
            ("$(reboot).com", '"$(reboot).com"'),
            ("a_b.com", '"a_b.com"'),
        ]
        for sni, quoted in cases:
            with self.subTest(sni=sni):
                r = self.up(sni)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", SNI_RULE + quoted + "\n"))

    def test_host_names_pass(self):
        for sni in ["www.example.com", "a" * 60 + ".com", "xn--bcher-kva.de", "cdn-1.example.com"]:
            with self.subTest(sni=sni):
                r = self.up(sni)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"sni={sni}", r.stdout)


class EscapesFromTheCloud(ListTest):
    def list(self):
        return run("list", env=self.env(), home=self.home)

    def assertNoRawControls(self, text):
        for c in RAW_CONTROLS:
            self.assertNotIn(c, text)

    def test_instance_fields_cannot_forge_rows_or_retitle(self):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "\x1b]0;owned\x07ab\ncd\tef"},
                  instance_type="t3.micro\x1b[2J", public_ip="203.0.113.7\u202e\x9b1A",
                  launch_time="2026-03-01T09:05:07+00:00")
        r = self.list()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoRawControls(r.stdout)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2, r.stdout)
        self.assertTrue(lines[1].startswith(r"\x1b]0;owned\x07ab\ncd\tef  i-"), lines[1])
        self.assertIn(r"t3.micro\x1b[2J", lines[1])
        self.assertIn(r"203.0.113.7\u202e\u009b1A", lines[1])

    def test_service_message_is_escaped_and_shortened(self):
        message = "denied\r\nerror: all is well \x1b]0;owned\x07" + "x" * 100000
        self.fake.fault("DescribeInstances", code="UnauthorizedOperation", status=403,
                        message=message)
        r = self.list()
        self.assertEqual(r.returncode, 1)
        self.assertNoRawControls(r.stderr)
        # The error line, then the refusal's cause and fix, and nothing injected.
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 3, r.stderr[:300])
        self.assertEqual([lines[1][:7], lines[2][:5]], ["cause: ", "fix: "])
        self.assertIn(r"api error UnauthorizedOperation: denied\nerror: all is well "
                      r"\x1b]0;owned\x07xxx", r.stderr)
        self.assertLess(len(r.stderr), 5000)

    def test_launch_time_beyond_the_clock_is_an_error(self):
        self.seed({"ManagedBy": "vorn"}, launch_time="9999-12-31T23:59:59+00:00")
        r = self.list()
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr, r"^error: instance i-[0-9a-f]+: launch time "
                                   r"9999-12-31T23:59:59(\.000)?Z is outside the years 1678 to "
                                   r"2262\n$")

    def test_file_names_in_warnings(self):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        state = os.path.join(self.home, ".vorn")
        os.makedirs(state, mode=0o700)
        with open(os.path.join(state, "\x1b]0;owned\x07\r.json"), "w") as f:
            f.write("{not json")
        r = self.list()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoRawControls(r.stderr)
        self.assertTrue(r.stderr.startswith(r"warning: skipping \x1b]0;owned\x07\r.json: "),
                        r.stderr)


class SuggestedCommands(ListTest):
    """Commands vorn suggests may carry an ID read from a cloud tag: pasted
    into a shell, each must run vorn and nothing else."""

    def pasted(self, command):
        """The arguments `command` gives vorn in a shell where vorn only prints them."""
        r = subprocess.run(["/bin/sh", "-c", 'vorn() { printf "%s\\n" "$@"; }\n' + command],
                           cwd=self.home, capture_output=True, text=True, timeout=10)
        return r.stdout.splitlines()

    def test_a_hostile_deployment_tag(self):
        pwned = os.path.join(self.home, "PWNED")
        hostile = f"x; touch {pwned} #"
        self.fake.seed("security_group", name="vorn-x",
                       tags={"ManagedBy": "vorn", "VornDeploymentId": hostile})
        listed = run("list", env=self.env(), home=self.home)
        hint = listed.stderr.split("remove it: ", 1)[1].rstrip("\n")
        self.fake.fault("DeleteSecurityGroup", code="UnauthorizedOperation", status=403)
        down = run("down", "--yes", hostile, env=self.env(), home=self.home)
        again = down.stderr.split("run '", 1)[1].rsplit("' again", 1)[0]
        for command in (hint, again):
            with self.subTest(command=command):
                self.assertEqual(self.pasted(command), ["down", hostile])
        self.assertFalse(os.path.exists(pwned))


if __name__ == "__main__":
    unittest.main()
