"""Errors a set-up explains end with one line of cause and one of what to do,
under the unchanged `error: ` line; raised through the fake cloud."""
import os
import subprocess

from launchcase import LaunchCase
from vornrun import VORN, environment

UNKNOWN_KEY = "AKIAUNKNOWNKEY000001"
OURS = {"ManagedBy": "vorn", "VornDeploymentId": "abcd0001"}
AMI_HINT = "(pass --ami to specify one directly)"


class Remedies(LaunchCase):
    def env_with(self, **changes):
        env = self.fake.env()
        env.update(changes)
        return {k: v for k, v in env.items() if v is not None}

    def run_vorn(self, args, env):
        return subprocess.run([VORN, *args], env=environment(env, self.home),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)

    def role_with_unknown_source_key(self):
        config = os.path.join(self.home, "config")
        with open(config, "w") as f:
            f.write("[profile role]\nrole_arn = arn:aws:iam::123456789012:role/deployer\n"
                    "credential_source = Environment\n")
        return self.env_with(AWS_CONFIG_FILE=config, AWS_PROFILE="role",
                             AWS_ACCESS_KEY_ID=UNKNOWN_KEY)

    def deny(self, *operations):
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": list(operations)}])

    def test_each_failure_says_what_to_do(self):
        secret = self.fake.credentials()[1]
        no_keys = self.env_with(AWS_ACCESS_KEY_ID=None, AWS_SECRET_ACCESS_KEY=None)
        unknown = self.env_with(AWS_ACCESS_KEY_ID=UNKNOWN_KEY)
        wrong_secret = self.env_with(AWS_SECRET_ACCESS_KEY=secret + "x")
        fake = self.fake
        cases = [
            # (name, set-up, args, env, cause, fix)
            ("no credentials", None, ["up"], no_keys,
             "cause: vorn found no AWS credentials to use",
             "fix: create an access key in the IAM console and run 'aws configure'"),
            ("unknown key at EC2", None, ["list"], unknown,
             "cause: AWS does not know this access key in ap-northeast-2: it is mistyped,",
             "fix: check the key with 'aws configure list' or create a new one in the IAM "
             "console; 'vorn doctor --region ap-northeast-2' tells a disabled region apart"),
            ("unknown key at SSM", None, ["up"], unknown,
             "cause: AWS does not know this access key in ap-northeast-2",
             "fix: check the key with 'aws configure list'"),
            ("unknown key at STS", None, ["list"], self.role_with_unknown_source_key(),
             "cause: AWS does not know this access key",
             "fix: check the key with 'aws configure list'"),
            ("wrong secret at EC2", None, ["list"], wrong_secret,
             "cause: AWS refused the request's signature: the secret access key does not "
             "belong to this access key ID (the clock agrees with AWS's)",
             "fix: enter the secret access key again with 'aws configure'"),
            ("wrong secret at SSM", None, ["up"], wrong_secret,
             "cause: AWS refused the request's signature: the secret access key",
             "fix: enter the secret access key again"),
            ("region not enabled", lambda: fake.configure(opt_in_required_regions=["eu-west-1"]),
             ["list", "--region", "eu-west-1"], None,
             "cause: region eu-west-1 is not enabled for this AWS account",
             "fix: enable it in the AWS console (account menu, Account, AWS Regions)"),
            ("action denied", lambda: self.deny("DescribeKeyPairs"), ["logs", "abcd0001"], None,
             "cause: these credentials are not allowed to call ec2:DescribeKeyPairs",
             "fix: attach the IAM policy 'vorn policy' prints to this user or role; "
             "'vorn doctor' lists every action still denied"),
            ("vCPU quota", lambda: fake.fault("RunInstances", code="VcpuLimitExceeded"),
             ["up"], None,
             "cause: the account's vCPU quota for this instance family in ap-northeast-2 is "
             "used up", "fix: end servers you no longer need ('vorn list --all-regions')"),
            ("no capacity", lambda: fake.fault("RunInstances", code="InsufficientInstanceCapacity",
                                               status=500, times=None),
             ["up"], None,
             "cause: EC2 has no spare capacity for this instance type in ap-northeast-2",
             "fix: choose another instance type or region, or try again later"),
            ("new account", lambda: fake.fault("RunInstances", code="PendingVerification",
                                               status=401),
             ["up"], None,
             "cause: AWS is still verifying this new account, which can take up to 4 hours",
             "fix: try again once AWS's e-mail says the account is ready"),
        ]
        for name, setup, args, env, cause, fix in cases:
            with self.subTest(name):
                self.fake.reset()
                self.fake.seed("instance", tags=OURS)
                if setup:
                    setup()
                r = self.run_vorn(args, env or self.fake.env())
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertTrue(lines[0].startswith("error: "), r.stderr)
                [at] = [i for i, line in enumerate(lines) if line.startswith("cause: ")]
                self.assertTrue(lines[at].startswith(cause), r.stderr)
                self.assertTrue(lines[at + 1].startswith(fix), r.stderr)
                self.assertNotIn(AMI_HINT, r.stderr)

    def test_credentials_come_before_the_launch(self):
        r = self.run_vorn(["up"], self.env_with(AWS_ACCESS_KEY_ID=None,
                                                AWS_SECRET_ACCESS_KEY=None))
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(r.stderr.splitlines()[0],
                         "error: get credentials: no AWS credentials found: set "
                         "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or configure a profile "
                         "in ~/.aws")
        self.assertEqual(self.fake.calls(), [])

    def test_the_image_hint_stays_for_the_image_itself(self):
        self.fake.fault("GetParameter", service="ssm", code="ParameterNotFound")
        r = self.vorn("up")
        self.assertEqual(r.returncode, 1)
        self.assertIn(AMI_HINT, r.stderr)
        self.assertNotIn("cause: ", r.stderr)
