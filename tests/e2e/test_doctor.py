"""`vorn doctor`: the set-up checklist against the fake cloud, healthy and
with each failure on its own, changing nothing in any case."""
import json
import os
import re
import subprocess

from launchcase import LaunchCase
from vornrun import VORN, environment

SERVER = {"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"}
CHECKS = ["credentials", "clock", "region", "network", "image", "permissions", "quota",
          "local state"]


class Doctor(LaunchCase):
    def doctor(self, *args, env=None):
        """Runs doctor; returns (status, {check: its line and the lines under it}, stderr)."""
        r = self.run_doctor(*args, env=env)
        checks, current = {}, None
        for line in r.stdout.splitlines():
            name = next((n for n in CHECKS if line[8:].startswith(n + " ")), None)
            if name and not line.startswith(" "):
                current = checks[name] = [line]
            elif line.startswith(" ") and current is not None:
                current.append(line.strip())
        self.assertEqual(list(checks), CHECKS, r.stdout)
        self.assert_nothing_changed()
        return r.returncode, checks, r.stderr

    def run_doctor(self, *args, env=None):
        """Runs doctor in this test's HOME; a None in `env` unsets the variable."""
        merged = {**self.fake.env(), **(env or {})}
        merged = {k: v for k, v in merged.items() if v is not None}
        return subprocess.run([VORN, "doctor", *args], env=environment(merged, self.home),
                              capture_output=True, text=True, timeout=60)

    def assert_nothing_changed(self):
        for call in self.fake.calls(dry_runs=True):
            if call["params"] is None:
                continue  # refused before its parameters were read: it did nothing
            read = call["operation"].startswith(("Describe", "Get"))
            self.assertTrue(read or call["params"].get("DryRun"), call)

    def deny(self, *rules):
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": list(rules)}])

    def test_a_healthy_account(self):
        status, checks, err = self.doctor()
        self.assertEqual((status, err), (0, ""))
        for name, lines in checks.items():
            self.assertTrue(lines[0].startswith("ok "), lines)
        self.assertIn("environment variables: account 123456789012, "
                      "arn:aws:iam::123456789012:user/fakecloud", checks["credentials"][0])
        self.assertIn("ap-northeast-2 is enabled (opt-in-not-required)", checks["region"][0])
        self.assertIn("0 vCPUs in use by vorn's servers, 2 for a new c7g.large, quota 32 "
                      "(L-1216C47A)", checks["quota"][0])
        self.assertIn("ec2:TerminateInstances (down): vorn has no instance in ap-northeast-2 to "
                      "try it on", checks["permissions"])
        # Each kind of action is tried as vorn sends it: dry, tagged, on the default network.
        [run] = self.fake.calls(operation="RunInstances", dry_runs=True)
        self.assertTrue(run["params"]["DryRun"])
        self.assertIn({"Key": "ManagedBy", "Value": "vorn"},
                      run["params"]["TagSpecifications"][0]["Tags"])

    def test_actions_on_existing_resources_are_tried_on_vorns_own(self):
        self.fake.seed("instance", tags=SERVER, instance_type="c7g.large")
        self.fake.seed("security_group", name="vorn-abcd0001", tags=SERVER)
        self.deny({"action": "TerminateInstances",
                   "unless": {"aws:ResourceTag/ManagedBy": "vorn"}},
                  {"action": "RunInstances", "unless": {"aws:RequestTag/ManagedBy": "vorn"}})
        status, checks, _ = self.doctor()
        self.assertEqual(status, 0, checks)
        self.assertNotIn("not checkable", " ".join(
            line for line in checks["permissions"] if "TerminateInstances" in line
            or "SecurityGroup" in line))
        self.assertIn("2 vCPUs in use by vorn's servers", checks["quota"][0])
        [terminate] = self.fake.calls(operation="TerminateInstances", dry_runs=True)
        self.assertTrue(terminate["params"]["DryRun"])

    def test_each_failure_says_what_to_do(self):
        key, secret = self.fake.credentials()
        no_keys = {"AWS_ACCESS_KEY_ID": None, "AWS_SECRET_ACCESS_KEY": None}
        # (case, fake settings, environment, arguments, the failing check, its summary, its fix)
        cases = [
            ("no credentials", {}, no_keys, [], "credentials",
             "none found: no AWS credentials found", "create an access key in the IAM console"),
            ("wrong secret", {}, {"AWS_SECRET_ACCESS_KEY": secret + "x"}, [], "credentials",
             "does not match its key ID", "enter the secret that belongs to this access key"),
            ("unknown key", {}, {"AWS_ACCESS_KEY_ID": "AKIAUNKNOWN000000001"}, [], "credentials",
             "AWS does not know the access key", "create an access key in the IAM console"),
            # A second or two of the skew goes to the answer's way back under load.
            ("skewed clock", {"clock_skew_seconds": 16 * 60}, {}, [], "clock",
             re.compile(r"(15m5\ds|16m0s) behind AWS's clock"), "set this computer's clock right"),
            ("disabled region", {"opt_in_required_regions": ["eu-west-1"]}, {},
             ["--region", "eu-west-1"], "region", "eu-west-1 is not enabled for this account",
             "aws account enable-region --region-name eu-west-1"),
            ("no default VPC", {"delete": "vpc"}, {}, [], "network",
             "no default VPC in this region", "aws ec2 create-default-vpc --region ap-northeast-2"),
            ("denied image look-up", {"deny": ["GetParameter"]}, {}, [], "image",
             "could not look up Ubuntu 24.04 arm64: AccessDeniedException",
             "allow ssm:GetParameter"),
            ("denied action", {"deny": ["RunInstances"]}, {}, [], "permissions",
             "refused: ec2:RunInstances (up)", "`vorn policy` prints the policy vorn needs"),
            ("denied tag condition",
             {"deny": [{"action": "CreateKeyPair", "unless": {"aws:RequestTag/Owner": "me"}}]},
             {}, [], "permissions", "refused: ec2:CreateKeyPair (up)", "grant the refused"),
            ("full quota", {"service_quotas": {"ec2": {"L-1216C47A": 3}}, "seed": SERVER}, {}, [],
             "quota", "2 vCPUs in use by vorn's servers, 2 for a new c7g.large, quota 3",
             "request a higher quota L-1216C47A"),
        ]
        for name, settings, env, args, check, summary, fix in cases:
            with self.subTest(name):
                self.arrange(dict(settings))
                status, checks, err = self.doctor(*args, env=env)
                self.assertEqual((status, err), (1, "error: 1 of 8 checks failed\n"), checks)
                failed = [n for n, lines in checks.items() if lines[0].startswith("FAILED")]
                self.assertEqual(failed, [check])
                lines = checks[check]
                self.assertRegex(lines[0], summary if isinstance(summary, re.Pattern)
                                 else re.escape(summary))
                self.assertTrue(lines[-1].startswith("fix: ") and fix in lines[-1], lines)

    def arrange(self, settings):
        """A fresh fake with `settings`, and the extras the cases name."""
        self.fake.reset()
        deny, seed, delete = (settings.pop(k, None) for k in ("deny", "seed", "delete"))
        if settings:
            self.fake.configure(**settings)
        if deny:
            self.deny(*deny)
        if seed:
            self.fake.seed("instance", tags=seed, instance_type="c7g.large")
        if delete == "vpc":
            self.fake.delete("vpc", next(v["id"] for v in self.world()["vpcs"] if v["is_default"]))

    def test_a_refusal_says_how_to_decode_it(self):
        self.deny("CreateSecurityGroup")
        _, checks, _ = self.doctor()
        why = [line for line in checks["permissions"] if line.startswith("why: ")]
        self.assertEqual(len(why), 1, checks["permissions"])
        self.assertTrue(why[0].startswith(
            "why: aws sts decode-authorization-message --encoded-message "), why)

    def test_checks_an_earlier_failure_makes_meaningless_are_skipped(self):
        _, checks, _ = self.doctor(env={"AWS_ACCESS_KEY_ID": None, "AWS_SECRET_ACCESS_KEY": None})
        self.assertTrue(checks["clock"][0].startswith("skipped clock        AWS gave no answer"))
        for name in ["region", "network", "image", "permissions", "quota"]:
            self.assertEqual(checks[name][0].split(None, 2)[2], "needs credentials that work")
        self.assertTrue(checks["local state"][0].startswith("ok "))
        self.arrange({"delete": "vpc"})
        _, checks, _ = self.doctor()
        self.assertIn("ec2:RunInstances (up): needs the default network and image, which the "
                      "checks above did not find", checks["permissions"])

    def test_an_unreadable_quota_is_a_warning(self):
        self.deny("GetServiceQuota")
        status, checks, _ = self.doctor()
        self.assertEqual(status, 0)
        self.assertTrue(checks["quota"][0].startswith("warning quota        could not read"))
        self.assertIn("allow servicequotas:GetServiceQuota", checks["quota"][-1])

    def test_local_state(self):
        os.makedirs(self.state_dir, mode=0o755)
        os.chmod(self.state_dir, 0o755)
        _, checks, _ = self.doctor()
        self.assertIn("has mode 0755", checks["local state"][0])
        self.assertEqual(checks["local state"][-1], f"fix: chmod 700 {self.state_dir}")
        os.chmod(self.state_dir, 0o700)
        with open(os.path.join(self.state_dir, "abcd0002.json"), "w") as f:
            f.write("{not json")
        _, checks, _ = self.doctor()
        self.assertIn("1 of its files do not load as records", checks["local state"][0])
        self.assertTrue(checks["local state"][1].startswith("warning: skipping abcd0002.json: "))
        self.assertEqual(os.stat(self.state_dir).st_mode & 0o777, 0o700)

    def test_json(self):
        self.deny("RunInstances")
        r = self.run_doctor("--json")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, "error: 1 of 8 checks failed\n")
        document = json.loads(r.stdout)
        self.assertEqual([c["name"] for c in document], CHECKS)
        permissions = document[5]
        self.assertEqual((permissions["status"], permissions["fix"][:22]),
                         ("failed", "grant the refused acti"))
        self.assertEqual(document[0]["fix"], None)
        self.assertEqual(document[0]["notes"], [])
