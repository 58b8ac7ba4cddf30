"""The entry point as a user meets it: command words, usage, flags, exit statuses, signals."""
import os
import re
import subprocess
import unittest

from launchcase import LaunchCase
from vornrun import LOST_OUTPUT, VORN, environment, run, run_reader_gone, run_redirected

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

USAGE_HEAD = "vorn - launch and tear down proxy servers on EC2\n\nUSAGE\n"


class CommandWords(unittest.TestCase):
    def test_usage_and_status(self):
        cases = [([], 2), (["help"], 0), (["-h"], 0), (["--help"], 0)]
        for args, status in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, status)
                self.assertTrue(r.stderr.startswith(USAGE_HEAD))
                self.assertEqual(r.stdout, "")

    def test_usage_columns(self):
        lines = run("help").stderr.splitlines()
        for line in lines[3:8] + lines[9:21]:
            self.assertNotEqual(line[32], " ", line)  # description starts in column 33
            self.assertEqual(line[31], " ", line)
        self.assertEqual(lines[10:23], [
            "  vorn tui                      The same interface, keyboard only",
            "  vorn sni-check <domain>       Check that a site can serve as REALITY's target",
            "  vorn cdn     <id> [flags]     Create or repair a server's CloudFront route",
            "  vorn ssh     <id> [command]   Open a shell or run a command on a server",
            "  vorn doctor  [flags]          Check credentials, region, permissions and quota",
            "  vorn policy                   Print the least-privilege IAM policy vorn needs",
            "  vorn cost    [flags]          This month's hours, data out and dollars so far",
            "  vorn logs    <id> [flags]     Show a server's console and provisioning state",
            "  vorn reip    <id> [flags]     Give a server a new public IP, keeping its keys",
            "  vorn regions [flags]          Suggest the nearest region outside your country",
            "  vorn version                  Print the version and git revision",
            "  vorn completion bash|zsh|fish Print a shell completion script", ""])
        self.assertEqual(len(lines), 36)
        self.assertTrue(lines[-1].startswith("https://"))

    def test_unknown_words(self):
        for word, quoted, meant in [
                ("-help", '"-help"', "help"), ("UP", '"UP"', "up"), ("upp", '"upp"', "up"),
                ("lsit", '"lsit"', "list"), ("stauts", '"stauts"', "status"),
                ("deploy", '"deploy"', None), ("a\tb\x01", '"a\\tb\\x01"', None),
                ("é\u00a0", '"é\\u00a0"', None)]:
            hint = f"did you mean {meant}?\n" if meant else ""
            for args in ([word], ["help", word]):
                with self.subTest(args=args):
                    r = run(*args)
                    self.assertEqual(r.returncode, 2)
                    self.assertTrue(r.stderr.startswith(
                        f"unknown command {quoted}\n{hint}\n{USAGE_HEAD}"), r.stderr)

    def test_help_for_a_command_is_its_flags(self):
        for word in ("up", "ls", "down", "completion"):
            with self.subTest(word=word):
                asked = run("help", word)
                self.assertEqual((asked.returncode, asked.stdout), (0, ""))
                self.assertEqual(asked.stderr, run(word, "--help").stderr)
        for args in (["help", "help"], ["help", "--help"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).stderr, run("help").stderr)

    def test_every_alias_reaches_its_flag_set(self):
        for words, name in [(["up", "create", "launch"], "up"), (["list", "ls"], "list"),
                            (["creds", "credentials"], "creds"), (["status"], "status"),
                            (["down", "rm", "kill", "destroy"], "down"), (["gui"], "gui"),
                            (["tui"], "tui"), (["doctor"], "doctor"), (["policy"], "policy"),
                            (["logs"], "logs"), (["cost"], "cost"),
                            (["reip"], "reip"),
                            (["version", "--version"], "version"), (["completion"], "completion")]:
            for word in words:
                for help_flag in ["-h", "-help", "--help"]:
                    with self.subTest(word=word, flag=help_flag):
                        r = run(word, help_flag)
                        self.assertEqual(r.returncode, 0)
                        self.assertTrue(r.stderr.startswith(f"Usage of {name}:\n"), r.stderr)


class RegionNames(LaunchCase):
    """A name that is no region's is refused before any call, which AWS would
    answer by blaming the key."""
    REASON = "want a region name in lower case, such as eu-central-1"

    def test_every_command_with_a_region_flag(self):
        commands = [("up",), ("down", "abcd0001"), ("list",), ("cost",), ("doctor",),
                    ("logs", "abcd0001"), ("reip", "abcd0001"), ("tui",), ("gui",)]
        for command in commands:
            for name in ("eu-central", "EU-CENTRAL-1"):
                with self.subTest(command=command, name=name):
                    r = self.vorn(*command, "--region", name)
                    self.assertEqual((r.returncode, r.stdout), (2, ""))
                    self.assertTrue(r.stderr.startswith(
                        f'invalid value "{name}" for flag -region: {self.REASON}\n'
                        f"Usage of {command[0]}:\n"), r.stderr)
        self.assertEqual(self.fake.calls(), [])

    def test_a_region_from_the_environment(self):
        env = dict(self.fake.env(), AWS_REGION="eu-central")
        r = subprocess.run([VORN, "list", "--region", ""], env=environment(env, self.home),
                           capture_output=True, text=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, "", f'error: invalid AWS region "eu-central": {self.REASON}\n'))
        self.assertEqual(self.fake.calls(), [])


class Version(unittest.TestCase):
    def test_project_version_and_revision(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(vorn VERSION (\S+)", f.read()).group(1)
        revision = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--short", "HEAD"],
                                  capture_output=True, text=True).stdout.strip()
        expected = f"vorn {version} ({revision})\n" if revision else f"vorn {version}\n"
        for word in ["version", "--version"]:
            with self.subTest(word=word):
                r = run(word)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, expected, ""))


class FlagErrors(unittest.TestCase):
    def test_undefined_flag(self):
        r = run("up", "--bogus")
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("flag provided but not defined: -bogus\nUsage of up:\n"))
        # The nearest flag, written with the dashes typed.
        for args, typed, meant in [(["up", "--regoin", "eu-west-1"], "regoin", "--region"),
                                   (["down", "abcd0001", "-yse"], "yse", "-yes"),
                                   (["creds", "--al"], "al", "--all")]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith(
                    f"flag provided but not defined: -{typed}\ndid you mean {meant}?\n"
                    f"Usage of {args[0]}:\n"), r.stderr)

    def test_bad_values(self):
        cases = [
            (["up", "-volume-size", "x"], 'invalid value "x" for flag -volume-size: parse error'),
            (["up", "-volume-size=99999999999999999999"],
             'invalid value "99999999999999999999" for flag -volume-size: value out of range'),
            (["up", "-timeout", "1"], 'invalid value "1" for flag -timeout: parse error'),
            (["up", "-wait=maybe"], 'invalid boolean value "maybe" for -wait: parse error'),
            (["up", "-region"], "flag needs an argument: -region"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith(message + "\nUsage of up:\n"), r.stderr)

    def test_up_help_text(self):
        help_text = run("up", "-h").stderr
        self.assertIn("  -cpu-credits string\n    \tburstable CPU credits: standard or unlimited"
                      " (burstable families only) (default \"standard\")\n", help_text)
        self.assertIn("  -dry-run\n    \tgenerate credentials", help_text)
        self.assertIn("  -timeout duration\n    \toverall timeout for waiting (default 12m0s)\n", help_text)
        self.assertIn("  -volume-size int\n    \troot volume size in GiB (default 30)\n", help_text)
        self.assertIn("  -profile string\n    \tAWS shared-config profile\n", help_text)
        self.assertIn("  -qr\n    \talso print the share links as QR codes for a phone to scan\n",
                      help_text)
        names = [l.split()[0] for l in help_text.splitlines()[1:] if l.startswith("  -")]
        self.assertEqual(names, sorted(names))
        self.assertIn("  -ttl duration\n    \tpower the server off and terminate it after this long"
                      " (10m to 720h, or whole days such as 7d)\n", help_text)
        self.assertIn("  -hop-ports range\n    \talso forward this UDP port range", help_text)
        self.assertIn("  -max-traffic size\n    \tpower the server off once its outbound traffic",
                      help_text)
        self.assertIn("  -fingerprint name\n    \tuTLS fingerprint the REALITY clients imitate: "
                      "chrome (default)", help_text)
        self.assertIn("  -json\n    \twith --dry-run, print the launch plan as JSON instead\n",
                      help_text)
        self.assertEqual(len(names), 29)


class LostOutput(unittest.TestCase):
    def test_full_or_closed_standard_output(self):
        # A dry run whose sheet was lost once reported success.
        for redirect, reason in LOST_OUTPUT:
            with self.subTest(redirect=redirect):
                r = run_redirected(redirect, "up", "--dry-run")
                self.assertEqual((r.returncode, r.stderr),
                                 (1, f"error: write /dev/stdout: {reason}\n"))

    def test_a_reader_that_has_gone(self):
        # As `vorn up --dry-run | head -1`: the status SIGPIPE would give, and no word.
        r = run_reader_gone("up", "--dry-run")
        self.assertEqual((r.returncode, r.stderr), (141, ""))


if __name__ == "__main__":
    unittest.main()
