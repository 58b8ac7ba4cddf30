"""`vorn down`: targets only from the cloud's managed instances, the
confirmation, and teardowns that go on past each other's failures."""
import json
import os

from launchcase import LaunchCase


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
        for args in ([], ["a", "b"], ["abcd0001", "--yes"]):
            with self.subTest(args=args):
                r = self.vorn("down", *args)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, "error: usage: vorn down <deployment-id> | vorn down --all\n"))
        self.assertEqual(self.fake.calls(), [])

    def test_confirmation(self):
        instance = self.seed({"ManagedBy": "vorn"})
        prompt = ("The following will be TERMINATED in ap-northeast-2:\n\n"
                  f"    {instance}  t3.micro  -\n\nTerminate 1 instance(s)? [y/N]: ")
        for answer in ["n\n", "no\n", "\n", "sure\n", "Y es\n"]:
            with self.subTest(answer=answer):
                r = self.vorn("down", instance, stdin=answer)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, prompt + "aborted\n", ""))
        r = self.vorn("down", instance, stdin="y")
        self.assertEqual((r.returncode, r.stdout), (1, prompt))
        self.assertEqual(r.stderr, "error: read confirmation: EOF\n")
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

    def test_keep_state(self):
        _, record = self.up()
        r = self.vorn("down", "--yes", "--keep-state", record["instance_id"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.only_record(), record)
        self.assertFalse(os.path.exists(record["key_path"]))
        self.assertEqual((self.live_instances(), self.ours("security_groups"),
                          self.ours("key_pairs")), ([], [], []))

    def test_teardown_goes_on_past_a_group_it_cannot_delete(self):
        _, record = self.up()
        self.fake.fault("DeleteSecurityGroup", code="UnauthorizedOperation", status=403)
        self.fake.fault("DeleteKeyPair", code="UnauthorizedOperation", status=403)
        r = self.vorn("down", "--yes", record["id"])
        self.assertEqual(r.returncode, 1)
        group = record["security_group_id"]
        self.assertRegex(r.stdout, rf"    warning: delete security group {group}: .*\n"
                                   rf"    warning: delete key pair vorn-{record['id']}: .*\n")
        self.assertEqual(r.stderr.splitlines()[-1], "error: 1 resource(s) could not be "
                                                    "removed; check the AWS console")
        self.assertEqual((self.records(), os.path.exists(record["key_path"])), ([], False))
        self.assertEqual(len(self.ours("security_groups")), 1)

    def test_cloud_text_is_shown_escaped(self):
        # A right-to-left override would reorder what the operator reads.
        self.seed({"ManagedBy": "vorn", "VornDeploymentId": "ab\u202ecd"})
        r = self.vorn("down", "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("\u202e", r.stdout + r.stderr)
        self.assertEqual(r.stdout.count("ab\\u202ecd"), 2, r.stdout)


if __name__ == "__main__":
    import unittest
    unittest.main()
