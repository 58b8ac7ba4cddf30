"""`vorn list` as a user runs it: the real binary against the fake cloud."""
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

from vornrun import LOST_OUTPUT, run, run_reader_gone, run_redirected, start

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../fakecloud"))
from fakecloud import start_fake  # noqa: E402

HEADER = ["DEPLOYMENT", "INSTANCE", "TYPE", "STATE", "PUBLIC IP", "LAUNCHED", "CREDS"]


def table(rows):
    """Columns padded to their widest cell plus two; the last one unpadded."""
    widths = [max(len(row[i]) for row in rows) + 2 for i in range(len(rows[0]) - 1)]
    return "".join("".join(c.ljust(w) for c, w in zip(row, widths)) + row[-1] + "\n"
                   for row in rows)


def write(path, text, mode=0o600):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


class ListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fake = start_fake()

    @classmethod
    def tearDownClass(cls):
        cls.fake.stop()

    def setUp(self):
        self.fake.reset()
        self.home = tempfile.mkdtemp(prefix="vorn-home-")

    def env(self, **extra):
        return {**self.fake.env(), "TZ": "UTC", **extra}

    def seed(self, tags, region=None, **fields):
        return self.fake.seed("instance", region=region, tags=tags, **fields)["id"]


class Listing(ListTest):
    def seed_world(self):
        a = self.seed({"Name": "vorn-aaaa0001", "ManagedBy": "vorn",
                       "VornDeploymentId": "aaaa0001"},
                      instance_type="c7g.large", public_ip="203.0.113.10",
                      launch_time="2026-03-01T09:05:07+00:00")
        b = self.seed({"ManagedBy": "quillbox", "QuillboxDeploymentId": "bbbb0002"},
                      state="stopped", launch_time="2026-02-28T23:59:00+00:00")
        c = self.seed({"ManagedBy": "vorn"}, state="stopping", instance_type="t4g.small",
                      launch_time="2026-03-02T00:00:59+00:00")
        # None of these is ours to show.
        self.seed({"ManagedBy": "Vorn", "VornDeploymentId": "cccc0003"})
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "dddd0004"}, state="terminated")
        self.seed({"Name": "someone-else"})
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "eeee0005"}, region="us-east-1")
        return a, b, c

    def test_table_of_managed_instances(self):
        a, b, c = self.seed_world()
        write(f"{self.home}/.vorn/aaaa0001.json", json.dumps({"id": "aaaa0001"}))
        # A client configuration reads as a record without an ID; it holds
        # no credentials for the untagged instance.
        write(f"{self.home}/.vorn/sing-box-aaaa0001.json", json.dumps({"outbounds": []}))
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertEqual(r.stdout, table([
            HEADER,
            ["aaaa0001", a, "c7g.large", "running", "203.0.113.10", "2026-03-01 09:05", "local"],
            ["bbbb0002", b, "t3.micro", "stopped", "-", "2026-02-28 23:59", "missing"],
            ["-", c, "t4g.small", "stopping", "-", "2026-03-02 00:00", "missing"],
        ]))
        [call] = self.fake.calls(operation="DescribeInstances")
        self.assertEqual(call["params"], {"Filters": [
            {"Name": "tag:ManagedBy", "Values": ["vorn", "quillbox"]},
            {"Name": "instance-state-name",
             "Values": ["pending", "running", "stopping", "stopped", "shutting-down"]}]})

    def test_launch_times_are_local(self):
        self.seed_world()
        r = run("list", env=self.env(TZ="Asia/Seoul"), home=self.home)
        self.assertEqual(re.findall(r"\d{4}-\d\d-\d\d \d\d:\d\d", r.stdout),
                         ["2026-03-01 18:05", "2026-03-01 08:59", "2026-03-02 09:00"])

    def test_region_flag_and_unreadable_records(self):
        self.seed_world()
        write(f"{self.home}/.vorn/broken.json", "{not json")
        r = run("list", "--region", "us-east-1", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 2)
        self.assertIn("eeee0005", r.stdout)
        self.assertTrue(r.stderr.startswith("warning: skipping broken.json: "), r.stderr)

    def test_empty_region(self):
        self.seed({"ManagedBy": "vorn"}, region="us-east-1")
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, "no vorn instances in ap-northeast-2\n", ""))
        # The local records are not even looked at.
        self.assertFalse(os.path.exists(f"{self.home}/.vorn"))


    def test_a_stray_operand_is_a_usage_error(self):
        for args in (["extra"], ["--region", "us-east-1", "extra", "--json"]):
            with self.subTest(args=args):
                r = run("list", *args, env=self.env(), home=self.home)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, "", "error: usage: vorn list [flags]\n"))
        self.assertEqual(self.fake.calls(), [])


class ServersElsewhere(ListTest):
    """Local records say where the servers a one-region command misses are."""

    def records(self, regions):
        for i, region in enumerate(regions):
            id_ = f"abcd000{i}"
            write(f"{self.home}/.vorn/{id_}.json", json.dumps({"id": id_, "region": region}))

    def test_one_line_for_the_records_of_other_regions(self):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "abcd0000"})
        several = ("3 servers with a local record are in other regions (eu-west-1: 2, "
                   "us-east-1: 1): add --region <region> to reach them, or see every region "
                   "with 'vorn list --all-regions'\n")
        one = ("1 server with a local record is in another region (eu-west-1: 1): add "
               "--region eu-west-1 to reach it, or see every region with "
               "'vorn list --all-regions'\n")
        cases = [
            (["ap-northeast-2", "eu-west-1", "us-east-1", "eu-west-1"], ["list"], several),
            (["ap-northeast-2", "eu-west-1"], ["list"], one),
            (["ap-northeast-2", "eu-west-1"], ["list", "--json"], one),
            # An empty region, the state directory read only for this line.
            (["ap-northeast-2", "eu-west-1"], ["list", "--region", "us-east-1"],
             "2 servers with a local record are in other regions (ap-northeast-2: 1, "
             "eu-west-1: 1): add --region <region> to reach them, or see every region with "
             "'vorn list --all-regions'\n"),
            (["ap-northeast-2", "eu-west-1"], ["down", "--all"],
             "1 server with a local record is in another region (eu-west-1: 1): add "
             "--region eu-west-1 to reach it, or see every region with "
             "'vorn list --all-regions'\nerror: pass --yes to confirm without a terminal\n"),
            (["ap-northeast-2", "ap-northeast-2"], ["list"], ""),
            (["ap-northeast-2", "eu-west-1"], ["list", "--all-regions"], ""),
        ]
        for regions, args, line in cases:
            with self.subTest(regions=regions, args=args):
                shutil.rmtree(f"{self.home}/.vorn", ignore_errors=True)
                self.records(regions)
                self.fake.admin("POST", "calls/clear", {})
                r = run(*args, env=self.env(), home=self.home)
                self.assertEqual(r.stderr, line)
                if "--all-regions" not in args:
                    self.assertEqual({c["region"] for c in self.fake.calls()},
                                     {args[2] if "--region" in args else "ap-northeast-2"})


class Json(ListTest):
    def server(self, instance, **fields):
        return {"region": "ap-northeast-2", "deployment_id": None, "instance_id": instance,
                "instance_type": "t3.micro", "state": "running", "public_ip": None,
                "launched_at": "2026-03-01T09:05:07Z", "expires_at": None,
                "credentials_local": False, **fields}

    def document(self, **fields):
        return json.dumps({"regions": ["ap-northeast-2"], "servers": [], "leftovers": [],
                           "failed_regions": [], "failed_leftover_regions": [], **fields},
                          indent=2) + "\n"

    def test_rows_leftovers_and_held_credentials(self):
        launched = "2026-03-01T09:05:07+00:00"
        a = self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001",
                       "vorn:expires-at": "2026-03-01T18:05:07+09:00"},
                      instance_type="c7g.large", public_ip="203.0.113.10",
                      launch_time=launched)
        b = self.seed({"ManagedBy": "vorn", "vorn:expires-at": "tomorrow"}, state="stopped",
                      launch_time=launched)
        self.fake.seed("security_group", name="vorn-cccc0003",
                       tags={"ManagedBy": "vorn", "VornDeploymentId": "cccc0003"})
        write(f"{self.home}/.vorn/aaaa0001.json",
              json.dumps({"id": "aaaa0001", "region": "ap-northeast-2"}))
        r = run("list", "--json", env=self.env(TZ="Asia/Seoul"), home=self.home)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, self.document(
            servers=[
                self.server(a, deployment_id="aaaa0001", instance_type="c7g.large",
                            public_ip="203.0.113.10", expires_at="2026-03-01T09:05:07Z",
                            credentials_local=True),
                self.server(b, state="stopped"),
            ],
            leftovers=[{"region": "ap-northeast-2", "deployment_id": "cccc0003"}]))

    def test_nothing_listed_and_leftovers_not_looked_for(self):
        self.fake.fault("DescribeKeyPairs", code="UnauthorizedOperation", message="no keys",
                        status=403, times=None)
        r = run("list", "--json", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        [failure] = json.loads(r.stdout)["failed_leftover_regions"]
        self.assertEqual(failure["region"], "ap-northeast-2")
        self.assertTrue(failure["error"].startswith("describe key pairs: "), failure)
        self.assertTrue(failure["error"].endswith("UnauthorizedOperation: no keys"), failure)
        self.assertEqual(r.stdout, self.document(failed_leftover_regions=[failure]))
        self.assertEqual(r.stderr, f"warning: looking for leftovers failed: {failure['error']}\n")


class HostileRecords(ListTest):
    def test_records_that_are_not_small_regular_files_are_skipped(self):
        # Each once hung vorn or ended it with std::bad_alloc.
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        write(f"{self.home}/.vorn/aaaa0001.json", json.dumps({"id": "aaaa0001"}))
        state = f"{self.home}/.vorn"
        os.symlink("/dev/zero", f"{state}/zero.json")
        os.mkfifo(f"{state}/fifo.json")
        write(f"{state}/huge.json", "[" + " " * (1 << 20) + "]")
        r = run("list", env=self.env(), home=self.home, timeout=20)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("local", r.stdout)
        self.assertEqual(r.stderr.splitlines(), [
            f"warning: skipping fifo.json: read {state}/fifo.json: "
            f"{state}/fifo.json is not a regular file",
            f"warning: skipping huge.json: read {state}/huge.json: "
            f"{state}/huge.json is larger than 1 MiB",
            f"warning: skipping zero.json: read {state}/zero.json: "
            f"{state}/zero.json is not a regular file",
        ])


    def test_a_state_directory_of_another_user_is_left_alone(self):
        # ~/.vorn leading to a shared directory once had its mode set to 0700.
        if os.geteuid() != 0:
            self.skipTest("needs root to give a directory to another user")
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        shared = tempfile.mkdtemp(prefix="vorn-shared-")
        os.chmod(shared, 0o1777)
        os.chown(shared, 65534, 65534)
        write(f"{shared}/aaaa0001.json", json.dumps({"id": "aaaa0001"}))
        os.symlink(shared, f"{self.home}/.vorn")
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("missing", r.stdout)
        self.assertEqual(os.stat(shared).st_mode & 0o7777, 0o1777)


class LostOutput(ListTest):
    def test_full_or_closed_standard_output(self):
        for redirect, reason in LOST_OUTPUT:
            with self.subTest(redirect=redirect):
                r = run_redirected(redirect, "list", env=self.env(), home=self.home)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, f"error: write /dev/stdout: {reason}\n"))

    def test_a_reader_that_has_gone(self):
        # As `vorn list | head -1`: the status SIGPIPE would give, and no word.
        for seeded in (False, True):
            with self.subTest(table=seeded):
                if seeded:
                    self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
                r = run_reader_gone("list", env=self.env(), home=self.home)
                self.assertEqual((r.returncode, r.stderr), (141, ""))


class Credentials(ListTest):
    def files(self, config, credentials=""):
        write(f"{self.home}/aws/config", config)
        write(f"{self.home}/aws/credentials", credentials)
        return {"AWS_CONFIG_FILE": f"{self.home}/aws/config",
                "AWS_SHARED_CREDENTIALS_FILE": f"{self.home}/aws/credentials",
                "AWS_ENDPOINT_URL": self.fake.url, "TZ": "UTC"}

    def listed(self, *args, env):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        r = run("list", *args, env=env, home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("aaaa0001", r.stdout)
        # Every call names vorn, so users can find them in their audit log.
        for call in self.fake.calls():
            self.assertRegex(call["user_agent"], r"^vorn/\d+\.\d+\.\d+$", call["operation"])
        return [c["access_key"] for c in self.fake.calls(operation="DescribeInstances")]

    def test_environment_keys(self):
        self.assertEqual(self.listed(env=self.env()), ["AKIAFAKECLOUD0000001"])

    def test_profile_from_the_shared_files(self):
        key, secret = self.fake.credentials()
        env = self.files("[profile work]\nregion = eu-west-1\n",
                         f"[work]\naws_access_key_id = {key}\naws_secret_access_key = {secret}\n")
        # A named profile wins over keys in the environment.
        env.update(AWS_ACCESS_KEY_ID="AKIAWRONG0000000000", AWS_SECRET_ACCESS_KEY="wrong")
        self.assertEqual(self.listed("--profile", "work", env=env), [key])

    def test_credential_process(self):
        key, secret = self.fake.credentials()
        script = f"{self.home}/creds.sh"
        write(script, "#!/bin/sh\necho '" + json.dumps(
            {"Version": 1, "AccessKeyId": key, "SecretAccessKey": secret}) + "'\n", 0o700)
        env = self.files(f"[profile proc]\ncredential_process = {script}\n")
        env["AWS_PROFILE"] = "proc"
        self.assertEqual(self.listed(env=env), [key])

    def test_role_assumed_through_sts(self):
        env = self.files("[profile role]\nrole_arn = arn:aws:iam::123456789012:role/deployer\n"
                         "credential_source = Environment\n")
        env.update(AWS_ACCESS_KEY_ID=self.fake.credentials()[0],
                   AWS_SECRET_ACCESS_KEY=self.fake.credentials()[1], AWS_REGION="ap-northeast-2")
        [key] = self.listed("--profile", "role", env=env)
        self.assertNotEqual(key, self.fake.credentials()[0])
        self.assertEqual(len(self.fake.calls(operation="AssumeRole")), 1)

    def test_failures(self):
        cases = [
            (["--profile", "nope"], self.files(""),
             "error: load AWS config: failed to get shared config profile, nope\n"),
            # Once read without end until std::bad_alloc.
            ([], {**self.env(), "AWS_CONFIG_FILE": "/dev/zero"},
             "error: load AWS config: /dev/zero is not a regular file\n"),
            ([], self.env(AWS_ACCESS_KEY_ID="AKIAWRONG0000000000"),
             "error: describe instances: operation error EC2: DescribeInstances, "
             "https response error StatusCode: 401"),
        ]
        for args, env, message in cases:
            with self.subTest(args=args):
                r = run("list", *args, env=env, home=self.home)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "")
                self.assertTrue(r.stderr.startswith(message), r.stderr)


class Resilience(ListTest):
    def test_throttling_is_retried(self):
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        self.fake.fault("DescribeInstances", code="RequestLimitExceeded", status=503)
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("aaaa0001", r.stdout)
        self.assertEqual([c["status"] for c in self.fake.calls(operation="DescribeInstances")],
                         [503, 200])

    def test_server_errors_exhaust_the_retries(self):
        self.fake.fault("DescribeInstances", code="InternalError", status=500, times=None)
        r = run("list", env=self.env(), home=self.home)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("error: describe instances: "), r.stderr)
        self.assertIn("InternalError", r.stderr)
        self.assertEqual(len(self.fake.calls(operation="DescribeInstances")), 3)

    def test_attempts_from_the_environment_or_the_profile(self):
        write(f"{self.home}/aws/config", "[default]\nmax_attempts = 2\n")
        files = {"AWS_CONFIG_FILE": f"{self.home}/aws/config"}
        self.fake.fault("DescribeInstances", code="InternalError", status=500, times=None)
        for extra, attempts in [({"AWS_MAX_ATTEMPTS": "1"}, 1), ({}, 2)]:
            with self.subTest(extra=extra):
                self.fake.admin("POST", "calls/clear", {})
                r = run("list", env=self.env(**files, **extra), home=self.home)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(len(self.fake.calls(operation="DescribeInstances")), attempts)
        r = run("list", env=self.env(AWS_MAX_ATTEMPTS="0"), home=self.home)
        self.assertEqual(r.stderr, "error: load AWS config: AWS_MAX_ATTEMPTS must be a whole "
                                   'number of at least 1, got "0"\n')

    def test_interrupt_during_a_hanging_call(self):
        self.fake.fault("DescribeInstances", action="hang")
        process = start("list", env=self.env(), home=self.home)
        try:
            deadline = time.monotonic() + 30
            while self.fake.hanging() == 0:
                self.assertLess(time.monotonic(), deadline, "the call never reached the fake")
                time.sleep(0.05)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=5)
        finally:
            process.kill()
            self.fake.release()
        self.assertEqual((process.returncode, out, err), (130, "", "\ninterrupted\n"))


if __name__ == "__main__":
    unittest.main()
