"""`vorn up` and `vorn down` as a user runs them, against the fake cloud: the
whole life of a deployment, and what every failure or interrupt leaves."""
import os
import re
import shlex
import signal
import stat
import subprocess
import time
import unittest

from launchcase import SEPARATOR, LaunchCase
from standin import Server
from vornrun import run_reader_gone, start


class Lifecycle(LaunchCase):
    def test_up_list_creds_status_down(self):
        r, record = self.up()
        id_, instance, group = record["id"], record["instance_id"], record["security_group_id"]
        world = self.world()
        [image] = [i["id"] for i in world["images"]
                   if i["architecture"] == "arm64" and "24.04" in i["name"]]
        [subnet] = [s for s in world["subnets"] if s["id"] == world["instances"][0]["subnet_id"]]
        key_path = f"{self.state_dir}/vorn-{id_}.pem"
        sheet = self.vorn("creds", id_).stdout
        self.assertEqual(r.stdout, "\n".join([
            "==> launching in ap-northeast-2",
            f"    deployment {id_}",
            f"    image {image} (Ubuntu 24.04 arm64)",
            "    cost: about $65.96/month (instance $59.57, disk $2.74, IPv4 $3.65) + $0.13 per GB "
            "out beyond 100 GB free",
            f"    network {subnet['vpc_id']} / {subnet['id']}",
            "    credentials generated",
            f"    security group {group} (22,80,443/tcp 443/udp 8443)",
            f"    key pair vorn-{id_} -> {key_path}",
            f"    instance {instance}",
            "    waiting for the instance to start...",
            f"    public IP {self.address}",
            "",
        ]) + "\n" + sheet + "\n" + "\n".join([
            SEPARATOR,
            f"  credentials   {self.state_dir}/proxy-credentials-{id_}.txt",
            f"  sing-box      {self.state_dir}/sing-box-{id_}.json",
            SEPARATOR,
            "",
            "  Provisioning takes a few minutes after boot. Check with:",
            f"    vorn status {id_}",
            "",
            f"  Tear down with:  vorn down {id_}",
            ""]))
        self.assertEqual(r.stderr, "")
        self.assertEqual((record["public_ip"], record["key_name"], record["key_path"],
                          record["key_owned"], record["region"], record["instance_type"]),
                         (self.address, f"vorn-{id_}", key_path, True, "ap-northeast-2",
                          "c7g.large"))
        for name in (f"{id_}.json", f"vorn-{id_}.pem", f"proxy-credentials-{id_}.txt",
                     f"sing-box-{id_}.json"):
            self.assertEqual(stat.S_IMODE(os.stat(f"{self.state_dir}/{name}").st_mode), 0o600)
        # OpenSSH accepts the key file, and it is the key pair's own key.
        derived = subprocess.run(["ssh-keygen", "-y", "-f", key_path], capture_output=True,
                                 text=True)
        self.assertEqual(derived.returncode, 0, derived.stderr)
        [pair] = self.ours("key_pairs")
        self.assertEqual(derived.stdout.split()[:2], pair["public_key"].split()[:2])
        [run_call] = self.fake.calls(operation="RunInstances")
        self.assertEqual(run_call["params"]["KeyName"], f"vorn-{id_}")

        listed = self.vorn("list")
        self.assertRegex(listed.stdout.splitlines()[1], rf"^{id_}\s+{instance}\s.*\slocal$")

        creds = self.vorn("creds", id_, "--write")
        self.assertEqual(creds.stdout, sheet + (
            f"\n  credentials   {self.state_dir}/proxy-credentials-{id_}.txt"
            f"\n  sing-box      {self.state_dir}/sing-box-{id_}.json\n"))

        # A server that reports itself ready: status then only probes.
        self.fake.update("instance", instance, console_output="[   80.1] cloud-init[1203]: "
                         "vorn-provision: ready\r\n")
        server = Server(self.address)
        try:
            status = self.vorn("status", id_)
        finally:
            server.close()
        self.assertEqual(status.stdout, "".join([
            f"deployment {id_}  {self.address}  (ap-northeast-2)\n\n",
            "  tcp/22    SSH              open\n",
            "  tcp/80    nginx redirect   open\n",
            "  tcp/8443  SSH fallback     unreachable\n",
            '  tcp/443   VLESS/REALITY    open, presenting "www.example.com"\n',
            "  udp/443   Hysteria2        not probed "
            "(Hysteria2 does not answer unauthenticated packets)\n",
            "\n  If a port is unreachable minutes after launch, read the provisioning log:\n",
            f"    ssh -o UserKnownHostsFile={self.state_dir}/known_hosts/{id_} "
            f"-o StrictHostKeyChecking=yes -i {key_path} ubuntu@{self.address} "
            "'sudo tail -50 /var/log/vorn-provision.log'\n",
            # Launched a moment ago: nothing has added up to a cent yet.
            "\nthis month: 0 hours running, 0.00 GB out, $0.00 so far\n"]))

        down = self.vorn("down", "--yes", id_)
        self.assertEqual(down.returncode, 0, down.stderr)
        self.assertEqual(down.stdout, "".join([
            "The following will be TERMINATED in ap-northeast-2:\n\n",
            f"  {id_}  {instance}  c7g.large  {self.address}\n\n",
            f"    terminating {instance} ({id_})\n",
            "    instance terminated\n",
            f"    security group {group} deleted\n",
            f"    key pair vorn-{id_} deleted\n",
            "\ndone\n"]))
        self.assertEqual((self.live_instances(), self.ours("security_groups"),
                          self.ours("key_pairs"), self.records()), ([], [], [], []))
        self.assertFalse(os.path.exists(key_path))
        self.assertEqual(self.vorn("list").stdout, "no vorn instances in ap-northeast-2\n")

    def test_key_choices(self):
        self.fake.seed("key_pair", name="mine")
        cases = [(["--key-name", "mine"], "mine"), (["--no-key", "--key-name", "mine"], "")]
        for args, attached in cases:
            with self.subTest(args=args):
                self.fake.clear_faults()
                for path in self.records():
                    os.remove(f"{self.state_dir}/{path['id']}.json")
                r, record = self.up(*args)
                self.assertNotIn("    key pair ", r.stdout)
                self.assertEqual((record.get("key_name", ""), record.get("key_path", ""),
                                  record.get("key_owned", False)), (attached, "", False))
                self.assertEqual(self.fake.calls(operation="CreateKeyPair"), [])
                self.assertEqual(self.fake.calls(operation="RunInstances")[-1]["params"]
                                 .get("KeyName", ""), attached)
                down = self.vorn("down", "--yes", record["id"])
                self.assertEqual(down.returncode, 0, down.stderr)
                self.assertNotIn("    key pair ", down.stdout)
        # The operator's own key pair is never touched.
        self.assertEqual([k["name"] for k in self.world()["key_pairs"]], ["mine"])


class Waiting(LaunchCase):
    def test_wait_until_the_proxy_answers(self):
        server = Server(self.address, ports=(443,))
        try:
            r, record = self.up("--wait")
        finally:
            server.close()
        self.assertIn("    public IP %s\n==> waiting for provisioning to finish (a few minutes)\n"
                      "    proxy is answering on TCP 443\n\n" % self.address, r.stdout)
        self.assertNotIn("Provisioning takes a few minutes", r.stdout)
        self.assertTrue(r.stdout.endswith(f"{SEPARATOR}\n\n  Tear down with:  vorn down "
                                          f"{record['id']}\n"), r.stdout)

    def test_an_interrupted_wait_ends_as_interrupts_do_and_names_the_server(self):
        # Nothing listens on 443, so the wait is in its pause when interrupted.
        process = self.start_up("--wait")
        out, err = self.interrupt_once_waiting(process)
        record = self.only_record()
        self.assertEqual(process.returncode, 130, err)
        self.assertNotIn("warning", err)
        self.assertTrue(err.endswith(
            f"\ninterrupted\ndeployment {record['id']}, instance {record['instance_id']}, is "
            f"running and billed; vorn creds {record['id']} prints its credentials, vorn down "
            f"{record['id']} terminates it\n"), err)

    def test_the_commands_an_interrupt_names_run_as_printed(self):
        process = self.start_up("--wait", "--region", "eu-west-1")
        _, err = self.interrupt_once_waiting(process)
        self.assertEqual(process.returncode, 130, err)
        notice = err.splitlines()[-1]
        commands = re.findall(r"(vorn \S+ .*?) (?:prints|terminates)", notice)
        self.assertEqual([c.split()[1] for c in commands], ["creds", "down"], notice)
        for command in commands:
            with self.subTest(command=command):
                r = self.vorn(*shlex.split(command)[1:], stdin="y\n")
                self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.live_instances(), [])

    def test_the_wait_ends_at_its_timeout(self):
        # Nothing answers on 443; the 15 s pause once ran past a short timeout.
        process = self.start_up("--wait", "--timeout", "2s")
        self.read_until_waiting(process)
        started = time.monotonic()
        out, err = process.communicate(timeout=30)
        self.assertLess(time.monotonic() - started, 6)
        self.assertEqual(process.returncode, 0, err)
        self.assertTrue(err.startswith("    warning: proxy did not answer on tcp/443 within 2s\n"),
                        err)

    def start_up(self, *args):
        from vornrun import start
        return start("up", *args, env=self.fake.env(), home=self.home)

    def read_until_waiting(self, process):
        line = ""
        while "==> waiting for provisioning" not in line:
            line = process.stdout.readline()
            if not line:
                self.fail(f"vorn ended before waiting: {process.communicate()}")

    def interrupt_once_waiting(self, process):
        import signal
        self.read_until_waiting(process)
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=10)
        return out, err


class Failures(LaunchCase):
    """Before an instance exists nothing is left behind; once it exists, its
    record is on disk, whatever failed."""

    STEPS = [
        # operation, fault, instance expected
        ("GetParameter", {"code": "ParameterNotFound"}, False),
        ("DescribeVpcs", {"code": "UnauthorizedOperation", "status": 403}, False),
        ("CreateSecurityGroup", {"code": "InvalidVpcID.NotFound"}, False),
        ("AuthorizeSecurityGroupIngress", {"code": "InvalidPermission.Duplicate"}, False),
        ("CreateKeyPair", {"code": "KeyPairLimitExceeded"}, False),
        ("DescribeImages", {"code": "InvalidAMIID.NotFound"}, False),
        ("RunInstances", {"code": "InsufficientInstanceCapacity"}, False),
        ("DescribeInstances", {"code": "UnauthorizedOperation", "status": 403}, True),
    ]

    def check_left_behind(self, instance_expected):
        instances = self.live_instances()
        if not instance_expected:
            self.assertEqual((instances, self.ours("security_groups"), self.ours("key_pairs"),
                              self.records()), ([], [], [], []))
            self.assertEqual([n for n in os.listdir(self.state_dir) if n.endswith(".pem")]
                             if os.path.isdir(self.state_dir) else [], [])
            return
        [instance] = instances
        record = self.only_record()
        self.assertEqual((record["instance_id"], record.get("public_ip", "")), (instance["id"], ""))
        self.assertEqual(len(self.ours("security_groups")), 1)
        self.assertEqual(len(self.ours("key_pairs")), 1)

    def interrupt_text(self, instance_expected):
        """What an interrupt writes to stderr: the word, then the server it leaves
        running, if any."""
        if not instance_expected:
            return "\ninterrupted\n"
        record = self.only_record()
        id_ = record["id"]
        return (f"\ninterrupted\ndeployment {id_}, instance {record['instance_id']}, is running "
                f"and billed; vorn creds {id_} prints its credentials, vorn down {id_} "
                f"terminates it\n")

    def test_a_failure_at_each_step(self):
        for operation, fault, instance_expected in self.STEPS:
            with self.subTest(operation=operation):
                self.setUp()
                self.fake.fault(operation, **fault)
                r = self.vorn("up")
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertTrue(r.stderr.startswith("error: "), r.stderr)
                self.assertIn(fault["code"], r.stderr)
                self.check_left_behind(instance_expected)
                rolled_back = "rolling back security group" in r.stdout
                made_group = operation in ("CreateKeyPair", "DescribeImages", "RunInstances")
                self.assertEqual(rolled_back, made_group, r.stdout)
                if instance_expected:
                    self.assertTrue(r.stderr.splitlines()[0].endswith(
                        " (the instance is running; use list/down to manage it)"), r.stderr)

    def test_unusable_state_directory(self):
        # The key pair exists but its key cannot be stored: both go.
        with open(self.state_dir, "w"):
            pass
        r = self.vorn("up")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(f"error: create {self.state_dir}: "), r.stderr)
        self.assertIn("    rolling back security group sg-", r.stdout)
        self.assertEqual(len(self.fake.calls(operation="DeleteKeyPair")), 1)
        os.remove(self.state_dir)
        self.check_left_behind(False)

    def test_an_unusable_out_dir_launches_nothing(self):
        cases = [("/proc/nope/x", "error: --out-dir: create /proc/nope/x: mkdir /proc/nope: "),
                 ("/proc", "error: --out-dir: create a file in /proc: ")]
        for out_dir, message in cases:
            with self.subTest(out_dir=out_dir):
                r = self.vorn("up", "--out-dir", out_dir)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertTrue(r.stderr.startswith(message), r.stderr)
        self.assertEqual(self.fake.calls(), [])

    def test_files_that_fail_after_the_launch(self):
        # The directory passed the check, then became unusable while the
        # instance started: the server runs, and the operator must hear of it.
        out_dir = os.path.join(self.home, "out")
        self.fake.fault("DescribeInstances", action="hang")
        process = start("up", "--out-dir", out_dir, env=self.fake.env(), home=self.home)
        try:
            deadline = time.monotonic() + 30
            while self.fake.hanging() == 0:
                self.assertLess(time.monotonic(), deadline, "DescribeInstances never hung")
                time.sleep(0.05)
            if os.path.isdir(out_dir):
                os.rmdir(out_dir)
            open(out_dir, "w").close()
            self.fake.release()
            out, err = process.communicate(timeout=30)
        finally:
            process.kill()
        record = self.only_record()
        self.assertEqual((process.returncode, err),
                         (1, f"error: create {out_dir}: mkdir {out_dir}: not a directory\n"))
        # The sheet, without the paths of files that do not exist.
        expected = ("\n" + self.vorn("creds", record["id"]).stdout +
                    "\n  Provisioning takes a few minutes after boot. Check with:\n"
                    f"    vorn status {record['id']}\n\n"
                    f"  Tear down with:  vorn down {record['id']}\n")
        self.assertEqual(out[-len(expected):], expected)

    def test_group_that_cannot_be_rolled_back(self):
        self.fake.fault("RunInstances", code="InvalidParameterValue")
        self.fake.fault("DeleteSecurityGroup", code="UnauthorizedOperation", status=403)
        r = self.vorn("up")
        self.assertEqual(r.returncode, 1)
        self.assertIn("InvalidParameterValue", r.stderr)
        self.assertRegex(r.stdout, r"    rolling back security group (sg-\w+)\n"
                                   r"    warning: delete security group \1: .*UnauthorizedOper")

    STEPS_IN_ORDER = ["GetParameter", "DescribeSubnets", "CreateSecurityGroup",
                      "AuthorizeSecurityGroupIngress", "CreateKeyPair", "DescribeImages",
                      "RunInstances", "DescribeInstances"]

    def test_an_interrupt_at_each_step(self):
        # A closed terminal window (SIGHUP) is an interrupt like Ctrl-C.
        for sig in (signal.SIGINT, signal.SIGHUP):
            for operation in self.STEPS_IN_ORDER:
                with self.subTest(operation=operation, signal=sig.name):
                    self.setUp()
                    status, out, err = self.interrupted("up", operation=operation, sig=sig)
                    try:
                        instance_expected = operation == "DescribeInstances"
                        self.assertEqual((status, err),
                                         (130, self.interrupt_text(instance_expected)), out)
                        self.check_left_behind(instance_expected)
                    finally:
                        self.fake.release()

    def check_recoverable(self):
        """No instance without a record holding its secrets; then `down` of every
        deployment that left anything removes all of it."""
        records = {r["id"]: r for r in self.records()}
        for instance in self.live_instances():
            record = records.get(instance["tags"]["VornDeploymentId"])
            self.assertIsNotNone(record, f"instance {instance['id']} has no record")
            self.assertIn("uuid_phone", record["secrets"])
        leftovers = set(records) | {x["tags"]["VornDeploymentId"]
                                    for kind in ("security_groups", "key_pairs")
                                    for x in self.ours(kind)}
        for id_ in leftovers:
            r = self.vorn("down", "--yes", id_)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual((self.live_instances(), self.ours("security_groups"),
                          self.ours("key_pairs"), self.records()), ([], [], [], []))
        self.assertEqual([n for n in os.listdir(self.state_dir) if n.endswith(".pem")]
                         if os.path.isdir(self.state_dir) else [], [])

    def test_killed_at_each_step_after_the_cloud_acted(self):
        # kill -9, a power cut, a closed laptop: no clean-up runs at all.
        for operation in self.STEPS_IN_ORDER:
            with self.subTest(operation=operation):
                self.setUp()
                status, out, _ = self.interrupted("up", operation=operation,
                                                  action="hang_after", sig=signal.SIGKILL)
                self.fake.clear_faults()
                self.fake.release()
                self.assertEqual(status, -signal.SIGKILL, out)
                self.check_recoverable()

    def test_a_record_written_ahead_is_completed_from_the_cloud(self):
        for command in ("creds", "status", "list", "down"):
            with self.subTest(command=command):
                self.setUp()
                self.interrupted("up", operation="RunInstances", action="hang_after",
                                 sig=signal.SIGKILL)
                self.fake.clear_faults()
                self.fake.release()
                record = self.only_record()
                self.assertEqual(record.get("instance_id", ""), "")
                [instance] = self.live_instances()
                args = {"list": ["list"], "down": ["down", "--yes", "--keep-state", record["id"]]}
                r = self.vorn(*args.get(command, [command, record["id"]]))
                if command == "creds":
                    self.assertIn(f"@{self.address}:443", r.stdout)
                if command == "list":
                    self.assertRegex(r.stdout, rf"{record['id']}\s+{instance['id']}\s.*local\n")
                completed = self.only_record()
                self.assertEqual(completed["instance_id"], instance["id"])
                if command != "down":
                    self.assertEqual(completed["public_ip"], self.address)
                unchanged = lambda r: {k: v for k, v in r.items()
                                       if k not in ("instance_id", "public_ip")}
                self.assertEqual(unchanged(completed), unchanged(record))

    def test_a_lost_answer_is_retried_with_the_same_token(self):
        self.fake.fault("RunInstances", action="close_after")
        r, record = self.up()
        calls = self.fake.calls(operation="RunInstances")
        self.assertEqual([c["params"]["ClientToken"] for c in calls], [f"vorn-{record['id']}"] * 2)
        self.assertEqual([i["id"] for i in self.live_instances()], [record["instance_id"]])

    def test_a_lost_answer_and_a_failed_look_up_keep_everything(self):
        self.fake.fault("RunInstances", action="close_after", times=None)
        self.fake.fault("DescribeInstances", code="UnauthorizedOperation", status=403, times=None)
        r = self.vorn("up")
        self.assertEqual(r.returncode, 1, r.stdout)
        record = self.only_record()
        id_, group = record["id"], record["security_group_id"]
        self.assertIn(f"    warning: could not tell whether an instance of deployment {id_} was "
                      f"started\n    kept the record, key pair and security group {group} of "
                      f"deployment {id_}: an instance may exist; check with 'vorn list', remove "
                      f"everything with 'vorn down {id_}'\n", r.stdout)
        self.assertNotIn("rolling back", r.stdout)
        self.assertEqual(len(self.live_instances()), 1)
        self.assertTrue(os.path.exists(record["key_path"]))
        self.assertEqual((len(self.ours("security_groups")), len(self.ours("key_pairs"))), (1, 1))
        self.fake.clear_faults()
        self.check_recoverable()

    def test_a_second_interrupt_ends_the_rollback(self):
        self.fake.fault("DeleteSecurityGroup", action="hang")
        self.fake.fault("RunInstances", action="hang")
        process = start("up", env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(process, "RunInstances")
            process.send_signal(signal.SIGINT)
            self.wait_for_hang(process, "DeleteSecurityGroup", count=2)
            process.send_signal(signal.SIGINT)
            out, err = process.communicate(timeout=10)
        finally:
            process.kill()
        self.assertEqual((process.returncode, err), (130, "\ninterrupted\n"), out)
        record = self.only_record()
        self.assertIn(f"    kept the record, key pair and security group "
                      f"{record['security_group_id']} of deployment {record['id']}", out)
        self.assertTrue(os.path.exists(record["key_path"]))
        self.assertEqual((len(self.ours("security_groups")), len(self.ours("key_pairs"))), (1, 1))
        # The two requests stay held (and are dropped by the next reset).
        self.fake.clear_faults()
        self.check_recoverable()

    def test_answers_lost_after_the_cloud_acted(self):
        # The cloud made the resource, but the interrupt came before its answer.
        for operation in ("CreateSecurityGroup", "CreateKeyPair", "RunInstances"):
            with self.subTest(operation=operation):
                self.setUp()
                status, out, err = self.interrupted("up", operation=operation,
                                                    action="hang_after")
                self.fake.release()
                instance_expected = operation == "RunInstances"
                self.assertEqual((status, err), (130, self.interrupt_text(instance_expected)), out)
                self.check_left_behind(instance_expected)
        record = self.only_record()
        self.assertIn(f"    instance {record['instance_id']}\n", out)
        self.assertNotIn("rolling back", out)
        self.assertTrue(os.path.exists(record["key_path"]))


class WritesFailAfterTheLaunch(LaunchCase):
    """A file that cannot be written once the instance exists (a disk that
    filled up while RunInstances was under way; here a directory in the way
    of the file) still leaves the sheet and the way to tear the server down."""

    def launch_blocking(self, path_of, *args):
        self.fake.fault("RunInstances", action="hang")
        process = start("up", *args, env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(process, "RunInstances")
            id_ = self.only_record()["id"]
            blocker = path_of(id_) + ".tmp"
            os.makedirs(blocker)
            self.fake.release()
            out, err = process.communicate(timeout=60)
        finally:
            process.kill()
        os.rmdir(blocker)
        return process.returncode, out, err, id_

    def check_sheet_and_hint(self, out, id_):
        [instance] = self.live_instances()
        self.assertIn(f" PROXY ACCESS - server {self.address}\n", out)
        self.assertIn("vless://", out)
        self.assertTrue(out.endswith(f"\n  Tear down with:  vorn down {id_}\n"), out)
        return instance

    def test_a_record_that_cannot_be_saved(self):
        path_of = lambda id_: os.path.join(self.state_dir, f"{id_}.json")  # noqa: E731
        code, out, err, id_ = self.launch_blocking(path_of)
        instance = self.check_sheet_and_hint(out, id_)
        self.assertEqual(code, 1, err)
        self.assertEqual(err, f"error: instance {instance['id']} launched but saving its record "
                              f"failed: write {path_of(id_)}.tmp: remove {path_of(id_)}.tmp: "
                              "is a directory\n")
        # The record written ahead still holds the keys, and down finds the
        # instance by its tags.
        self.assertEqual(self.only_record()["id"], id_)
        r = self.vorn("down", id_, "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.live_instances(), [])

    def test_client_files_that_cannot_be_written(self):
        out_dir = os.path.join(self.home, "client")
        path_of = lambda id_: os.path.join(out_dir, f"proxy-credentials-{id_}.txt")  # noqa: E731
        code, out, err, id_ = self.launch_blocking(path_of, "--out-dir", out_dir)
        self.check_sheet_and_hint(out, id_)
        self.assertEqual(code, 1, err)
        self.assertTrue(err.startswith(f"error: write {path_of(id_)}: "), err)
        self.assertEqual(self.only_record()["public_ip"], self.address)


class ReaderGone(LaunchCase):
    def test_a_launch_and_a_teardown_still_finish(self):
        # As `vorn up | head -1`: quiet, with the status SIGPIPE would give.
        r = run_reader_gone("up", env=self.fake.env(), home=self.home)
        self.assertEqual((r.returncode, r.stderr), (141, ""))
        record = self.only_record()
        [instance] = self.live_instances()
        self.assertEqual((instance["id"], record["public_ip"]),
                         (record["instance_id"], self.address))
        self.assertTrue(os.path.exists(f"{self.state_dir}/proxy-credentials-{record['id']}.txt"))
        r = run_reader_gone("down", "--yes", record["id"], env=self.fake.env(), home=self.home)
        self.assertEqual((r.returncode, r.stderr), (141, ""))
        self.assertEqual((self.live_instances(), self.records()), ([], []))


if __name__ == "__main__":
    unittest.main()
