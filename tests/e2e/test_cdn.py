"""`up --cdn`, `vorn cdn` and `reip` against the fake cloud: the origin rule
in the group it fits, the distribution in front of the instance's DNS name,
CloudFront's refusals that leave the server standing, and the repairs."""
import json
import os
import re
import time

import botocore.session

import qrscan
from launchcase import LaunchCase
from standin import Server, loopback_address

PREFIX_LIST = "com.amazonaws.global.cloudfront.origin-facing"


def dns_name(address, region="ap-northeast-2"):
    return f"ec2-{address.replace('.', '-')}.{region}.compute.amazonaws.com"


class CdnCase(LaunchCase):
    def distributions(self):
        return self.fake.state()["distributions"]

    def only_distribution(self):
        [distribution] = self.distributions()
        return distribution

    def instance(self, record):
        [instance] = [i for i in self.world()["instances"] if i["id"] == record["instance_id"]]
        return instance

    def group(self, group_id):
        [group] = [g for g in self.world()["security_groups"] if g["id"] == group_id]
        return group

    def prefix_list_id(self):
        [found] = [p["id"] for p in self.world()["prefix_lists"] if p["name"] == PREFIX_LIST]
        return found

    def origin_rules(self, group_id):
        return [(r["protocol"], r["from_port"], r["to_port"], r["prefix_list_id"])
                for r in self.group(group_id)["ingress"] if r["prefix_list_id"]]

    def origin(self, distribution):
        return distribution["config"]["Origins"]["Items"][0]

    def cloudfront(self):
        env = self.fake.env()
        return botocore.session.get_session().create_client(
            "cloudfront", region_name="us-east-1", endpoint_url=env["AWS_ENDPOINT_URL"],
            aws_access_key_id=env["AWS_ACCESS_KEY_ID"],
            aws_secret_access_key=env["AWS_SECRET_ACCESS_KEY"])

    def assert_route(self, record):
        """The distribution in front of the instance, recorded and tagged."""
        distribution = self.only_distribution()
        instance = self.instance(record)
        self.assertEqual(record["cdn"]["distribution_id"], distribution["id"])
        self.assertEqual(record["cdn"]["domain"], distribution["domain_name"])
        self.assertEqual(instance["tags"].get("VornCdnDomain"), distribution["domain_name"])
        self.assertEqual({k: distribution["tags"][k] for k in ("ManagedBy", "VornDeploymentId")},
                         {"ManagedBy": "vorn", "VornDeploymentId": record["id"]})
        origin = self.origin(distribution)
        self.assertEqual(origin["DomainName"], dns_name(instance["public_ip"]))
        self.assertEqual(origin["CustomOriginConfig"]["HTTPPort"], 8080)
        self.assertEqual(origin["CustomHeaders"]["Items"],
                         [{"HeaderName": "X-Origin-Token",
                           "HeaderValue": record["secrets"]["cdn_origin_token"]}])
        self.assertTrue(distribution["config"]["Enabled"])
        return distribution


class UpCdn(CdnCase):
    def test_a_distribution_in_front_of_the_instance(self):
        r, record = self.up("--cdn")
        distribution = self.assert_route(record)
        self.assertEqual(set(record["cdn"]), {"distribution_id", "domain"})
        self.assertIn(f"    CloudFront distribution {distribution['id']} "
                      f"({distribution['domain_name']}) -> {dns_name(self.address)}:8080, "
                      "deploying (CloudFront takes a few minutes)\n", r.stdout)
        self.assertNotIn("warning", r.stdout + r.stderr)
        # The instance went out with its one group, which holds the origin's rule.
        self.assertEqual(self.origin_rules(record["security_group_id"]),
                         [("tcp", 8080, 8080, self.prefix_list_id())])
        [run] = self.fake.calls(operation="RunInstances")
        self.assertEqual(run["params"]["NetworkInterfaces"][0]["Groups"],
                         [record["security_group_id"]])
        self.assertEqual([g["name"] for g in self.ours("security_groups")],
                         [f"vorn-{record['id']}"])

    def test_a_list_too_heavy_for_the_servers_group_gets_a_second_one(self):
        # The proxy opens 5 rules (one more each for --hop-ports and --xhttp)
        # of the group's 60.
        cases = [("hop ports beside a list of 55", ["--hop-ports", "20000-40000"], 55),
                 ("hop ports and XHTTP beside a list of 54", ["--hop-ports", "20000-40000", "--xhttp"], 54),
                 ("a list of 56", [], 56)]
        for case, flags, weight in cases:
            with self.subTest(case):
                self.setUp()
                self.fake.update("prefix_list", self.prefix_list_id(), max_entries=weight)
                r, record = self.up("--cdn", *flags)
                second = record["cdn"]["origin_security_group_id"]
                group = self.group(second)
                self.assertEqual(group["name"], f"vorn-{record['id']}-cdn")
                self.assertEqual({k: group["tags"][k] for k in ("ManagedBy", "VornDeploymentId")},
                                 {"ManagedBy": "vorn", "VornDeploymentId": record["id"]})
                self.assertEqual(self.origin_rules(second),
                                 [("tcp", 8080, 8080, self.prefix_list_id())])
                self.assertEqual(len(group["ingress"]), 1)
                self.assertEqual(self.origin_rules(record["security_group_id"]), [])
                self.assertEqual(self.instance(record)["group_ids"],
                                 [record["security_group_id"], second])
                self.assert_route(record)
                # `down` finds the second group by its tags as it finds the first.
                r = self.vorn("down", "--yes", record["id"])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(self.ours("security_groups"), [])

    def test_a_launch_that_fails_before_the_instance_removes_both_groups(self):
        self.fake.fault("RunInstances", code="InsufficientInstanceCapacity", status=500,
                        times=None)
        r = self.vorn("up", "--cdn", "--hop-ports", "20000-40000")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(r.stdout.count("rolling back security group"), 2, r.stdout)
        self.assertEqual((self.ours("security_groups"), self.records(), self.distributions()),
                         ([], [], []))

    def test_wait_also_waits_for_the_distribution(self):
        server = Server(self.address, ports=(443,))
        try:
            r, record = self.up("--cdn", "--wait")
        finally:
            server.close()
        self.assertIn("    proxy is answering on TCP 443\n"
                      "==> waiting for the CDN route to deploy (CloudFront takes a few minutes)\n"
                      f"    CDN route deployed: {record['cdn']['domain']}\n", r.stdout)

    def test_an_interrupted_create_leaves_a_record_that_finds_the_distribution(self):
        status, out, err = self.interrupted("up", "--cdn", operation="CreateDistributionWithTags")
        self.fake.release()  # the create goes through after vorn gave up on it
        self.assertEqual(status, 130, out + err)
        record = self.only_record()
        self.assertEqual(record["cdn"], {"distribution_id": "", "domain": ""})
        self.assertIn(record["instance_id"], err)
        # The released request finishes on the fake's own thread.
        deadline = time.monotonic() + 10
        while not self.distributions():
            self.assertLess(time.monotonic(), deadline, "the released create never finished")
            time.sleep(0.05)
        [distribution] = self.distributions()
        self.assertEqual(distribution["tags"]["VornDeploymentId"], record["id"])

        r = self.vorn("cdn", record["id"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.assert_route(self.only_record())["id"], distribution["id"])
        self.assertEqual(len(self.fake.calls(operation="CreateDistributionWithTags")), 1)

    def test_a_refused_cloudfront_leaves_the_server_and_cdn_repairs_it(self):
        key, secret = self.fake.credentials()
        cases = [("unverified account", {"cloudfront_account_verified": False},
                  "cause: this AWS account may not create CloudFront distributions yet: "
                  "\"Your account must be verified before you can add new CloudFront "
                  "resources\"\n    fix: ask AWS Support"),
                 ("denied action",
                  {"credentials": [{"access_key": key, "secret_key": secret,
                                    "deny": ["CreateDistributionWithTags"]}]},
                  "cause: these credentials are not allowed to call cloudfront:CreateDistribution "
                  "and cloudfront:TagResource, which CreateDistributionWithTags needs\n"
                  "    fix: attach the IAM policy")]
        for case, refusing, remedy in cases:
            with self.subTest(case):
                self.setUp()
                self.fake.configure(**refusing)
                r, record = self.up("--cdn")
                self.assertIn("    warning: create CloudFront distribution for "
                              f"{record['id']}: ", r.stdout)
                self.assertIn(remedy, r.stdout)
                self.assertIn("    the server and its direct links work; run "
                              f"'vorn cdn {record['id']}' to set up or repair the CDN route\n",
                              r.stdout)
                self.assertEqual(record["cdn"], {"distribution_id": "", "domain": ""})
                self.assertNotIn("VornCdnDomain", self.instance(record)["tags"])
                self.assertEqual(self.instance(record)["state"], "running")
                self.assertIn("vless://", r.stdout)

                r = self.vorn("cdn", record["id"])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.fake.configure(cloudfront_account_verified=True,
                                    credentials=[{"access_key": key, "secret_key": secret}])
                r = self.vorn("cdn", record["id"])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                repaired = self.only_record()
                distribution = self.assert_route(repaired)
                self.assertTrue(r.stdout.endswith(
                    f"  distribution  {distribution['id']} ({distribution['domain_name']}): "
                    "deploying (CloudFront takes a few minutes)\n  subscription  "
                    f"https://{distribution['domain_name']}/{repaired['secrets']['sub_path']}"
                    "/sub\n"), r.stdout)


class CdnCommand(CdnCase):
    def test_moves_the_origin_and_enables_what_a_down_disabled(self):
        _, record = self.up("--cdn")
        distribution = self.only_distribution()
        # The address changed behind vorn's back, and a `down` stopped after
        # disabling the distribution.
        new_address = loopback_address()
        self.fake.update("instance", record["instance_id"], public_ip=new_address)
        cloudfront = self.cloudfront()
        current = cloudfront.get_distribution_config(Id=distribution["id"])
        config = {**current["DistributionConfig"], "Enabled": False}
        cloudfront.update_distribution(Id=distribution["id"], DistributionConfig=config,
                                       IfMatch=current["ETag"])

        r = self.vorn("cdn", record["id"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(f"    origin moved to {dns_name(new_address)}\n"
                      "    enabled again: a 'vorn down' that did not finish had disabled it\n",
                      r.stdout)
        self.assert_route(self.only_record())
        # Run again, nothing is left to change.
        updates = len(self.fake.calls(operation="UpdateDistribution"))
        r = self.vorn("cdn", record["id"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(self.fake.calls(operation="UpdateDistribution")), updates)
        self.assertEqual(len(self.fake.calls(operation="AuthorizeSecurityGroupIngress",
                                             status=200)), 2)

    def test_refused_without_a_cdn_route_or_a_running_server(self):
        for flags in ([], ["--cdn"]):
            self.assertEqual(self.vorn("up", *flags).returncode, 0)
        plain, routed = sorted(self.records(), key=lambda r: "cdn" in r)
        r = self.vorn("cdn", plain["id"])
        self.assertEqual((r.returncode, r.stderr),
                         (1, f"error: deployment {plain['id']} was launched without --cdn: its "
                             "server has no CDN origin to put a distribution in front of "
                             "(launch one with 'vorn up --cdn')\n"))
        self.fake.update("instance", routed["instance_id"], state="stopped")
        r = self.vorn("cdn", routed["id"])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(f"is stopped; the CDN route needs it running: 'vorn reip {routed['id']}' "
                      "starts it", r.stderr)


class ReipCdn(CdnCase):
    def setUp(self):
        super().setUp()
        _, self.record = self.up("--cdn")
        self.new_address = loopback_address()
        self.fake.configure(public_ip=self.new_address)

    def test_reip_points_the_origin_at_the_new_name(self):
        r = self.vorn("reip", self.record["id"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        distribution = self.assert_route(self.only_record())
        self.assertEqual(self.origin(distribution)["DomainName"], dns_name(self.new_address))
        self.assertIn(f"    client files rewritten\n    CloudFront distribution "
                      f"{distribution['id']} now points at {dns_name(self.new_address)}; the CDN "
                      "route follows within minutes\n", r.stdout)

    def test_a_cloudfront_failure_does_not_fail_the_reip(self):
        self.fake.fault("UpdateDistribution", code="AccessDenied", status=403,
                        service="cloudfront")
        r = self.vorn("reip", self.record["id"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.only_record()["public_ip"], self.new_address)
        self.assertIn("    the server works at its new address; run "
                      f"'vorn cdn {self.record['id']}' to set up or repair the CDN route\n",
                      r.stdout)
        self.assertEqual(self.origin(self.only_distribution())["DomainName"],
                         dns_name(self.address))
        r = self.vorn("cdn", self.record["id"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assert_route(self.only_record())


class DryRunCdn(CdnCase):
    def test_a_line_about_the_route_only_with_cdn(self):
        line = ("    cdn route       a CloudFront distribution to the instance's DNS name, "
                f"port 8080 open to {PREFIX_LIST} only\n")
        self.assertIn(line, self.vorn("up", "--dry-run", "--cdn").stdout)
        self.assertNotIn("cdn route", self.vorn("up", "--dry-run").stdout)

    def test_the_sheet_codes_and_files_show_the_subscription_through_a_placeholder_domain(self):
        out = os.path.join(self.home, "client")
        r = self.vorn("up", "--dry-run", "--cdn", "--qr", "--out-dir", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("\n    (dry run: no AWS resources were created. The IP and the CloudFront\n"
                      "     domain below are placeholders, and a real launch would also create an\n"
                      "     SSH key pair under ~/.vorn.)\n\n", r.stdout)
        self.assertNotIn("not made yet", r.stdout)
        domain = "d111111abcdef8.cloudfront.net"
        subscription = re.search(r"^SUBSCRIPTION URL:\n(\S+)$", r.stdout, re.M).group(1)
        self.assertRegex(subscription, rf"^https://{re.escape(domain)}/[A-Za-z0-9]{{22}}/sub$")
        codes = qrscan.codes(r.stdout.partition("QR CODES  - scan to import into a phone app\n")[2])
        self.assertEqual(qrscan.decode(codes["SUBSCRIPTION"]), subscription)
        deployment = re.match(r"==> deployment (\w+)", r.stdout).group(1)
        with open(os.path.join(out, f"proxy-credentials-{deployment}.txt")) as f:
            self.assertIn(subscription, f.read())
        with open(os.path.join(out, f"sing-box-{deployment}.json")) as f:
            servers = {o["tag"]: o.get("server") for o in json.load(f)["outbounds"]}
        self.assertEqual((servers["vmess-cdn"], servers["vless-reality"]), (domain, "203.0.113.10"))
        # The plan's record is what a launch saves: no distribution yet.
        plan = json.loads(self.vorn("up", "--dry-run", "--cdn", "--json").stdout)
        self.assertEqual(plan["record"]["cdn"], {"distribution_id": "", "domain": ""})
