"""`vorn policy`: the IAM policy vorn prints is JSON IAM accepts, names only
actions AWS has, confines what changes the cloud to vorn's tags, and allows
every call the real binary makes at the fake cloud, command by command."""
import json
import re
import unittest

import boto3
import botocore.exceptions
import botocore.session

from launchcase import LaunchCase
from standin import loopback_address
from vornrun import run
#The IAM prefix of each service vorn calls and botocore's name for it.
SERVICES = {"ec2": "ec2", "ssm": "ssm", "servicequotas": "service-quotas",
            "cloudwatch": "cloudwatch", "pricing": "pricing", "cloudfront": "cloudfront"}
#CloudFront's operations whose IAM actions are others.
IAM_ACTIONS = {"cloudfront:CreateDistributionWithTags": {"cloudfront:CreateDistribution",
                                                         "cloudfront:TagResource"}}
#The IAM prefix of a service the fake names by its signing name.
IAM_PREFIX = {"monitoring": "cloudwatch"}
#What IAM accepts of a managed policy, white space not counted.
MANAGED_POLICY_LIMIT = 6144
OURS = {"StringEquals": {"aws:ResourceTag/ManagedBy": ["vorn", "quillbox"]}}


def printed_policy():
    r = run("policy")
    assert (r.returncode, r.stderr) == (0, ""), r.stderr
    return r.stdout, json.loads(r.stdout)


def actions_of(statements):
    return {action for s in statements for action in s["Action"]
}

class Document(unittest.TestCase):
    def setUp(self):
        self.text, self.policy = printed_policy()
        self.statements = self.policy["Statement"]

    def test_iam_accepts_its_shape(self):
        self.assertTrue(self.text.endswith("}\n"))
        self.assertEqual(self.policy["Version"], "2012-10-17")
        sids = [s["Sid"] for s in self.statements]
        self.assertEqual(len(sids), len(set(sids)))
        for s in self.statements:
            self.assertRegex(s["Sid"], r"^[A-Za-z0-9]+$")
            self.assertEqual(s["Effect"], "Allow")
        self.assertLessEqual(len(re.sub(r"\s", "", self.text)), MANAGED_POLICY_LIMIT)

    def test_every_action_exists_in_the_service_models(self):
        session = botocore.session.get_session()
        operations = {prefix: set(session.get_service_model(name).operation_names)
                      for prefix, name in SERVICES.items()}
        for action in actions_of(self.statements):
            prefix, operation = action.split(":")
            with self.subTest(action=action):
                self.assertIn(operation, operations[prefix])

    def test_only_reads_take_any_resource(self):
        for s in self.statements:
            if s["Resource"] == "*":
                self.assertNotIn("Condition", s)
                for action in s["Action"]:
#The Price List's reads have no resource to name.
                    self.assertRegex(action, r"^ec2:Describe|^pricing:GetProducts$|"
                                             r"^cloudwatch:GetMetricStatistics$|"
                                             r"^cloudfront:ListDistributions$", s["Sid"])

    def test_what_changes_or_reads_a_server_needs_vorns_tag(self):
        for s in self.statements:
            for action in s["Action"]:
                if re.match(r"ec2:(Terminate|Stop|Start|Delete|Authorize|GetConsole)|"
                            r"cloudfront:(Get|Update|Delete|ListTags)", action):
                    self.assertEqual(s.get("Condition"), OURS, s["Sid"])
                elif re.match(r"cloudfront:(CreateDistribution|TagResource)$", action):
                    self.assertEqual(s["Condition"]["StringEquals"]["aws:RequestTag/ManagedBy"],
                                     "vorn", s["Sid"])
                elif re.match(r"ec2:Create(KeyPair|SecurityGroup)$|ec2:RunInstances$", action) \
                        and s.get("Condition"):
                    self.assertIn(s["Condition"]["StringEquals"].get("aws:RequestTag/ManagedBy"),
                                  ["vorn", None], s["Sid"])
        created = [s for s in self.statements if "ec2:RunInstances" in s["Action"]
                   and "aws:RequestTag/ManagedBy" in s.get("Condition", {}).get("StringEquals", {})]
        self.assertEqual(len(created), 1)
        self.assertLessEqual({"arn:aws:ec2:*:*:instance/*", "arn:aws:ec2:*:*:volume/*"},
                             set(created[0]["Resource"]))
        self.assertIn("ManagedBy", created[0]["Condition"]["ForAllValues:StringEquals"]
                      ["aws:TagKeys"])
        on_create, domain = [s for s in self.statements if "ec2:CreateTags" in s["Action"]]
        self.assertEqual(on_create["Condition"]["StringEquals"]["ec2:CreateAction"],
                         ["CreateKeyPair", "CreateSecurityGroup", "RunInstances"])
#Later, only the CDN domain 's tag, and only on vorn' s instances.
        self.assertEqual(domain["Resource"], "arn:aws:ec2:*:*:instance/*")
        self.assertEqual(domain["Condition"], {
            **OURS, "ForAllValues:StringEquals": {"aws:TagKeys": ["VornCdnDomain"]}})


def attach(fake, document):
    """Makes the fake evaluate `document` as the identity policy of its key."""
    key, secret = fake.credentials()
    fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                 "policy": document}])


class EveryCallIsAllowed(LaunchCase):
    """With the policy attached, every command works, and each command's calls
    at the fake are among its own statements' actions."""

    def setUp(self):
        super().setUp()
        self.policy = printed_policy()[1]
        self.statements = self.policy["Statement"]
        attach(self.fake, self.policy)

    def allowed(self, command):
        prefix = command.capitalize()
        return actions_of(s for s in self.statements if s["Sid"].startswith(prefix))

    def assert_allowed(self, command, *args, status=0):
        before = len(self.fake.calls())
        r = self.vorn(command, *args)
        self.assertEqual(r.returncode, status, r.stderr)
        called = set()
        for c in self.fake.calls()[before:]:
            action = f"{IAM_PREFIX.get(c['service'], c['service'])}:{c['operation']}"
            called |= IAM_ACTIONS.get(action, {action})
        self.assertLessEqual(called, self.allowed(command), command)
        return called

    def test_each_command(self):
        called = self.assert_allowed("up")
        ident = self.only_record()["id"]
        self.fake.configure(public_ip=loopback_address())  # for reip
        for command, *args in [("list",), ("list", "--all-regions"), ("creds", ident),
                               ("status", ident), ("logs", ident), ("reip", ident),
                               ("cost",), ("cost", "--all-regions")]:
            with self.subTest(command=command, args=args):
                called |= self.assert_allowed(command, *args)
#A launch that fails removes its group and key pair again.
        self.fake.fault("RunInstances", code="VcpuLimitExceeded")
        called |= self.assert_allowed("up", status=1)
        called |= self.assert_allowed("down", ident, "--yes")
        self.assertTrue({"ec2:DeleteKeyPair", "ec2:DeleteSecurityGroup",
                         "ec2:TerminateInstances", "ec2:StopInstances"} <= called)

    def test_doctor_finds_every_action_allowed(self):
        r = self.vorn("doctor")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(r.stdout.endswith("\nno check failed\n"), r.stdout)
#Without a group of vorn's, the launch cannot be tried as up sends it.
        self.assertIn("ec2:RunInstances (up): vorn has no security group in ap-northeast-2 to try "
                      "it with; refused with the VPC's default group, which up never uses",
                      r.stdout)
        self.assertEqual(self.vorn("up").returncode, 0)
        r = self.vorn("doctor")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        permissions = next(line for line in r.stdout.splitlines() if "permissions" in line)
#CloudFront has no dry run : only its listing is tried.
        self.assertEqual(permissions, "ok      permissions  24 actions allowed, 8 not checkable")


class WhatRunInstancesMayUse(LaunchCase):
    """The launch vorn sends passes the policy; the same request with a
    resource vorn did not make, or an interface that exists, does not."""

    def test_only_new_interfaces_and_vorns_own_key_pairs(self):
        policy = printed_policy()[1]
        attach(self.fake, policy)
        r = self.vorn("up")
        self.assertEqual(r.returncode, 0, r.stderr)
        [sent] = self.fake.calls(operation="RunInstances")
        request = {**sent["params"], "DryRun": True}
        request.pop("ClientToken")
        self.fake.seed("key_pair", name="someone-elses")
        other = self.fake.seed("instance")["id"]
        interface = request["NetworkInterfaces"][0]
        ec2 = boto3.client("ec2", endpoint_url=self.fake.url, region_name="ap-northeast-2",
                           aws_access_key_id=self.fake.credentials()[0],
                           aws_secret_access_key=self.fake.credentials()[1])
        self.addCleanup(ec2.close)
#(case, the request, the answer)
        cases = [
            ("as vorn sends it", request, "DryRunOperation"),
            ("an existing interface", {**request, "NetworkInterfaces": [
                {"DeviceIndex": 0, "NetworkInterfaceId": "eni-" + other[2:]}]},
             "UnauthorizedOperation"),
            ("an untagged new interface", {**request, "TagSpecifications": [
                t for t in request["TagSpecifications"]
                if t["ResourceType"] != "network-interface"]}, "UnauthorizedOperation"),
            ("a key pair vorn did not make", {**request, "KeyName": "someone-elses"},
             "UnauthorizedOperation"),
            ("the interface in another subnet of the account", {**request, "NetworkInterfaces": [
                {**interface, "SubnetId": self.other_subnet()}]}, "DryRunOperation"),
        ]
        for name, params, code in cases:
            with self.subTest(name):
                with self.assertRaises(botocore.exceptions.ClientError) as caught:
                    ec2.run_instances(**params)
                self.assertEqual(caught.exception.response["Error"]["Code"], code)

    def other_subnet(self):
        vpc = self.fake.seed("vpc", cidr="10.9.0.0/16")["id"]
        return self.fake.seed("subnet", vpc_id=vpc, cidr="10.9.0.0/24")["id"]


class WhatTheCdnRouteMayTouch(LaunchCase):
    """Under the policy, CloudFront's calls reach vorn's own distributions
    alone, and the instance tag after the launch is the CDN domain's alone."""

    def test_vorns_distributions_and_the_domain_tag_only(self):
        attach(self.fake, printed_policy()[1])
        key, secret = self.fake.credentials()
        clients = {name: boto3.client(name, endpoint_url=self.fake.url, region_name=region,
                                      aws_access_key_id=key, aws_secret_access_key=secret)
                   for name, region in (("cloudfront", "us-east-1"), ("ec2", "ap-northeast-2"))}
        for client in clients.values():
            self.addCleanup(client.close)
        cf, ec2 = clients["cloudfront"], clients["ec2"]
        ours = {"Name": "vorn-abcd1234", "ManagedBy": "vorn", "VornDeploymentId": "abcd1234"}

        def create(tags):
            return cf.create_distribution_with_tags(DistributionConfigWithTags={
                "DistributionConfig": {
                    "CallerReference": json.dumps(tags), "Comment": "", "Enabled": True,
                    "Origins": {"Quantity": 1, "Items": [{
                        "Id": "o", "DomainName": "o.example.com",
                        "CustomOriginConfig": {"HTTPPort": 8080, "HTTPSPort": 443,
                                               "OriginProtocolPolicy": "http-only"}}]},
                    "DefaultCacheBehavior": {
                        "TargetOriginId": "o", "ViewerProtocolPolicy": "https-only",
                        "CachePolicyId": "4135ea2d-6df8-44a3-9df3-4b5a84be39ad"}},
                "Tags": {"Items": [{"Key": k, "Value": v} for k, v in tags.items()]}})

        made = create(ours)["Distribution"]["Id"]
        theirs = self.fake.seed("distribution", tags={"ManagedBy": "someone"})["id"]
        server = self.fake.seed("instance", tags=ours)["id"]
        other = self.fake.seed("instance", tags={"Name": "someone-elses"})["id"]
        domain = [{"Key": "VornCdnDomain", "Value": "d111111abcdef8.cloudfront.net"}]
        # (case, the call, the refusal; None: allowed)
        cases = [
            ("read our own", lambda: cf.get_distribution_config(Id=made), None),
            ("list", lambda: cf.list_distributions(MaxItems="1"), None),
            ("created untagged", lambda: create({"Owner": "someone"}), "AccessDenied"),
            ("created with a tag key of another", lambda: create({**ours, "Owner": "x"}),
             "AccessDenied"),
            ("read someone else's", lambda: cf.get_distribution(Id=theirs), "AccessDenied"),
            ("the domain tag on our instance",
             lambda: ec2.create_tags(Resources=[server], Tags=domain), None),
            ("another tag on our instance",
             lambda: ec2.create_tags(Resources=[server], Tags=[{"Key": "ManagedBy",
                                                                "Value": "x"}]),
             "UnauthorizedOperation"),
            ("the domain tag on someone else's",
             lambda: ec2.create_tags(Resources=[other], Tags=domain), "UnauthorizedOperation"),
        ]
        for name, call, refusal in cases:
            with self.subTest(name):
                if refusal is None:
                    call()
                    continue
                with self.assertRaises(botocore.exceptions.ClientError) as caught:
                    call()
                self.assertEqual(caught.exception.response["Error"]["Code"], refusal)


if __name__ == "__main__":
    unittest.main()
