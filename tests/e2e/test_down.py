"""`vorn down`: targets only from the cloud's managed instances, the
confirmation, and teardowns that go on past each other's failures."""
import json
import os
import shlex
import signal
import subprocess

from launchcase import LaunchCase
from vornrun import VORN, environment, start


class Down(LaunchCase):
    def seed(self, tags, **fields):
        return self.fake.seed("instance", tags=tags, **fields)["id"]

    def terminated(self):
        return [c["params"]["InstanceIds"] for c in self.fake.calls(operation="TerminateInstances")]

    def test_what_is_not_ours_is_never_terminated(self):
        untagged = self.seed({"Name": "vorn-abcd0001", "VornDeploymentId": "abcd0001"})
        for target in (untagged, "abcd0001"):
            with self.subTest(target=target):
                r = self.vorn("down", "--yes", target)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertEqual(r.stderr, f'error: no vorn-tagged instance matches "{target}" '
                                           "in ap-northeast-2 (check 'vorn list')\n")
        self.assertEqual(self.terminated(), [])
        self.assertEqual(len(self.live_instances()), 1)

    def test_usage_needs_one_target_or_all(self):
        # An ID beside --all was ignored, and an empty one chose the untagged.
        for args in ([], ["a", "b"], ["--all", "abcd0001"], ["abcd0001", "--all", "--yes"],
                     [""], ["--yes", ""], ["--all", ""]):
            with self.subTest(args=args):
                r = self.vorn("down", *args)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, "error: usage: vorn down <deployment-id> | vorn down --all\n"))
        self.assertEqual(self.fake.calls(), [])

    def test_flags_after_the_id(self):
        instance = self.seed({"ManagedBy": "vorn"})
        r = self.vorn("down", instance, "--yes", "--timeout", "1m")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.terminated(), [[instance]])

    def test_interrupt_at_the_prompt(self):
        instance = self.seed({"ManagedBy": "vorn"})
        process = subprocess.Popen([VORN, "down", instance], env=environment(self.fake.env(),
                                                                             self.home),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            shown = b""
            while not shown.endswith(b"[y/N]: "):
                byte = process.stdout.read(1)
                self.assertTrue(byte, f"vorn ended before its prompt: {shown!r}")
                shown += byte
            process.send_signal(signal.SIGINT)
            # At once: not after an answer that could then only fail.
            status = process.wait(timeout=5)
        finally:
            process.kill()
            out, err = process.communicate()
        self.assertEqual((status, out, err), (130, b"", b"\ninterrupted\n"))
        self.assertEqual(self.terminated(), [])

    def test_an_interrupt_ends_the_teardowns_with_its_status(self):
        _, record = self.up("--region", "eu-west-1")
        id_, instance = record["id"], record["instance_id"]
        cases = [
            # Termination asked for, never confirmed.
            ("TerminateInstances", f"    error: terminate {instance}: ",
             f"instance {instance} may still be running and billed: its termination was not "
             f"confirmed; 'vorn down {id_}' finishes the job"),
            ("DescribeSecurityGroups", "    error: ",
             f"what is left of deployment {id_} is not billed; 'vorn down {id_}' finishes the job"),
        ]
        for operation, error, notice in cases:
            with self.subTest(operation=operation):
                status, out, err = self.interrupted("down", "--yes", id_, operation=operation)
                self.fake.release()
                self.assertEqual(status, 130, out + err)
                # What was not removed is said first, then what may still cost.
                self.assertTrue(err.startswith(error), err)
                self.assertTrue(err.endswith(f"\ninterrupted\n{notice}\n"), err)
        r = self.vorn(*shlex.split(notice.split("'")[1])[1:], "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((self.records(), self.live_instances()), ([], []))

    def test_an_interrupt_names_the_region_a_retry_needs(self):
        first = self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"}, region="eu-west-1")
        status, _, err = self.interrupted("down", "--all", "--yes", "--region", "eu-west-1",
                                          operation="TerminateInstances")
        self.fake.release()
        self.assertEqual(status, 130, err)
        self.assertTrue(err.endswith(
            f"\ninterrupted\ninstance {first} may still be running and billed: its termination "
            "was not confirmed; 'vorn down aaaa0001 --region eu-west-1' finishes the job\n"), err)

    def test_the_region_of_the_record(self):
        _, record = self.up("--region", "eu-west-1")
        # A region given still holds; without one the record's is used.
        r = self.vorn("down", "--yes", record["id"], "--region", "ap-northeast-2")
        self.assertEqual((r.returncode, r.stderr),
                         (1, f'error: no vorn-tagged instance matches "{record["id"]}" in '
                             "ap-northeast-2 (check 'vorn list')\n"))
        r = self.vorn("down", "--yes", record["id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("The following will be TERMINATED in eu-west-1:\n"),
                        r.stdout)
        self.assertEqual(self.terminated(), [[record["instance_id"]]])

    def test_confirmation(self):
        instance = self.seed({"ManagedBy": "vorn"})
        prompt = ("The following will be TERMINATED in ap-northeast-2:\n\n"
                  f"    {instance}  t3.micro  -\n\nTerminate 1 instance(s)? [y/N]: ")
        for answer in ["n\n", "no\n", "\n", "sure\n", "Y es\n"]:
            with self.subTest(answer=answer):
                r = self.vorn("down", instance, stdin=answer)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, prompt + "aborted\n", ""))
        # Input that ends unanswered, a script's: once "read confirmation: EOF".
        r = self.vorn("down", instance, stdin="y")
        self.assertEqual((r.returncode, r.stdout), (1, prompt))
        self.assertEqual(r.stderr, "error: pass --yes to confirm without a terminal\n")
        self.assertEqual(self.terminated(), [])
        for answer in ["Y\n", "yes\n", "YES\n", "  y \n"]:
            with self.subTest(answer=answer):
                instance = self.seed({"ManagedBy": "vorn"})
                r = self.vorn("down", instance, stdin=answer)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("    no local record; its security group and key pair may remain\n",
                              r.stdout)
                self.assertEqual(self.terminated()[-1], [instance])

    def test_one_failure_does_not_stop_the_others(self):
        first = self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        second = self.seed({"ManagedBy": "quillbox", "QuillboxDeploymentId": "bbbb0002"})
        self.fake.fault("TerminateInstances", code="UnauthorizedOperation", status=403)
        r = self.vorn("down", "--all", "--yes")
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 2, r.stderr)
        self.assertTrue(lines[0].startswith(f"    error: terminate {first}: "), r.stderr)
        self.assertEqual(lines[1], "error: 1 resource(s) could not be removed; "
                                   "check the AWS console")
        self.assertIn(f"    terminating {second} (bbbb0002)\n    instance terminated\n", r.stdout)
        self.assertEqual([i["id"] for i in self.live_instances()], [first])

    def test_all_in_an_empty_region(self):
        self.seed({"ManagedBy": "vorn"}, region="us-east-1")
        r = self.vorn("down", "--all")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, "no vorn instances in ap-northeast-2\n", ""))

    def client_files(self, id_, directory=None):
        directory = directory or self.state_dir
        return [os.path.join(directory, f"proxy-credentials-{id_}.txt"),
                os.path.join(directory, f"sing-box-{id_}.json")]

    def test_the_client_files_go_with_the_record(self):
        # Once left behind in ~/.vorn, holding the links of a server gone.
        _, record = self.up()
        sheet, singbox = self.client_files(record["id"])
        elsewhere = os.path.join(self.home, "out")
        self.assertEqual(self.vorn("creds", record["id"], "--out-dir", elsewhere).returncode, 0)
        # A symlink under the name is not vorn's file, nor what it points to.
        target = os.path.join(self.home, "precious")
        with open(target, "w") as f:
            f.write("keep me")
        os.remove(singbox)
        os.symlink(target, singbox)
        r = self.vorn("down", "--yes", record["id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((self.records(), os.path.exists(sheet), os.path.islink(singbox)),
                         ([], False, True))
        with open(target) as f:
            self.assertEqual(f.read(), "keep me")
        self.assertTrue(all(map(os.path.isfile, self.client_files(record["id"], elsewhere))))

    def test_keep_state(self):
        _, record = self.up()
        r = self.vorn("down", "--yes", "--keep-state", record["instance_id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.only_record(), record)
        self.assertTrue(all(map(os.path.isfile, self.client_files(record["id"]))))
        self.assertFalse(os.path.exists(record["key_path"]))
        self.assertEqual((self.live_instances(), self.ours("security_groups"),
                          self.ours("key_pairs")), ([], [], []))

    def test_teardown_goes_on_past_a_group_it_cannot_delete(self):
        _, record = self.up()
        id_, group = record["id"], record["security_group_id"]
        self.fake.fault("DeleteSecurityGroup", code="UnauthorizedOperation", status=403)
        self.fake.fault("DeleteKeyPair", code="UnauthorizedOperation", status=403)
        r = self.vorn("down", "--yes", id_)
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stdout, rf"    warning: delete security group {group}: .*\n"
                                   rf"    warning: delete key pair vorn-{id_}: .*\n"
                                   r"    local record kept\n")
        self.assertEqual(r.stderr.splitlines(), [
            f"    error: security group {group}, key pair vorn-{id_} remain of deployment "
            f"{id_}; run 'vorn down {id_}' again",
            "error: 1 resource(s) could not be removed; check the AWS console"])
        # What is kept lets the same command finish the job.
        self.assertEqual((self.only_record(), os.path.exists(record["key_path"])), (record, True))
        again = self.vorn("down", "--yes", id_)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertTrue(again.stdout.startswith(
            f"No instance of {id_} runs in ap-northeast-2; what is left of it will be REMOVED:\n"
            "  its security group, key pair, key file and local record\n\n"), again.stdout)
        self.assertEqual((self.ours("security_groups"), self.ours("key_pairs"), self.records(),
                          os.path.exists(record["key_path"])), ([], [], [], False))

    def test_a_failure_at_each_step_is_finished_by_a_second_down(self):
        steps = [("DescribeInstances", 1), ("TerminateInstances", 1), ("DescribeInstances", 4),
                 ("DescribeSecurityGroups", 1), ("DeleteSecurityGroup", 1),
                 ("DescribeKeyPairs", 1), ("DeleteKeyPair", 1)]
        for operation, nth in steps:
            with self.subTest(operation=operation, nth=nth):
                self.setUp()
                _, record = self.up()
                self.fake.fault(operation, nth=nth, code="UnauthorizedOperation", status=403)
                first = self.vorn("down", "--yes", record["id"])
                self.assertEqual(first.returncode, 1, first.stdout)
                self.assertEqual(self.only_record(), record)
                self.assertTrue(os.path.exists(record["key_path"]))
                again = self.vorn("down", "--yes", record["id"])
                self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
                self.assertEqual((self.live_instances(), self.ours("security_groups"),
                                  self.ours("key_pairs"), self.records()), ([], [], [], []))
                self.assertFalse(os.path.exists(record["key_path"]))

    def test_all_removes_a_launch_that_never_finished(self):
        # Once removed the other servers, ended 0 and left this one's group,
        # key pair, key file and record for the next list to report.
        self.fake.fault("RunInstances", action="hang", code="InsufficientInstanceCapacity")
        process = start("up", env=self.fake.env(), home=self.home)
        try:
            self.wait_for_hang(process, "RunInstances")
            process.kill()
            process.communicate(timeout=30)
        finally:
            process.kill()
            self.fake.release()
        unfinished = self.only_record()
        running = self.seed({"ManagedBy": "vorn", "VornDeploymentId": "aaaa0001"})
        shown = (f"The following will be TERMINATED in ap-northeast-2:\n\n"
                 f"  aaaa0001  {running}  t3.micro  -\n\n"
                 f"No instance of {unfinished['id']} runs in ap-northeast-2; what is left of "
                 "it will be REMOVED:\n  its security group, key pair, key file and local "
                 "record\n\n")
        r = self.vorn("down", "--all", stdin="n\n")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, shown + f"Terminate 1 instance(s) and remove what is left of "
                                           f"{unfinished['id']}? [y/N]: aborted\n")
        r = self.vorn("down", "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(r.stdout.startswith(shown), r.stdout)
        self.assertEqual((self.live_instances(), self.ours("security_groups"),
                          self.ours("key_pairs"), self.records(),
                          os.path.exists(unfinished["key_path"])), ([], [], [], [], False))
        listed = self.vorn("list")
        self.assertEqual((listed.stdout, listed.stderr),
                         ("no vorn instances in ap-northeast-2\n", ""))

    def test_all_lists_every_leftover_and_keeps_to_its_tags(self):
        for id_ in ("bbbb0002", "cccc0003"):
            self.fake.seed("security_group", name=f"vorn-{id_}",
                           tags={"ManagedBy": "vorn", "VornDeploymentId": id_})
        self.fake.seed("key_pair", name="vorn-dddd0004",
                       tags={"ManagedBy": "Vorn", "VornDeploymentId": "dddd0004"})
        r = self.vorn("down", "--all", stdin="\n")
        self.assertEqual(r.stdout, "No instance of these deployments runs in ap-northeast-2; "
                                   "what is left of them will be REMOVED:\n  their security "
                                   "groups, key pairs, key files and local records\n\n"
                                   "  bbbb0002\n  cccc0003\n\n"
                                   "Remove what is left of 2 deployments? [y/N]: aborted\n")
        r = self.vorn("down", "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.ours("security_groups"), [])
        self.assertEqual([k["name"] for k in self.ours("key_pairs")], ["vorn-dddd0004"])

    def test_a_server_that_ended_itself_leaves_nothing_after_down(self):
        _, record = self.up()
        self.fake.update("instance", record["instance_id"], state="terminated")
        self.assertEqual(self.vorn("list").stdout, "no vorn instances in ap-northeast-2\n")
        r = self.vorn("down", "--yes", record["id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((self.ours("security_groups"), self.ours("key_pairs"), self.records(),
                          os.path.exists(record["key_path"])), ([], [], [], False))
        again = self.vorn("down", "--yes", record["id"])
        self.assertEqual(again.stderr, f'error: no vorn-tagged instance matches "{record["id"]}" '
                                       "in ap-northeast-2 (check 'vorn list')\n")

    def test_a_hand_edited_record_deletes_nothing_it_names(self):
        _, record = self.up()
        id_ = record["id"]
        outside = os.path.join(self.home, "precious")
        with open(outside, "w") as f:
            f.write("keep me")
        self.fake.seed("key_pair", name="theirs")
        self.fake.seed("key_pair", name="vorn-0ther000",
                       tags={"ManagedBy": "vorn", "VornDeploymentId": "0ther000"})
        for key_name in ("theirs", "vorn-0ther000"):
            with self.subTest(key_name=key_name):
                edited = dict(record, key_path=outside, key_name=key_name)
                with open(f"{self.state_dir}/{id_}.json", "w") as f:
                    json.dump(edited, f)
                r = self.vorn("down", "--yes", "--keep-state", id_)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(f"    warning: leaving {outside}: not this deployment's key file\n",
                              r.stdout)
        self.assertEqual(open(outside).read(), "keep me")
        self.assertEqual(sorted(k["name"] for k in self.world()["key_pairs"]),
                         ["theirs", "vorn-0ther000"])

    def test_a_record_under_another_name_is_refused(self):
        _, a = self.up()
        b = dict(a, id="bbbb0002")
        path = f"{self.state_dir}/{a['id']}.json"
        with open(path, "w") as f:
            json.dump(b, f)
        refusal = f"{path} holds deployment \"{b['id']}\", not \"{a['id']}\""
        listed = self.vorn("list")
        self.assertIn(f"warning: skipping {a['id']}.json: {refusal}\n", listed.stderr)
        self.assertRegex(listed.stdout, rf"{a['id']} .* missing\n")
        for command in ("creds", "status"):
            refused = self.vorn(command, a["id"])
            self.assertEqual((refused.returncode, refused.stderr), (1, f"error: {refusal}\n"))
        r = self.vorn("down", "--yes", a["id"])
        self.assertIn(f"    warning: {refusal}\n", r.stdout)
        self.assertTrue(os.path.exists(path))

if __name__ == "__main__":
    import unittest
    unittest.main()
