"""`vorn up --ttl`: a server that ends itself, what says so, and what is left
of it afterwards."""
import datetime
import re

from launchcase import LaunchCase

EXPIRY = re.compile(r"^ expires (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) \(in (1h59m|2h0m)\)$", re.M)


def parse(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)


class Expiry(LaunchCase):
    def test_request_record_sheet_and_status_carry_the_expiry(self):
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        r, record = self.up("--ttl", "2h", "--no-key")
        after = datetime.datetime.now(datetime.timezone.utc)
        expires = record["expires_at"]
        self.assertTrue(before + datetime.timedelta(hours=2) <= parse(expires)
                        <= after + datetime.timedelta(hours=2), expires)
        [run_call] = self.fake.calls(operation="RunInstances")
        params = run_call["params"]
        self.assertEqual(params["InstanceInitiatedShutdownBehavior"], "terminate")
        instance_tags, volume_tags, _ = (spec["Tags"] for spec in params["TagSpecifications"])
        self.assertEqual(instance_tags[-1], {"Key": "vorn:expires-at", "Value": expires})
        self.assertNotIn("vorn:expires-at", [t["Key"] for t in volume_tags])
        # The sheet's header gains the one line, after the creation time.
        header = r.stdout.split("=" * 69)[1]
        self.assertEqual(EXPIRY.findall(header)[0][0], expires)
        self.assertRegex(header, r"\n created \S+\n expires ")
        self.assertEqual(EXPIRY.findall(self.vorn("creds", record["id"]).stdout)[0][0], expires)

        status = self.vorn("status", record["id"])
        self.assertRegex(status.stdout,
                         rf"\n\nexpires {expires} \(in (1h59m|2h0m)\)\n\nthis month: .*\n\Z")
        # The line is the instance's tag, not the record's copy.
        self.fake.update("instance", record["instance_id"], tags={"ManagedBy": "vorn"})
        status = self.vorn("status", record["id"])
        self.assertNotIn("expires", status.stdout)

    def test_the_dry_run_shows_the_expiry(self):
        r = self.vorn("up", "--dry-run", "--ttl", "30d", "--dump-user-data",
                      f"{self.home}/user-data")
        self.assertEqual(r.returncode, 0, r.stderr)
        [(expires, _)] = re.findall(r"^ expires (\S+) \(in (719h59m|720h0m)\)$", r.stdout, re.M)
        with open(f"{self.home}/user-data") as f:
            self.assertIn(f"\nexport EXPIRES_AT='{expires}'\nbash /opt/vorn/deploy-proxy.sh ",
                          f.read())
        self.assertEqual(self.fake.calls(), [])

    def test_values_out_of_range_are_refused_before_any_cloud_call(self):
        cases = [
            ("9m59s", "error: TTL must be between 10m0s and 720h0m0s, got 9m59s\n"),
            ("720h1s", "error: TTL must be between 10m0s and 720h0m0s, got 720h0m1s\n"),
            ("-1h", "error: TTL must be between 10m0s and 720h0m0s, got -1h0m0s\n"),
            ("0", "error: TTL must be between 10m0s and 720h0m0s, got 0s\n"),
            ("31d", "error: TTL must be between 10m0s and 720h0m0s, got 744h0m0s\n"),
            ("1.5d", 'invalid value "1.5d" for flag -ttl: parse error\n'),
        ]
        for value, message in cases:
            for dry in ((), ("--dry-run",)):
                with self.subTest(value=value, dry=dry):
                    r = self.vorn("up", "--ttl", value, *dry)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertTrue(r.stderr.startswith(message), r.stderr)
                    self.assertEqual(r.stdout, "")
        self.assertEqual(self.fake.calls(), [])
        self.assertEqual(self.records(), [])


class EndedItself(LaunchCase):
    """An instance that powered itself off is terminated by EC2; its group,
    key pair and record stay until `down` removes them."""

    def test_list_hints_at_the_leftovers_and_down_removes_only_ours(self):
        _, record = self.up("--ttl", "10m", "--region", "us-east-1")
        id_, name = record["id"], f"vorn-{record['id']}"
        # Same names, no tags: someone else's, never counted or deleted.
        self.fake.seed("key_pair", region="ap-northeast-2", name=name)
        vpc = self.fake.seed("vpc", region="us-east-1", cidr="10.9.0.0/16")["id"]
        self.fake.seed("security_group", region="us-east-1", name=name, vpc_id=vpc)
        self.fake.shutdown(record["instance_id"], region="us-east-1")

        hint = (f"1 deployment without an instance left a security group, key pair or CloudFront "
                "distribution; "
                f"remove it: vorn down {id_} --region us-east-1\n")
        for args in (("--region", "us-east-1"), ("--all-regions",)):
            with self.subTest(args=args):
                r = self.vorn("list", *args)
                self.assertEqual((r.returncode, r.stderr), (0, hint))
        # The default region shows nothing of it but where its record says it is.
        self.assertEqual(self.vorn("list").stderr,
                         "1 server with a local record is in another region (us-east-1: 1): "
                         "add --region us-east-1 to reach it, or see every region with "
                         "'vorn list --all-regions'\n")

        down = self.vorn("down", "--yes", id_, "--region", "us-east-1")
        self.assertEqual(down.returncode, 0, down.stderr)
        self.assertEqual(self.records(), [])
        us = self.fake.region_state("us-east-1")
        self.assertEqual([(g["name"], g["vpc_id"]) for g in us["security_groups"]
                          if g["name"] == name], [(name, vpc)])
        self.assertEqual([k["name"] for k in us["key_pairs"]], [])
        self.assertEqual([k["name"] for k in self.world()["key_pairs"]], [name])
        self.assertEqual(self.vorn("list", "--all-regions").stderr, "")
