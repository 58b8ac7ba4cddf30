"""The end of a CDN route: `down` disables the distribution and deletes it
once CloudFront has deployed that, `list` shows one left behind, and no
distribution but the deployment's own is ever touched."""
import json

from launchcase import LaunchCase


class CdnDown(LaunchCase):
    def cdn_deployment(self, recorded=True):
        """A server launched with `up --cdn`, its origin rule in a second
        group; or, `recorded` false, as a launch cut short before it saved
        the distribution leaves its record."""
        [prefix_list] = [p["id"] for p in self.world()["prefix_lists"]
                         if p["name"] == "com.amazonaws.global.cloudfront.origin-facing"]
        self.fake.update("prefix_list", prefix_list, max_entries=56)
        _, record = self.up("--cdn")
        self.assertTrue(record["cdn"]["origin_security_group_id"])
        distribution = record["cdn"]["distribution_id"]
        if not recorded:
            record["cdn"].update(distribution_id="", domain="")
            self.save(record)
        return record, distribution

    def save(self, record):
        with open(f"{self.state_dir}/{record['id']}.json", "w") as f:
            json.dump(record, f)

    def distributions(self):
        return {d["id"]: d for d in self.fake.state()["distributions"]}

    def distribution(self, ident):
        return self.distributions()[ident]

    def foreign(self, id_):
        """Distributions down must leave: one named like the deployment's but
        not tagged as vorn's, and one tagged as another deployment's."""
        return [self.fake.seed("distribution", comment=f"vorn-{id_}")["id"],
                self.fake.seed("distribution", comment="vorn-ffff0009",
                               tags={"ManagedBy": "vorn", "VornDeploymentId": "ffff0009"})["id"]]

    def test_down_deletes_the_distribution_and_the_second_group(self):
        for recorded in (True, False):
            with self.subTest(recorded=recorded):
                self.setUp()
                record, distribution = self.cdn_deployment(recorded)
                others = self.foreign(record["id"])
                before = {i: self.distribution(i)["etag"] for i in others}
                r = self.vorn("down", "--yes", record["id"])
                self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
                self.assertIn(f"    CloudFront distribution {distribution} disabled\n"
                              f"    security group {record['security_group_id']} deleted\n"
                              f"    security group {record['cdn']['origin_security_group_id']} "
                              "deleted\n", r.stdout)
                self.assertIn(f"    CloudFront distribution {distribution} deleted\n", r.stdout)
                self.assertEqual((self.ours("security_groups"), self.records()), ([], []))
                # The others keep their configuration, untouched.
                self.assertEqual({i: d["etag"] for i, d in self.distributions().items()}, before)
                self.assertEqual({c["params"]["Id"] for c in
                                  self.fake.calls(operation="UpdateDistribution")}, {distribution})

    def test_the_confirmation_names_the_distribution(self):
        record, distribution = self.cdn_deployment()
        r = self.vorn("down", record["id"], stdin="n\n")
        domain = record["cdn"]["domain"]
        self.assertIn("Their CloudFront distributions will be disabled and DELETED:\n\n"
                      f"  {record['id']}  {distribution}  {domain}\n\n", r.stdout)
        self.assertEqual(self.distribution(distribution)["config"]["Enabled"], True)

    def test_past_the_timeout_a_second_down_finishes_the_job(self):
        self.fake.configure(latencies={"distribution_deploy": 600})
        record, distribution = self.cdn_deployment()
        id_ = record["id"]
        r = self.vorn("down", "--yes", "--timeout", "1s", id_)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(f"    warning: CloudFront distribution {distribution} is still deploying "
                      "after 1s; CloudFront deletes it only once deployed\n    local record kept\n",
                      r.stdout)
        self.assertEqual(r.stderr, f"    error: CloudFront distribution {distribution} remain of "
                                   f"deployment {id_}; run 'vorn down {id_}' again\n"
                                   "error: 1 resource(s) could not be removed; check the AWS "
                                   "console\n")
        self.assertEqual(self.only_record(), record)
        self.assertEqual((self.live_instances(), self.ours("security_groups")), ([], []))
        self.assertEqual(self.distribution(distribution)["config"]["Enabled"], False)

        # Left behind, it is listed like any other leftover, and `down --all` finds it.
        listed = self.vorn("list")
        self.assertEqual(listed.stderr, "1 deployment without an instance left a security group, "
                                        "key pair or CloudFront distribution; remove it: "
                                        f"vorn down {id_}\n")
        leftovers = json.loads(self.vorn("list", "--json").stdout)["leftovers"]
        self.assertEqual(leftovers, [{"region": "ap-northeast-2", "deployment_id": id_}])
        self.fake.configure(clock_skew_seconds=601)
        again = self.vorn("down", "--all", "--yes")
        self.assertEqual((again.returncode, again.stderr), (0, ""), again.stdout)
        self.assertTrue(again.stdout.startswith(f"No instance of {id_} runs in ap-northeast-2"),
                        again.stdout)
        self.assertEqual((self.distributions(), self.records()), ({}, []))
        self.assertEqual(len(self.fake.calls(operation="UpdateDistribution")), 1)

    def test_what_cloudfront_refuses_keeps_the_record(self):
        cases = [
            # The record names a distribution of another deployment.
            ("foreign", "is not tagged ManagedBy=vorn with deployment"),
            ("UpdateDistribution", "AccessDenied"),
            ("ListTagsForResource", "AccessDenied"),
        ]
        for fault, said in cases:
            with self.subTest(fault=fault):
                self.setUp()
                record, ours = self.cdn_deployment()
                if fault == "foreign":
                    [_, theirs] = self.foreign(record["id"])
                    record["cdn"]["distribution_id"] = theirs
                    self.save(record)
                else:
                    self.fake.fault(fault, code="AccessDenied", status=403, times=None)
                r = self.vorn("down", "--yes", record["id"])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(said, r.stdout)
                target = record["cdn"]["distribution_id"]
                self.assertTrue(r.stderr.startswith(f"    error: CloudFront distribution {target} "
                                                    f"remain of deployment {record['id']}"),
                                r.stderr)
                self.assertEqual(self.only_record(), record)
                self.assertTrue(all(d["config"]["Enabled"] for d in self.distributions().values()))

    def test_list_without_a_cdn_route_asks_cloudfront_nothing(self):
        _, record = self.up()
        self.fake.seed("security_group", name="vorn-cccc0003",
                       tags={"ManagedBy": "vorn", "VornDeploymentId": "cccc0003"})
        for args in (["list"], ["list", "--all-regions"], ["down", "--all", "--yes"]):
            with self.subTest(args=args):
                self.vorn(*args)
                self.assertEqual(self.fake.calls(operation="ListDistributions"), [])
