"""The dry run's plan (`up --dry-run --json`) against what a launch with the
same options hands the cloud and keeps: both come from one plan, and this
holds them together field by field."""
import base64
import copy
import gzip
import json
import unittest
import urllib.parse
from datetime import datetime, timedelta

from launchcase import LaunchCase

EVERY_OPTION = ("--instance-type", "t4g.small", "--cpu-credits", "unlimited",
                "--volume-size", "40", "--volume-iops", "4000", "--volume-throughput", "200",
                "--ttl", "2h", "--hop-ports", "20000-40000", "--max-traffic", "2TB",
                "--fingerprint", "firefox", "--sni", "www.example.org", "--ubuntu", "22.04",
                "--xhttp", "--xhttp-port", "8444",
                # Past the target check, which a name that resolves nowhere here fails.
                "--force")
# What a record holds that only the cloud or the launch's own key pair gives.
LEARNED = ("instance_id", "security_group_id", "key_name", "key_path", "key_owned", "public_ip")
# Taken when the request is made, not planned.
CREATED_TAG = "CreatedAt"


def when(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00"))


class PlanAgainstLaunch(LaunchCase):
    def plan_and_launch(self, *options):
        dry = self.vorn("up", "--dry-run", "--json", *options)
        self.assertEqual((dry.returncode, dry.stderr), (0, ""))
        plan = json.loads(dry.stdout)
        _, record = self.up(*options)
        [call] = self.fake.calls(operation="RunInstances")
        return plan, record, call["params"]

    def learned_from_the_cloud(self, planned, planned_id, record, sent):
        """The planned request with its open fields as the launch filled them,
        each checked against where it comes from."""
        world = self.world()
        filled = copy.deepcopy(planned)
        if filled["ImageId"] is None:
            [parameter] = [p for p in world["ssm_parameters"] if p["name"] == self.image_parameter]
            filled["ImageId"] = parameter["value"]
        [image] = [i for i in world["images"] if i["id"] == filled["ImageId"]]
        [mapping] = filled["BlockDeviceMappings"]
        self.assertIsNone(mapping["DeviceName"])
        mapping["DeviceName"] = image["root_device_name"]
        [interface] = filled["NetworkInterfaces"]
        self.assertIsNone(interface["Groups"])
        # The CDN route's origin rule in a group of its own when the first
        # could not hold it.
        interface["Groups"] = [record["security_group_id"]] + [
            group for group in [record.get("cdn", {}).get("origin_security_group_id")] if group]
        if interface["SubnetId"] is None:
            default_vpc = [v["id"] for v in world["vpcs"] if v["is_default"]]
            subnet = sent["NetworkInterfaces"][0]["SubnetId"]
            self.assertIn(subnet, [s["id"] for s in world["subnets"] if s["vpc_id"] in default_vpc])
            interface["SubnetId"] = subnet
        if filled.get("KeyName", "") is None:
            # The key pair the launch creates is named after its deployment.
            self.assertEqual(record["key_name"], f"vorn-{record['id']}")
            filled["KeyName"] = f"vorn-{planned_id}"
        return filled

    def masked(self, params, record):
        """`params` with the user data decoded, and what differs between two
        runs of one plan (the ID, the secrets, the clock) named instead."""
        params = copy.deepcopy(params)
        script = gzip.decompress(base64.b64decode(params.pop("UserData"))).decode()
        for name, value in sorted(record["secrets"].items(), key=lambda s: -len(s[1])):
            script = script.replace(value.rstrip("\n"), f"<{name}>")
            # A path as a link's query parameter holds it.
            script = script.replace(urllib.parse.quote(value, safe=""), f"<{name}>")
        # The subscription's title names the deployment in base64, and its
        # sing-box profile holds the certificate a line a string.
        title = base64.b64encode(f"vorn {record['id']}".encode()).decode()
        script = script.replace(title, "<title>")
        for line in record["secrets"]["cert_pem"].splitlines():
            script = script.replace(f'"{line}"', '"<cert_pem line>"')
        params["UserData"] = script
        for spec in params["TagSpecifications"]:
            for tag in spec["Tags"]:
                if tag["Key"] == CREATED_TAG:
                    self.assertLess(abs(when(tag["Value"]) - when(record["created_at"])),
                                    timedelta(seconds=60))
                    tag["Value"] = "<created>"
        text = json.dumps(params, sort_keys=True).replace(record["id"], "<id>")
        if "expires_at" in record:
            text = text.replace(record["expires_at"], "<expires>")
        return json.loads(text)

    def check(self, *options):
        plan, record, sent = self.plan_and_launch(*options)
        self.image_parameter = plan["image_parameter"]
        planned_record = plan["record"]
        filled = self.learned_from_the_cloud(plan["run_instances"], planned_record["id"], record,
                                             sent)
        self.assertEqual(self.masked(sent, record), self.masked(filled, planned_record))
        # The script of the dry run is the launch's, secrets and all aside.
        self.assertIn("bash /opt/vorn/deploy-proxy.sh", self.masked(sent, record)["UserData"])

        mine = {k: v for k, v in record.items() if k not in LEARNED}
        planned = {k: v for k, v in planned_record.items() if k not in LEARNED}
        self.assertEqual(mine.pop("secrets").keys(), planned.pop("secrets").keys())
        self.assertNotEqual(mine.pop("id"), planned.pop("id"))
        # Each run mints its own host key.
        self.assertEqual("ssh_host_key" in mine, "ssh_host_key" in planned)
        mine.pop("ssh_host_key", None), planned.pop("ssh_host_key", None)
        # What a CDN route records, CloudFront and the second group hand out.
        self.assertEqual("cdn" in mine, "cdn" in planned)
        mine.pop("cdn", None), planned.pop("cdn", None)
        for key in ("created_at", "expires_at"):
            if key in planned:
                self.assertLess(abs(when(mine.pop(key)) - when(planned.pop(key))),
                                timedelta(seconds=60))
        self.assertEqual(mine, planned)
        return plan, record, sent

    def test_a_default_launch_sends_what_its_dry_run_planned(self):
        _, record, sent = self.check()
        self.assertNotIn("expires_at", record)
        self.assertNotIn("InstanceInitiatedShutdownBehavior", sent)
        self.assertNotIn("InstanceMetadataTags", sent["MetadataOptions"])

    def test_a_cdn_launch_lets_the_server_read_its_tags_as_planned(self):
        _, record, sent = self.check("--cdn", *EVERY_OPTION)
        self.assertEqual(sent["MetadataOptions"]["InstanceMetadataTags"], "enabled")
        self.assertIn("sub_path", record["secrets"])

    def test_every_option_reaches_the_cloud_as_the_dry_run_planned(self):
        plan, record, sent = self.check(*EVERY_OPTION)
        self.assertEqual(record["hop_ports"], "20000-40000")
        self.assertEqual(record["xhttp_port"], 8444)
        script = gzip.decompress(base64.b64decode(sent["UserData"])).decode()
        self.assertIn(f"\nexport XHTTP_PORT='8444'\nexport XHTTP_PATH='{record['secrets']['xhttp_path']}'\n",
                      script)
        self.assertEqual(sent["CreditSpecification"], {"CpuCredits": "unlimited"})
        self.assertIn("22.04", plan["image_parameter"])

    def test_given_image_subnet_and_key_are_planned_as_given(self):
        subnet = self.world()["subnets"][1]["id"]
        self.fake.seed("key_pair", name="mine")
        ami = [i["id"] for i in self.world()["images"] if i["architecture"] == "arm64"][0]
        plan, _, _ = self.check("--ami", ami, "--subnet", subnet, "--key-name", "mine")
        request = plan["run_instances"]
        self.assertEqual((request["ImageId"], request["KeyName"]), (ami, "mine"))
        self.assertEqual(request["NetworkInterfaces"][0]["SubnetId"], subnet)
        self.assertIsNone(plan["image_parameter"])

    def test_json_is_for_the_dry_run_alone(self):
        r = self.vorn("up", "--json")
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("-json works only with -dry-run\n"), r.stderr)
        self.assertEqual(self.fake.calls(), [])


if __name__ == "__main__":
    unittest.main()
