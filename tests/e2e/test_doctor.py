"""`vorn doctor`: the set-up checklist against the fake cloud, healthy and
with each failure on its own, changing nothing in any case."""
import json
import os
import re
import subprocess

from launchcase import LaunchCase
from vornrun import VORN, environment

SERVER = {"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"}
CHECKS = ["credentials", "clock", "region", "network", "image", "permissions", "cloudfront",
          "quota", "local state"]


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
            read = call["operation"].startswith(("Describe", "Get", "List"))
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
        self.assertIn("0 vCPUs in use in ap-northeast-2 (0 by vorn's servers), 2 for a new "
                      "c7g.large, quota 32 (L-1216C47A)", checks["quota"][0])
#The other services' reads are made, once each, as small as they come.
        self.assertNotIn("not checkable: only", " ".join(checks["permissions"]))
        for operation in ["GetParameter", "GetProducts", "GetMetricStatistics",
                          "DescribeVolumes", "DescribeRegions"]:
            self.assertTrue(self.fake.calls(operation=operation, dry_runs=True), operation)
        [products] = self.fake.calls(operation="GetProducts")
        self.assertIn({"Type": "TERM_MATCH", "Field": "instanceType", "Value": "c7g.large"},
                      products["params"]["Filters"])
        self.assertIn("ec2:TerminateInstances (down): vorn has no instance in ap-northeast-2 to "
                      "try it on", checks["permissions"])
#Each kind of action is tried as vorn sends it : dry, tagged, on the default network.
        [run] = self.fake.calls(operation="RunInstances", dry_runs=True)
        self.assertTrue(run["params"]["DryRun"])
        self.assertIn({"Key": "ManagedBy", "Value": "vorn"},
                      run["params"]["TagSpecifications"][0]["Tags"])

    def test_a_read_an_earlier_check_made_is_not_made_again(self):
        status, checks, _ = self.doctor()
        self.assertEqual(status, 0, checks)
        for operation in ["GetParameter", "ListDistributions"]:
            self.assertEqual(len(self.fake.calls(operation=operation)), 1, operation)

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
        self.assertIn("2 vCPUs in use in ap-northeast-2 (2 by vorn's servers)",
                      checks["quota"][0])
        [terminate] = self.fake.calls(operation="TerminateInstances", dry_runs=True)
        self.assertTrue(terminate["params"]["DryRun"])

    def test_each_failure_says_what_to_do(self):
        key, secret = self.fake.credentials()
        no_keys = {"AWS_ACCESS_KEY_ID": None, "AWS_SECRET_ACCESS_KEY": None}
#(case, fake settings, environment, arguments, the failing check, its summary, its fix)
        cases = [
            ("no credentials", {}, no_keys, [], "credentials",
             "none found: no AWS credentials found", "create an access key in the IAM console"),
            ("wrong secret", {}, {"AWS_SECRET_ACCESS_KEY": secret + "x"}, [], "credentials",
             "does not match its key ID", "enter the secret that belongs to this access key"),
            ("unknown key", {}, {"AWS_ACCESS_KEY_ID": "AKIAUNKNOWN000000001"}, [], "credentials",
             "AWS does not know the access key", "create an access key in the IAM console"),
#A second or two of the skew goes to the answer's way back under load.
            ("skewed clock", {"clock_skew_seconds": 16 * 60}, {}, [], "clock",
             re.compile(r"(15m5\ds|16m0s) behind AWS's clock"), "set this computer's clock right"),
            ("disabled region", {"opt_in_required_regions": ["eu-west-1"]}, {},
             ["--region", "eu-west-1"], "region", "eu-west-1 is not enabled for this account",
             "aws account enable-region --region-name eu-west-1"),
            ("no default VPC", {"delete": "vpc"}, {}, [], "network",
             "no default VPC in this region", "aws ec2 create-default-vpc --region ap-northeast-2"),
#The permissions check names the refused read too.
            ("denied image look-up", {"deny": ["GetParameter"]}, {}, [], ("image", "permissions"),
             "could not look up Ubuntu 24.04 arm64: AccessDeniedException",
             "allow ssm:GetParameter"),
#Tried with vorn's own group, as up would launch it.
            ("denied action", {"deny": ["RunInstances"], "group": SERVER}, {}, [], "permissions",
             "refused: ec2:RunInstances (up)", "`vorn policy` prints the policy vorn needs"),
            ("denied tag condition",
             {"deny": [{"action": "CreateKeyPair", "unless": {"aws:RequestTag/Owner": "me"}}]},
             {}, [], "permissions", "refused: ec2:CreateKeyPair (up)", "grant the refused"),
            ("full quota", {"service_quotas": {"ec2": {"L-1216C47A": 3}}, "seed": SERVER}, {}, [],
             "quota", "2 vCPUs in use in ap-northeast-2 (2 by vorn's servers), 2 for a new "
             "c7g.large, quota 3", "request a higher quota L-1216C47A"),
            ("STS unreachable", {"faults": ["GetCallerIdentity"]}, {"AWS_MAX_ATTEMPTS": "1"}, [],
             "credentials", "could not ask AWS whom the credentials from environment variables "
             "belong to: InternalError", "check the network connection"),
        ]
        for name, settings, env, args, failing, summary, fix in cases:
            with self.subTest(name):
                self.arrange(dict(settings))
                status, checks, err = self.doctor(*args, env=env)
                failing = failing if isinstance(failing, tuple) else (failing,)
                self.assertEqual((status, err),
                                 (1, f"error: {len(failing)} of 9 checks failed\n"), checks)
                failed = [n for n, lines in checks.items() if lines[0].startswith("FAILED")]
                self.assertEqual(failed, list(failing))
                check = failing[0]
                lines = checks[check]
                self.assertRegex(lines[0], summary if isinstance(summary, re.Pattern)
                                 else re.escape(summary))
                self.assertTrue(lines[-1].startswith("fix: ") and fix in lines[-1], lines)

    def arrange(self, settings):
        """A fresh fake with `settings`, and the extras the cases name."""
        self.fake.reset()
        deny, seed, group, delete, faults = (
            settings.pop(k, None) for k in ("deny", "seed", "group", "delete", "faults"))
        if settings:
            self.fake.configure(**settings)
        if deny:
            self.deny(*deny)
        if seed:
            self.fake.seed("instance", tags=seed, instance_type="c7g.large")
        if group:
            self.fake.seed("security_group", name="vorn-abcd0001", tags=group)
        for operation in faults or []:
            self.fake.fault(operation, code="InternalError", status=500, times=None,
                            message="We encountered an internal error. Please try again.")
        if delete == "vpc":
            self.fake.delete("vpc", next(v["id"] for v in self.world()["vpcs"] if v["is_default"]))

    def test_a_check_that_could_not_run_is_no_all_clear(self):
#(case, faults{operation : code }, denied operations, the warning check, its summary)
        cases = [
            ("dry run answered 500", {"RunInstances": "InternalError"}, [], "permissions",
             "no answer for ec2:RunInstances (up); "),
            ("read throttled throughout", {"GetProducts": "ThrottlingException"}, [],
             "permissions", "no answer for pricing:GetProducts (up, cost, status); "),
            ("region read refused", {}, ["DescribeRegions"], "region",
             "could not ask EC2 about ap-northeast-2: UnauthorizedOperation"),
        ]
        for name, faults, denied, check, summary in cases:
            with self.subTest(name):
                self.fake.reset()
                for operation, code in faults.items():
                    self.fake.fault(operation, code=code, status=500, times=None,
                                    dry_runs=True)
                if denied:
                    self.deny(*denied)
                r = self.run_doctor(env={"AWS_MAX_ATTEMPTS": "2"})
                self.assertNotIn("no check failed", r.stdout + r.stderr)
                _, checks, _ = self.doctor(env={"AWS_MAX_ATTEMPTS": "2"})
                self.assertTrue(checks[check][0].startswith("warning "), checks[check])
                self.assertIn(summary, checks[check][0])
                if denied:
#The checks after it still ran, and the refusal is named.
                    self.assertEqual((r.returncode, r.stderr), (1, "error: 1 of 9 checks failed, "
                                                                   "1 warning\n"))
                    self.assertIn("refused: ec2:DescribeRegions (list, cost)",
                                  checks["permissions"][0])
                    self.assertTrue(checks["quota"][0].startswith("ok "), checks["quota"])
                else:
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    self.assertTrue(r.stdout.endswith(
                        "\n1 of 9 checks could not finish: see its line\n"), r.stdout)

    def test_everything_refused_names_every_refused_action(self):
        self.deny("*")
        status, checks, _ = self.doctor()
        self.assertEqual(status, 1)
        self.assertTrue(checks["credentials"][0].startswith("ok "), checks["credentials"])
        summary = checks["permissions"][0]
        for action in ["ec2:CreateKeyPair", "ec2:DescribeImages", "ec2:DescribeInstances",
                       "ec2:DescribeKeyPairs", "ec2:DescribeSecurityGroups", "ec2:DescribeSubnets",
                       "ec2:DescribeVpcs", "ec2:DescribeRegions", "ec2:DescribeVolumes",
                       "ec2:DescribeAvailabilityZones", "ssm:GetParameter", "pricing:GetProducts",
                       "cloudwatch:GetMetricStatistics"]:
            self.assertIn(action + " (", summary)
        self.assertIn("; 0 allowed, ", summary)

    def test_the_quota_counts_every_running_instance_of_its_family(self):
        self.fake.configure(service_quotas={"ec2": {"L-1216C47A": 9}})
        self.fake.seed("instance", tags=SERVER, instance_type="c7g.large")    # 2, vorn's
        self.fake.seed("instance", instance_type="m5.xlarge")                 # 4, someone's
        self.fake.seed("instance", instance_type="t3.micro", state="pending")  # 2
        self.fake.seed("instance", instance_type="m5.xlarge", state="stopped")  # not counted
        self.fake.seed("instance", instance_type="g5.xlarge")  # another quota
        status, checks, _ = self.doctor()
        self.assertEqual(status, 1)
        self.assertIn("8 vCPUs in use in ap-northeast-2 (2 by vorn's servers), 2 for a new "
                      "c7g.large, quota 9 (L-1216C47A)", checks["quota"][0])
        self.assertTrue(checks["quota"][0].startswith("FAILED "))

    def test_where_the_credentials_come_from_is_worded_for_each_source(self):
        key, secret = self.fake.credentials()
        config = os.path.join(self.home, "aws-config")
        with open(config, "w") as f:
            f.write(f"[profile work]\naws_access_key_id = {key}\n"
                    f"aws_secret_access_key = {secret}\n")
        self.fake.fault("GetCallerIdentity", code="InternalError", status=500, times=None,
                        message="We encountered an internal error. Please try again.")
        _, checks, _ = self.doctor("--profile", "work", env={
            "AWS_CONFIG_FILE": config, "AWS_ACCESS_KEY_ID": None, "AWS_SECRET_ACCESS_KEY": None,
            "AWS_MAX_ATTEMPTS": "1"})
        self.assertIn('could not ask AWS whom the credentials from profile "work" (access keys) '
                      'belong to: InternalError', checks["credentials"][0])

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

    def test_an_unwritable_state_directory_fails(self):
#Root writes anywhere : the check then runs as nobody, in nobody's home.
        nobody = os.geteuid() == 0
        os.makedirs(self.state_dir, mode=0o500)
        self.addCleanup(os.chmod, self.state_dir, 0o700)
        if nobody:
            os.chown(self.home, 65534, 65534)
            os.chown(self.state_dir, 65534, 65534)
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if nobody else []
#No credentials : the cloud checks are skipped, the local one runs.
        r = subprocess.run([*prefix, VORN, "doctor"], env=environment({}, self.home),
                           capture_output=True, text=True, timeout=60)
        [line] = [l for l in r.stdout.splitlines() if l[8:].startswith("local state")]
        self.assertEqual(line, f"FAILED  local state  {self.state_dir} is not writable "
                               "(Permission denied): up cannot save a server's keys there", r.stdout)
        self.assertIn(f"fix: chmod 700 {self.state_dir}", r.stdout)

    def test_json(self):
        self.deny("CreateKeyPair")
        r = self.run_doctor("--json")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, "error: 1 of 9 checks failed\n")
        document = json.loads(r.stdout)
        self.assertEqual([c["name"] for c in document], CHECKS)
        permissions = document[5]
        self.assertEqual((permissions["status"], permissions["fix"][:22]),
                         ("failed", "grant the refused acti"))
        self.assertEqual(document[0]["fix"], None)
        self.assertEqual(document[0]["notes"], [])
