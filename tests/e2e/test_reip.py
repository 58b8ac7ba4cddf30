"""`vorn reip` against the fake cloud: a new address with the same keys, and
every step that fails or is interrupted finished by a second run."""
import json
import os
import signal
import time
import urllib.parse

from launchcase import LaunchCase
from standin import Server, loopback_address
from vornrun import start

FINISH = "run 'vorn reip {}' again to finish the job)"


def links(sheet):
    """The share links of a sheet, decoded."""
    return [urllib.parse.urlsplit(word) for word in sheet.split()
            if word.startswith(("vless://", "hysteria2://")) and "@" in word]


class Reip(LaunchCase):
    def setUp(self):
        super().setUp()
        self.launched, self.record = self.up()
        self.id = self.record["id"]
        self.instance = self.record["instance_id"]
        # The address EC2 hands the instance when it starts again.
        self.new_address = loopback_address()
        self.fake.configure(public_ip=self.new_address)

    def file(self, name):
        with open(os.path.join(self.state_dir, name)) as f:
            return f.read()

    def files(self):
        return (self.file(f"proxy-credentials-{self.id}.txt"),
                self.file(f"sing-box-{self.id}.json"))

    def power_calls(self):
        return [c["operation"] for c in self.fake.calls()
                if c["operation"] in ("StopInstances", "StartInstances")]

    def state(self):
        [instance] = [i for i in self.world()["instances"] if i["id"] == self.instance]
        return instance["state"], instance["public_ip"]

    def assert_finished(self):
        r = self.vorn("reip", self.id)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.state(), ("running", self.new_address))
        self.assertEqual(self.only_record()["public_ip"], self.new_address)
        self.assertTrue(all(self.new_address in text for text in self.files()))

    def test_a_new_address_with_the_same_keys(self):
        old_sheet = self.vorn("creds", self.id).stdout
        old_files = self.files()
        r = self.vorn("reip", self.id)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        creds = self.vorn("creds", self.id, "--write").stdout
        self.assertEqual(r.stdout, "\n".join([
            f"==> new address for {self.id} in ap-northeast-2",
            f"    instance {self.instance} is running",
            f"    stopping {self.instance}",
            "    waiting for the instance to stop...",
            "    instance stopped",
            f"    starting {self.instance}",
            "    waiting for the instance to start...",
            f"    new public IP {self.new_address}",
            "    client files rewritten",
            "",
        ]) + "\n" + creds)
        self.assertEqual(self.power_calls(), ["StopInstances", "StartInstances"])

        # Only the address changed: the record, both files, every link.
        self.assertEqual(self.only_record(), {**self.record, "public_ip": self.new_address})
        new_sheet = self.vorn("creds", self.id).stdout
        self.assertNotEqual(new_sheet, old_sheet)
        self.assertEqual(new_sheet, old_sheet.replace(self.address, self.new_address))
        self.assertEqual(self.files(), tuple(text.replace(self.address, self.new_address)
                                             for text in old_files))
        self.assertEqual(json.loads(self.files()[1]),
                         json.loads(old_files[1].replace(self.address, self.new_address)))
        old_links, new_links = links(old_sheet), links(new_sheet)
        self.assertEqual((len(old_links), len(new_links)), (3, 3))
        for before, after in zip(old_links, new_links):
            self.assertEqual((after.hostname, after.port), (self.new_address, 443))
            self.assertEqual((after.scheme, after.username, after.query, after.fragment),
                             (before.scheme, before.username, before.query, before.fragment))

    def test_wait_qr_and_the_region_of_the_record(self):
        # Launched at another address than the one it moves to.
        self.fake.configure(public_ip=self.address)
        other = self.vorn("up", "--region", "eu-west-1")
        self.assertEqual(other.returncode, 0, other.stderr)
        self.fake.configure(public_ip=self.new_address)
        [record] = [r for r in self.records() if r["region"] == "eu-west-1"]
        server = Server(self.new_address, ports=(443,))
        try:
            r = self.vorn("reip", "--qr", record["id"], "--wait")
        finally:
            server.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(f"==> new address for {record['id']} in eu-west-1\n"))
        self.assertIn(f"    new public IP {self.new_address}\n    client files rewritten\n"
                      "==> waiting for provisioning to finish (a few minutes)\n"
                      "    proxy is answering on TCP 443\n\n", r.stdout)
        self.assertIn(self.vorn("creds", "--qr", record["id"]).stdout, r.stdout)

    # The steps in the order they run, by the call that makes each: the
    # guard and the waits both describe the instance.
    STEPS = [
        # operation, its nth call from the start of the run, state left
        ("StopInstances", 1, "running"),
        ("DescribeInstances", 3, "stopped"),
        ("StartInstances", 1, "stopped"),
        ("DescribeInstances", 5, "running"),
    ]

    def test_a_fault_at_each_step_then_a_second_run_finishes(self):
        for operation, nth, left in self.STEPS:
            with self.subTest(operation=operation, nth=nth):
                self.setUp()
                self.fake.fault(operation, nth=nth, code="UnauthorizedOperation", status=403)
                r = self.vorn("reip", self.id)
                self.assertEqual(r.returncode, 1, r.stdout)
                # The error line ends with where the server is left; the
                # refusal's cause and fix follow it.
                self.assertTrue(r.stderr.splitlines()[0].endswith(
                    f"(the server is left {left}; " + FINISH.format(self.id)), r.stderr)
                self.assertEqual(self.only_record()["public_ip"], self.address)
                self.assert_finished()

    def test_an_interrupt_at_each_step_then_a_second_run_finishes(self):
        for operation, nth, left in self.STEPS:
            with self.subTest(operation=operation, nth=nth):
                self.setUp()
                self.fake.fault(operation, nth=nth, action="hang")
                process = start("reip", self.id, env=self.fake.env(), home=self.home)
                try:
                    self.wait_for_hang(process, operation)
                    process.send_signal(signal.SIGINT)
                    out, err = process.communicate(timeout=30)
                finally:
                    process.kill()
                self.fake.clear_faults()
                self.fake.release()
                self.assertEqual(process.returncode, 130, out + err)
                self.assertTrue(err.endswith(f"(the server is left {left}; "
                                             + FINISH.format(self.id) + "\n\ninterrupted\n"),
                                err)
                self.assertEqual(self.only_record()["public_ip"], self.address)
                self.assert_finished()

    def test_what_is_not_a_live_server_of_the_deployment_is_refused(self):
        stranger = self.fake.seed("instance", tags={}, public_ip="198.51.100.9")["id"]
        path = os.path.join(self.state_dir, f"{self.id}.json")
        with open(path, "w") as f:
            json.dump({**self.record, "instance_id": stranger}, f)
        r = self.vorn("reip", self.id)
        self.assertEqual((r.returncode, r.stderr), (
            1, f"error: instance {stranger} is not tagged ManagedBy=vorn with deployment "
               f"{self.id} in ap-northeast-2; refusing to give it a new address\n"))

        with open(path, "w") as f:
            json.dump(self.record, f)
        self.fake.update("instance", self.instance, state="terminated")
        r = self.vorn("reip", self.id)
        self.assertEqual((r.returncode, r.stderr), (
            1, f"error: instance {self.instance} of deployment {self.id} is terminated; only a "
               "live server can get a new address\n"))
        self.assertEqual(self.power_calls(), [])
        for args in ([], ["a", "b"], [""]):
            with self.subTest(args=args):
                self.assertEqual(self.vorn("reip", *args).stderr,
                                 "error: usage: vorn reip <deployment-id> [flags]\n")

    def record_path(self):
        return os.path.join(self.state_dir, f"{self.id}.json")

    def write_record(self, text):
        with open(self.record_path(), "w") as f:
            f.write(text)

    def test_the_address_left_is_the_one_the_server_has(self):
        # A copy of the record from before the server moved to 198.51.100.20.
        self.fake.update("instance", self.instance, public_ip="198.51.100.20")
        r = self.vorn("reip", self.id)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotIn("already", r.stdout)
        self.assertEqual(self.power_calls(), ["StopInstances", "StartInstances"])
        self.assertEqual(self.only_record(), {**self.record, "public_ip": self.new_address})

    def test_an_address_that_did_not_change_is_no_success(self):
        # An Elastic IP stays with the instance across the stop and start.
        self.fake.configure(public_ip=self.address)
        r = self.vorn("reip", self.id)
        self.assertEqual((r.returncode, r.stderr), (
            1, f"error: the address did not change: instance {self.instance} came back at "
               f"{self.address}, the address it had (an Elastic IP associated with it stays "
               "with it)\n"))
        self.assertNotIn("new public IP", r.stdout)
        self.assertEqual(self.power_calls(), ["StopInstances", "StartInstances"])
        self.assertEqual(self.only_record(), self.record)

    def test_a_second_run_while_one_is_under_way_is_refused(self):
        self.fake.fault("StartInstances", action="hang")
        first = start("reip", self.id, env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(first, "StartInstances")
            began = time.monotonic()
            second = self.vorn("reip", self.id)
            self.assertLess(time.monotonic() - began, 10)
            self.fake.release()
            out, err = first.communicate(timeout=60)
        finally:
            first.kill()
        self.assertEqual((second.returncode, second.stderr), (
            1, f"error: another vorn is giving deployment {self.id} a new address; let it "
               "finish first\n"))
        self.assertEqual((first.returncode, err), (0, ""))
        self.assertEqual(self.power_calls(), ["StopInstances", "StartInstances"])
        self.assertEqual(self.only_record()["public_ip"], self.new_address)
        self.assertEqual([n for n in os.listdir(self.state_dir) if "lock" in n], [])

    def test_a_fingerprint_chosen_meanwhile_stays(self):
        self.fake.fault("StartInstances", action="hang")
        process = start("reip", self.id, env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(process, "StartInstances")
            chosen = self.vorn("creds", self.id, "--fingerprint", "firefox", "--write")
            self.fake.release()
            out, err = process.communicate(timeout=60)
        finally:
            process.kill()
        self.assertEqual((chosen.returncode, process.returncode, err), (0, 0, ""))
        record = self.only_record()
        self.assertEqual((record["public_ip"], record["fingerprint"]),
                         (self.new_address, "firefox"))
        self.assertEqual({link.query.count("fp=firefox") for link in links(self.files()[0])
                          if link.scheme == "vless"}, {1})

    def test_out_dir_gets_copies_and_is_checked_before_the_stop(self):
        blocked = os.path.join(self.home, "a-file")
        open(blocked, "w").close()
        r = self.vorn("reip", self.id, "--out-dir", blocked)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(f"error: --out-dir: create {blocked}: "), r.stderr)
        self.assertEqual(self.power_calls(), [])

        out_dir = os.path.join(self.home, "out")
        r = self.vorn("reip", "--out-dir", out_dir, self.id)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = (f"proxy-credentials-{self.id}.txt", f"sing-box-{self.id}.json")
        self.assertTrue(r.stdout.endswith("".join(
            f"  credentials   {folder}/{names[0]}\n  sing-box      {folder}/{names[1]}\n"
            for folder in (self.state_dir, out_dir))), r.stdout)
        for name in names:
            with open(os.path.join(out_dir, name)) as copy:
                self.assertEqual(copy.read(), self.file(name))
        self.assertIn(self.new_address, self.files()[0])

    def test_incomplete_credentials_are_refused_before_anything_changes(self):
        for secrets, missing in (({}, "uuid_phone"),
                                 ({**self.record["secrets"], "cert_pin": ""}, "cert_pin")):
            with self.subTest(missing=missing):
                self.write_record(json.dumps({**self.record, "secrets": secrets}))
                message = (f"error: deployment {self.id} has incomplete stored credentials "
                           f"(no {missing})\n")
                for command in ("reip", "creds"):
                    r = self.vorn(command, self.id)
                    self.assertEqual((r.returncode, "vless://" in r.stdout, r.stderr),
                                     (1, False, message))
        self.assertEqual(self.power_calls(), [])

    def test_members_a_newer_version_wrote_survive(self):
        with open(self.record_path()) as f:
            text = f.read()
        newer = text.replace('\n  "sni": ', '\n  "ports": {\n    "tcp": [\n      443\n    ]\n  },'
                                            '\n  "sni": ')
        self.write_record(newer)
        self.assertEqual(self.vorn("reip", self.id).returncode, 0)
        with open(self.record_path()) as f:
            self.assertEqual(f.read(), newer.replace(self.address, self.new_address))
        # Completing a record written ahead of its address keeps them too.
        self.write_record(newer.replace(f'"public_ip": "{self.address}"', '"public_ip": ""'))
        self.assertEqual(self.vorn("creds", self.id).returncode, 0)
        with open(self.record_path()) as f:
            self.assertEqual(f.read(), newer.replace(self.address, self.new_address))

    def test_region_help_and_a_region_that_is_not_the_deployments(self):
        help_text = self.vorn("reip", "-h").stderr
        self.assertIn("  -region string\n    \tAWS region (default: the deployment's, from its "
                      "record, else ap-northeast-2)\n  -timeout", help_text)
        r = self.vorn("reip", self.id, "--region", "eu-west-1")
        self.assertEqual((r.returncode, r.stderr), (
            1, f"error: instance {self.instance} of deployment {self.id} is not in eu-west-1; "
               "its record places it in ap-northeast-2\n"))
